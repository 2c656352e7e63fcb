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
// progress, when given, is told how far the substrate and then the material
// database are read from disk (to 30 % of the bar); when it asks to stop, the
// import fails there.
void ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                     TReadReport& report, const TReadProgress& progress = {});
// The same read as a value: the stack-up, the findings, the material
// database beside it as its side file.
TFormatReadResult ReadSubstFile(const std::string& fileName, const TReadOptions& options);
