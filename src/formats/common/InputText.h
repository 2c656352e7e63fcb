// Reading a reader's input file as text, and keeping it for the Import/Export
// tab, the same way for every text format.
#pragma once

#include <string>
#include <string_view>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/TextFile.h"

// Notes the input's encoding and, when the caller keeps lines
// (memo.keepLines), puts the lines of text in memo for the tab: the input
// itself, or the report a reader shows in its place.
void KeepTabText(TImportMemo& memo, TextEncoding encoding, std::string_view text);

// Reads the text file at path for a classic reader. When it cannot be read,
// memo.failed is set and error says why.
bool ReadInputText(const std::string& path, std::string& text, TextEncoding& encoding,
                   TImportMemo& memo, std::string& error);

// Reads the text file at path and hands its text to parse; the result keeps
// the encoding and, when options ask for them, the input lines. A file that
// cannot be read gives a failed result saying why.
TFormatReadResult ReadTextInput(const std::string& path, const TReadOptions& options,
                                TFormatReadResult (*parse)(std::string_view text));
