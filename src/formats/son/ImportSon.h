#pragma once

#include <cstddef>
#include <string>

#include "formats/common/ImportMemo.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report).
std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo);

// The same from the file's bytes, which it may consume (they are released as
// soon as they are no longer needed). Without kept lines the bytes are read
// through a buffer of chunk bytes, as a file is.
std::string ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo,
                           std::size_t chunk = std::size_t{1} << 20);
