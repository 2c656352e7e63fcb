#pragma once

#include <string>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report).
// progress, when given, is told how far the substrate and then the material
// database are read from disk (to 30 % of the bar); when it asks to stop,
// the import fails there.
std::string ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                            const TReadProgress& progress = {});
// The same read as a value: the stack-up, one diagnostic per line of the
// report, the material database beside it as its side file.
TFormatReadResult ReadSubstFile(const std::string& fileName, const TReadOptions& options);
