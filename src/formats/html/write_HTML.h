// HTML summary of a stack-up: a level picture and tables of the dielectrics,
// metals and vias, for reading and printing in a browser.
#pragma once

#include <string>
#include <vector>

#include "model/FieldText.h"
#include "model/matl.h"

// Replaces lines with the page. path is the HTML file being written; it is
// shown in the title and the heading. Every text taken from the stack-up or
// the path is escaped for HTML, so names show as stored.
void WriteHTML(const Tmatl& matl, std::vector<std::string>& lines, const std::string& path);

// Text with "&", "<", ">" and the double quote written as character references.
std::string HtmlEscape(const std::string& text);

// The sheet-resistance cell shows SheetResistanceText (model/FieldText.h).
