// Reading a reader's input file as text, and keeping it for the Import/Export
// tab, the same way for every text format.
#pragma once

#include <string>
#include <string_view>

#include "formats/common/ImportMemo.h"
#include "formats/common/ReadResult.h"
#include "model/TextFile.h"

// How the bar is shared by a reader that reads a text file whole, keeps its
// lines for the tab and parses them, in about the time each step takes for
// a large file: the disk read up to kTextReadShare, the kept lines up to
// kTextLinesShare, the parsing after that.
inline constexpr double kTextReadShare = 0.1;
inline constexpr double kTextLinesShare = 0.35;

// Notes the input's encoding and, when the caller keeps lines
// (memo.keepLines), puts the lines of text in memo for the tab: the input
// itself, or the report a reader shows in its place. progress, when given,
// is told the fraction of the text split; false when it asked to stop (the
// lines are then dropped).
bool KeepTabText(TImportMemo& memo, TextEncoding encoding, std::string_view text,
                 const TReadProgress& progress = {});

// Whether bytes read from a file are no text at all (an encrypted or
// compressed file, a picture): a NUL byte anywhere (a NUL character in text
// that is UTF-16, whose other NUL bytes are its high bytes), or, among the
// first 64 KB, more than one character in twenty a control character (other
// than tab, line and page breaks and the DOS end-of-file mark), or, when those
// bytes are not UTF-8, more than one in a hundred control characters and more
// than a third control characters or bytes with the high bit set.
bool HoldsBinaryData(std::string_view bytes);
// The message for a file that holds binary data: "\"PATH\" is not WHAT: it
// holds binary data", what naming the kind of file expected ("a material
// file").
std::string BinaryDataError(const std::string& path, std::string_view what);

// Reads the text file at path for a classic reader, telling progress (when
// given) the fraction of the file read. When it cannot be read, holds binary
// data (what names the kind of file expected, for the message) or progress
// asked to stop, memo.failed is set and error says why.
bool ReadInputText(const std::string& path, std::string& text, TextEncoding& encoding,
                   TImportMemo& memo, std::string& error, const TReadProgress& progress = {},
                   std::string_view what = "a text file");

// ReadInputText for a classic reader that reads a text file whole, keeps its
// lines and parses them: the disk read takes the bar up to kTextReadShare, and
// a file that cannot be read or holds binary data is an error finding in
// report.
bool ReadClassicInput(const std::string& path, std::string& text, TextEncoding& encoding,
                      TImportMemo& memo, TReadReport& report, const TReadProgress& progress,
                      std::string_view what = "a text file");

// Reads the text file at path and hands its text to parse; the result keeps
// the encoding and, when options ask for them, the input lines. A file that
// cannot be read or holds binary data gives a failed result saying why. The
// reading from disk takes the first part of options.progress; parse reports
// nothing.
TFormatReadResult ReadTextInput(const std::string& path, const TReadOptions& options,
                                TFormatReadResult (*parse)(std::string_view text),
                                std::string_view what = "a text file");
