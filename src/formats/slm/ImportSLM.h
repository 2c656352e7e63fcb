#pragma once

#include <string>

#include "formats/common/ImportMemo.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report).
std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo);
