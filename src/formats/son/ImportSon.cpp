#include "formats/son/ImportSon.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "formats/son/matl_son.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

const char* const kSonImported =
    "Sonnet project was imported.\r\n"
    "Please map metals and vias to the correct stackup position now and assign the layer names.";

// The first word of a line as the word reader splits it (a quoted word
// without its quotes), without building a string.
std::string_view FirstWord(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size()) return {};
  if (line[i] == '"') {
    const size_t start = i + 1;
    const size_t end = line.find('"', start);
    return line.substr(start, (end == std::string_view::npos ? line.size() : end) - start);
  }
  const size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  return line.substr(start, i - start);
}

// True when the bytes are valid UTF-8; plain ASCII is passed over 32 bytes
// at a time.
bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, bytes.data() + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i >= n || IsValidUtf8(bytes.substr(i));
}

// Bytes read at a given offset: a file, or bytes already in memory.
class TFileBytes {
 public:
  explicit TFileBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~TFileBytes() {
    if (file_) std::fclose(file_);
  }
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;
  bool ok() const { return file_ != nullptr; }
  size_t Read(std::uint64_t offset, char* out, size_t n) {
    if (!file_) return 0;
    if (offset != next_ && std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    const size_t got = std::fread(out, 1, n, file_);
    next_ = offset + got;
    return got;
  }

 private:
  std::FILE* file_;
  std::uint64_t next_ = 0;
};

class TMemoryBytes {
 public:
  explicit TMemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(std::uint64_t offset, char* out, size_t n) {
    if (offset >= bytes_.size()) return 0;
    const size_t got = std::min<size_t>(n, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(out, bytes_.data() + offset, got);
    return got;
  }

 private:
  std::string_view bytes_;
};

// True when the bytes from offset to the end are valid UTF-8, read a chunk at
// a time; a sequence cut by a chunk's end is carried into the next one.
template <typename Source>
bool RestIsUtf8(Source& source, std::uint64_t offset, size_t chunk) {
  std::string data;
  std::string carry;
  for (;;) {
    data = carry;
    data.resize(carry.size() + chunk);
    const size_t got = source.Read(offset, data.data() + carry.size(), chunk);
    offset += got;
    data.resize(carry.size() + got);
    if (got == 0) return data.empty();  // a sequence left incomplete at the end is invalid
    size_t cut = data.size();
    for (size_t k = 1; k <= 3 && k <= data.size(); ++k) {
      const auto b = static_cast<unsigned char>(data[data.size() - k]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t length = (b & 0xE0) == 0xC0   ? 2
                            : (b & 0xF0) == 0xE0 ? 3
                            : (b & 0xF8) == 0xF0 ? 4
                                                 : 1;
      if (length > k) cut = data.size() - k;
      break;
    }
    if (!IsUtf8(std::string_view(data).substr(0, cut))) return false;
    carry = data.substr(cut);
  }
}

// The lines of a project read through a buffer of about one chunk, so the
// project is never held whole. Tell and Seek let the polygon reader look
// ahead and step back to the start of the line it last handed out or later.
//
// Text that is not valid UTF-8 as a whole is Windows-1252. That is decided
// only when a line handed out holds a byte above 127: lines of plain ASCII
// read the same either way, and the lines passed over (the polygon points)
// are never decoded, so a project in ASCII is never checked as a whole.
template <typename Source>
class TChunkLines {
 public:
  TChunkLines(Source& source, std::uint64_t start, size_t chunk)
      : source_(source), textStart_(start), chunk_(chunk), bufStart_(start), pos_(start) {}

  bool Next(std::string_view& line) {
    for (;;) {
      const size_t off = static_cast<size_t>(pos_ - bufStart_);
      const size_t rest = buf_.size() - off;
      size_t length = 0, advance = 0;
      if (LineEnd(buf_.data() + off, rest, length, advance) < 0) {
        if (!eof_) {
          Fill();
          continue;
        }
        if (rest == 0) return false;
        length = advance = rest;  // a last line without an ending
      }
      line = std::string_view(buf_.data() + off, length);
      pos_ += advance;
      Decode(line);
      return true;
    }
  }
  std::uint64_t Tell() const { return pos_; }
  void Seek(std::uint64_t pos) { pos_ = pos; }

  // Skips up to and including the next line whose first word is "END". Such
  // a line holds an "E", so only the lines around each "E" are looked at;
  // the word splitting is the same on the raw bytes as on converted text.
  void SkipPastEnd() {
    std::uint64_t from = pos_;
    for (;;) {
      const size_t off = static_cast<size_t>(from - bufStart_);
      const void* hit = std::memchr(buf_.data() + off, 'E', buf_.size() - off);
      if (!hit) {
        if (eof_) {
          pos_ = bufStart_ + buf_.size();
          return;
        }
        // No "E" left in the buffer: keep only the unfinished last line.
        size_t keep = buf_.size();
        while (keep > static_cast<size_t>(pos_ - bufStart_) && !IsEnd(buf_[keep - 1])) --keep;
        pos_ = bufStart_ + keep;
        from = bufStart_ + buf_.size();
        Fill();
        continue;
      }
      const size_t e = static_cast<size_t>(static_cast<const char*>(hit) - buf_.data());
      size_t start = e;
      const size_t lineFloor = static_cast<size_t>(pos_ - bufStart_);
      while (start > lineFloor && !IsEnd(buf_[start - 1])) --start;
      pos_ = bufStart_ + start;  // the start of the line that holds the "E"
      size_t length = 0, advance = 0;
      if (LineEnd(buf_.data() + start, buf_.size() - start, length, advance) < 0) {
        if (!eof_) {
          from = bufStart_ + e;
          Fill();
          continue;
        }
        length = advance = buf_.size() - start;
      }
      const char* begin = buf_.data() + start;
      const bool isEnd = FirstWord(std::string_view(begin, length)) == "END";
      pos_ += advance;
      if (isEnd) return;
      from = pos_;
    }
  }

 private:
  static bool IsEnd(char c) { return c == '\n' || c == '\r'; }
  static bool IsAscii(std::string_view line) {
    for (char c : line)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  }

  // Length and advance of the line at begin: 1 when an ending was found, -1
  // when more bytes are needed to tell (no ending yet, or a CR at the end of
  // the buffer that may be half of a CR LF).
  int LineEnd(const char* begin, size_t rest, size_t& length, size_t& advance) const {
    const void* lf = std::memchr(begin, '\n', rest);
    const size_t segment = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : rest;
    const void* cr = std::memchr(begin, '\r', segment);
    if (cr) {
      length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
      if (length + 1 == rest && !eof_) return -1;
      advance = (length + 1 < rest && begin[length + 1] == '\n') ? length + 2 : length + 1;
      return 1;
    }
    if (!lf) return -1;
    length = segment;
    advance = segment + 1;
    return 1;
  }

  // Drops the bytes before pos_ and appends the next chunk (more when one
  // line is longer than the buffer). False at the end of the text.
  bool Fill() {
    if (eof_) return false;
    const size_t drop = static_cast<size_t>(pos_ - bufStart_);
    buf_.erase(0, drop);
    bufStart_ = pos_;
    const size_t kept = buf_.size();
    const size_t want = std::max(chunk_, kept);
    buf_.resize(kept + want);
    const size_t got = source_.Read(bufStart_ + kept, buf_.data() + kept, want);
    buf_.resize(kept + got);
    if (got == 0) eof_ = true;
    return got > 0;
  }

  void Decode(std::string_view& line) {
    if (encoding_ == kUtf8 || IsAscii(line)) return;
    if (encoding_ == kUndecided)
      encoding_ = RestIsUtf8(source_, textStart_, chunk_) ? kUtf8 : kCp1252;
    if (encoding_ == kCp1252) {
      converted_ = Cp1252ToUtf8(line);
      line = converted_;
    }
  }

  Source& source_;
  const std::uint64_t textStart_;
  const size_t chunk_;
  std::string buf_;
  std::uint64_t bufStart_;
  std::uint64_t pos_;
  bool eof_ = false;
  enum { kUndecided, kUtf8, kCp1252 } encoding_ = kUndecided;
  std::string converted_;
};

// The lines already kept for the Import/Export tab.
class TStoredLines {
 public:
  explicit TStoredLines(const std::vector<std::string>& lines) : lines_(lines) {}
  bool Next(std::string_view& line) {
    if (pos_ >= lines_.size()) return false;
    line = lines_[pos_++];
    return true;
  }
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  // Skips up to and including the next line whose first word is "END".
  void SkipPastEnd() {
    while (pos_ < lines_.size())
      if (FirstWord(lines_[pos_++]) == "END") return;
  }

 private:
  const std::vector<std::string>& lines_;
  size_t pos_ = 0;
};

// The last few metal bindings of a polygon block. Within one block only
// MapMetal and MapVia change the lists, so binding the same type to the same
// level again changes nothing and can be passed over without a lookup.
class TRecentBindings {
 public:
  bool Seen(std::int32_t type, const std::string& level) {
    for (const auto& e : entries_)
      if (e.used && e.type == type && e.level == level) return true;
    Entry& e = entries_[next_++ % kSize];
    e.used = true;
    e.type = type;
    e.level = level;
    return false;
  }

 private:
  static constexpr size_t kSize = 16;
  struct Entry {
    bool used = false;
    std::int32_t type = 0;
    std::string level;
  };
  Entry entries_[kSize];
  size_t next_ = 0;
};

// Reads count polygon records and passes over the line after them. The metal
// type index of a header is read strictly (a bad one throws ECannotConvert).
// Stops at the end of the text whatever count promises.
template <typename Lines>
void ReadPolygons(Tmatl& matl, Lines& lines, std::int32_t count, TSonMapIndex& mapIndex) {
  std::string_view line;
  TRecentBindings recent;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!lines.Next(line)) return;
    const std::string_view first = FirstWord(line);
    if (first == "VIA") {
      std::string_view header;
      if (!lines.Next(header)) return;
      const std::string level = GetTextToken(1, header);
      const std::int32_t index = StrToIntStrict(GetTextToken(3, header));
      const bool headerEnds = FirstWord(header) == "END";
      const auto afterHeader = lines.Tell();
      std::string_view target;
      if (!lines.Next(target)) return;
      MapVia(matl, index, level, GetTextToken(2, target), mapIndex);
      // The record ends at the first "END" line after the "VIA" line.
      if (headerEnds) {
        lines.Seek(afterHeader);
      } else if (FirstWord(target) != "END") {
        lines.SkipPastEnd();
      }
      continue;
    }
    if (first == "BRI") {  // a dielectric brick records nothing
      lines.SkipPastEnd();
      continue;
    }
    std::string_view header = line;
    if (first == "MET") {
      if (!lines.Next(header)) return;
    }
    const std::string level = GetTextToken(1, header);
    const std::int32_t index = StrToIntStrict(GetTextToken(3, header));
    if (!recent.Seen(index, level)) MapMetal(matl, index, level, mapIndex);
    if (FirstWord(header) != "END") lines.SkipPastEnd();
  }
  lines.Next(line);  // the line that closes the geometry block
}

// failed is set when a bad count or index ends the scan early.
template <typename Lines>
std::string ScanProject(Tmatl& matl, Lines& lines, bool& failed) {
  try {
    std::int64_t layersExpected = 0;
    std::string_view line;
    std::string dielLine;
    TSonMapIndex mapIndex;
    while (lines.Next(line)) {
      const std::string_view first = FirstWord(line);
      if (first == "MET" || first == "LNG") {
        ParseSONString(matl, line);
      } else if (first == "BOX") {
        layersExpected = static_cast<std::int64_t>(StrToIntStrict(GetTextToken(2, line))) + 1;
      } else if (layersExpected > 0) {
        dielLine.assign("DIEL ");
        dielLine.append(line);
        ParseSONString(matl, dielLine);
        --layersExpected;
      } else if (first == "NUM") {
        ReadPolygons(matl, lines, StrToIntStrict(GetTextToken(2, line)), mapIndex);
      }
    }
  } catch (const std::exception& e) {
    // A count or index that is not an integer ends the import; what was read
    // so far stays.
    failed = true;
    return e.what();
  }
  return kSonImported;
}

// Reads the project through a chunked buffer from its source, converting
// Windows-1252 lines as they are used; only UTF-16 is decoded as a whole.
template <typename Source>
std::string ImportSonSource(Source& source, Tmatl& matl, TImportMemo& memo, size_t chunk) {
  memo.lines.clear();
  // The start tells UTF-16, with a byte-order mark or by its NUL bytes.
  char head[4096];
  const size_t got = source.Read(0, head, sizeof head);
  const std::string_view start(head, got);
  bool bigEndian = false;
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ||
      LooksLikeUtf16(start, bigEndian)) {
    std::string bytes;
    size_t offset = 0;
    for (;;) {
      bytes.resize(offset + chunk);
      const size_t n = source.Read(offset, bytes.data() + offset, chunk);
      if (n == 0) break;
      offset += n;
    }
    bytes.resize(offset);
    const std::string text = DecodeText(bytes, memo.encoding);
    std::string().swap(bytes);
    TMemoryBytes decoded(text);
    TChunkLines<TMemoryBytes> lines(decoded, 0, chunk);
    return ScanProject(matl, lines, memo.failed);
  }
  const bool bom = start.starts_with("\xEF\xBB\xBF");
  memo.encoding = bom ? TextEncoding::Utf8Bom : TextEncoding::Ansi;
  TChunkLines<Source> lines(source, bom ? 3 : 0, chunk);
  return ScanProject(matl, lines, memo.failed);
}

}  // namespace

std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  if (fileName.empty()) return {};
  if (!memo.keepLines) {
    TFileBytes file(fileName);
    if (file.ok()) return ImportSonSource(file, matl, memo, size_t{1} << 20);
  }
  std::string bytes;
  std::string error;
  if (!ReadFileBytes(fileName, bytes, error)) {
    memo.failed = true;
    return error;
  }
  return ImportSonBytes(bytes, matl, memo);
}

std::string ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo, size_t chunk) {
  memo.lines.clear();
  if (memo.keepLines) {
    // The project is shown on the Import/Export tab and read from there.
    const std::string text = DecodeText(bytes, memo.encoding);
    std::string().swap(bytes);
    memo.lines = SplitLines(text);
    memo.set = true;
    TStoredLines lines(memo.lines);
    return ScanProject(matl, lines, memo.failed);
  }
  TMemoryBytes source(bytes);
  return ImportSonSource(source, matl, memo, chunk == 0 ? 1 : chunk);
}
