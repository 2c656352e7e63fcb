#pragma once

#include <string>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report).
// progress, when given, is told the fraction of the lines parsed about every
// megabyte; when it answers false the rest is passed over and memo.failed set.
std::string ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                          const TReadProgress& progress = {});
// The same read, adding each finding to report where it is made: the input
// line of the first metal a finding names, an error when the read fails.
void ImportSLMFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                   const TReadProgress& progress = {});
// The same read as a value: the stack-up, the findings, the input's encoding
// and (when asked) its lines.
TFormatReadResult ReadSLMFile(const std::string& fileName, const TReadOptions& options);
