#pragma once

#include <cstddef>
#include <string>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/matl.h"

// Reads the file into matl (which the reader may replace) and returns the
// message to show once the load is done (empty = nothing to report). With
// memo.keepLines the project's text is kept once in memo.text (UTF-8, decoded
// when the file is in another encoding) and read from there; memo.lines stays
// empty. Without it the file is read through a small buffer and never held.
// progress, when given, is told the fraction of the work done about every
// megabyte: with kept text the reading of the file into memory, the indexing
// of its lines and the scan share the bar; without it the scan of the
// streamed file is all. When it answers false the reading stops there,
// memo.failed is set and the stack-up holds only what was read before (to be
// thrown away).
std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                          const TReadProgress& progress = {});

// The same from the file's bytes, which it may consume (with kept text they
// become that text when they are UTF-8 already). Without kept text the bytes
// are read through a buffer of chunk bytes, as a file is.
std::string ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo,
                           std::size_t chunk = std::size_t{1} << 20,
                           const TReadProgress& progress = {});

// The same reads, adding each finding to report where it is made: a number
// that is not an integer with the line it is on, a failed or stopped read as
// an error, the closing words as a note.
void ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                   const TReadProgress& progress = {});
void ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                    std::size_t chunk = std::size_t{1} << 20, const TReadProgress& progress = {});
// The read as a value: the stack-up, the findings and the input's encoding
// (and, when asked, its text).
TFormatReadResult ReadSonFile(const std::string& fileName, const TReadOptions& options);
