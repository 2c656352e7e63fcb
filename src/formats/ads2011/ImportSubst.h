#pragma once

#include <string>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report).
std::string ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo);
// The same read, adding each finding to report where it is made, with the
// line of the substrate document it concerns (the element of a layer, the
// place a parse stopped).
void ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                     TReadReport& report);
// The same read as a value: the stack-up, the findings, the material
// database beside it as its side file.
TFormatReadResult ReadSubstFile(const std::string& fileName, const TReadOptions& options);
