// Reading and writing the line-oriented text files of every format.
//
// Reading: a byte-order mark selects UTF-8 or UTF-16 (LE/BE); without one,
// valid UTF-8 is read as UTF-8 and anything else as Windows-1252. Text is
// UTF-8 in memory.
// Writing: every line ends with CR LF. Text that Windows-1252 can hold is
// written in it without a byte-order mark; other text as UTF-8 with a mark.
// A file read with a byte-order mark can be written back in that encoding.
// The file is written to a temporary file beside the target and renamed over
// it, so a failed write leaves the old file intact. A target the user may not
// write is refused rather than replaced.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Decodes file bytes to UTF-8 and reports the encoding found. Text without a
// mark whose start has NUL bytes at every other position (as plain text in
// UTF-16 has) is read as UTF-16 in that byte order.
std::string DecodeText(std::string_view bytes, TextEncoding& encoding);
// True when bytes without a byte-order mark look like UTF-16 (most of the
// first characters have a NUL high byte); bigEndian tells the byte order.
bool LooksLikeUtf16(std::string_view bytes, bool& bigEndian);

// Encodes lines, each followed by CR LF. Ansi gives Windows-1252 when every
// character fits, else UTF-8 with a byte-order mark.
std::string EncodeLines(const std::vector<std::string>& lines, TextEncoding encoding);

// Calls visit for every line of text (CR LF, LF or lone CR ends a line; a
// last line without an ending counts when it is not empty).
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& visit);
std::vector<std::string> SplitLines(std::string_view text);

// Reads the whole file. False (and a message) when it cannot be read, is not
// a regular file (a folder, a FIFO or a device is never opened for a
// blocking read) or does not fit in memory. progress, when given, is told
// the fraction of the file's size read after every chunk of a megabyte (not
// at all for an empty file); when it answers false the reading stops there,
// bytes are let go and the result is false.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error,
                   const std::function<bool(double fraction)>& progress = {});
// Reads at most max bytes from the start of the file, on the same terms as
// ReadFileBytes; whole tells whether that was all of it.
bool ReadFileStart(const std::string& path, std::size_t max, std::string& bytes, bool& whole,
                   std::string& error);
// Decodes file bytes as DecodeText does, taking the bytes over without a copy
// when they are plain UTF-8 (bytes is left empty either way).
std::string DecodeOwnedText(std::string&& bytes, TextEncoding& encoding);
// Reads and decodes a text file; progress as for ReadFileBytes.
bool ReadTextFile(const std::string& path, std::string& text, TextEncoding& encoding,
                  std::string& error, const std::function<bool(double fraction)>& progress = {});

// True when both paths name one existing file: the same device and inode, so
// symbolic links, hard links and different spellings compare equal. False
// when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// The file a write to path replaces: a chain of symbolic links is followed
// to its end (which need not exist yet), so the link itself is kept.
std::string ResolveWriteTarget(const std::string& path);

// The temporary files of a write are named ".plystack-PPPPPPPP-UUUUUUUU.tmp"
// (the writer's process id and a unique number, in lower-case hexadecimal):
// hidden, of one short length whatever the target's name, and recognisable
// as the program's own.
inline constexpr char kTemporaryPrefix[] = ".plystack-";
inline constexpr char kTemporarySuffix[] = ".tmp";
std::string TemporaryName(long pid, std::uint32_t unique);
// Whether name (without folder) is such a temporary file's; pid is its writer's.
bool IsTemporaryName(std::string_view name, long& pid);
// Removes the temporary files in folder left by writers that were killed:
// those whose process is gone, that are regular files and belong to the
// effective user. Temporary files of live processes are kept.
void RemoveStaleTemporaries(const std::string& folder);

// A file written completely to a new temporary file beside its target and
// flushed to disk, waiting to be renamed over the target. The temporary file
// is removed unless Commit ran. Several pending files let a caller write a
// group of files first and replace them only when all were written. Before
// writing, the stale temporary files of dead writers in the folder go.
class TPendingFile {
 public:
  TPendingFile() = default;
  // Throws std::runtime_error with a readable message when the target is not
  // a regular file, is read-only for the user ("... it is read-only": no
  // write permission by its owner, group and mode bits; for root, no write
  // bit at all), or the temporary file cannot be created or written. A
  // replaced file keeps its mode bits and, where the user may give them, its
  // owner and group.
  TPendingFile(const std::string& path, std::string_view bytes);
  TPendingFile(TPendingFile&& other) noexcept;
  TPendingFile& operator=(TPendingFile&& other) noexcept;
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;
  ~TPendingFile();
  // Renames the temporary file over the target and flushes the folder.
  // Throws std::runtime_error on failure (the target is then unchanged).
  void Commit();

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the resolved target
  std::string temp_;    // empty once committed or moved from
};

// Writes bytes through a temporary file renamed over path (a symbolic link
// is written through to its target). Throws std::runtime_error with a
// readable message on failure; the old file is then unchanged.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
// EncodeLines + WriteFileAtomic.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding = TextEncoding::Ansi);

// An advisory lock (flock) on a lock file, held until destruction. The lock
// file is created when missing and left in place, so every process locks the
// same inode. Throws std::runtime_error when it cannot be opened or locked.
class TFileLock {
 public:
  explicit TFileLock(const std::string& lockPath);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int fd_ = -1;
};

bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; false when a character has no Windows-1252 byte.
bool Utf8ToCp1252(std::string_view text, std::string& out);
