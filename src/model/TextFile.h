// Reading and writing the line-oriented text files of every format.
//
// Reading: a byte-order mark selects UTF-8 or UTF-16 (LE/BE); without one,
// valid UTF-8 is read as UTF-8 and anything else as Windows-1252. Text is
// UTF-8 in memory.
// Writing: every line ends with CR LF. Text that Windows-1252 can hold is
// written in it without a byte-order mark; other text as UTF-8 with a mark.
// A file read with a byte-order mark can be written back in that encoding.
// The file is written to a temporary file beside the target and renamed over
// it, so a failed write leaves the old file intact.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TextEncoding {
  Ansi,     // no byte-order mark (Windows-1252, or plain UTF-8 on reading)
  Utf8Bom,  // UTF-8 with byte-order mark
  Utf16LE,  // UTF-16 little-endian with byte-order mark
  Utf16BE,  // UTF-16 big-endian with byte-order mark
  Utf8,     // UTF-8 without mark; written only (XML documents without a declaration)
};

// Decodes file bytes to UTF-8 and reports the encoding found.
std::string DecodeText(std::string_view bytes, TextEncoding& encoding);

// Encodes lines, each followed by CR LF. Ansi gives Windows-1252 when every
// character fits, else UTF-8 with a byte-order mark.
std::string EncodeLines(const std::vector<std::string>& lines, TextEncoding encoding);

// Calls visit for every line of text (CR LF, LF or lone CR ends a line; a
// last line without an ending counts when it is not empty).
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& visit);
std::vector<std::string> SplitLines(std::string_view text);

// Reads the whole file. False (and a message) when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error);
// Reads and decodes a text file.
bool ReadTextFile(const std::string& path, std::string& text, TextEncoding& encoding,
                  std::string& error);

// Writes bytes through a temporary file renamed over path. Throws
// std::runtime_error with a readable message on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
// EncodeLines + WriteFileAtomic.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding = TextEncoding::Ansi);

bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; false when a character has no Windows-1252 byte.
bool Utf8ToCp1252(std::string_view text, std::string& out);
