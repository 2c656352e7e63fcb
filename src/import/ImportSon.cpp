#include "import/ImportSon.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "model/Str_util.h"
#include "model/TextFile.h"
#include "model/matl_son.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The lines of a text, read in one pass without copying them. Tell and Seek
// let the polygon reader look ahead and step back.
//
// Text that is not valid UTF-8 as a whole is Windows-1252. That is decided
// only when a line handed out holds a byte above 127: lines of plain ASCII
// read the same either way, and the lines passed over (the polygon points)
// are never decoded, so a project in ASCII is never checked as a whole.
class TTextLines {
 public:
  explicit TTextLines(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const size_t rest = text_.size() - pos_;
    const void* lf = std::memchr(begin, '\n', rest);
    const size_t segment = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : rest;
    const void* cr = std::memchr(begin, '\r', segment);
    size_t length = segment;
    size_t advance = lf ? segment + 1 : segment;
    if (cr) {
      // A CR ends the line: alone, or as the first half of CR LF.
      length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
      advance = (lf && length + 1 == segment) ? segment + 1 : length + 1;
    }
    line = text_.substr(pos_, length);
    pos_ += advance;
    if (encoding_ != kUtf8 && !IsAscii(line)) {
      if (encoding_ == kUndecided) encoding_ = IsUtf8(text_) ? kUtf8 : kCp1252;
      if (encoding_ == kCp1252) {
        converted_ = Cp1252ToUtf8(line);
        line = converted_;
      }
    }
    return true;
  }
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }

  // Skips up to and including the next line whose first word is "END". Such
  // a line holds an "E", so only the lines around each "E" are looked at;
  // the word splitting is the same on the raw bytes as on converted text.
  void SkipPastEnd() {
    const char* data = text_.data();
    const size_t size = text_.size();
    size_t from = pos_;
    while (from < size) {
      const void* hit = std::memchr(data + from, 'E', size - from);
      if (!hit) break;
      const size_t e = static_cast<size_t>(static_cast<const char*>(hit) - data);
      size_t start = e;
      while (start > pos_ && data[start - 1] != '\n' && data[start - 1] != '\r') --start;
      size_t end = e;
      while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
      if (FirstWord(text_.substr(start, end - start)) == "END") {
        pos_ = end;
        if (pos_ < size)
          pos_ += (data[pos_] == '\r' && pos_ + 1 < size && data[pos_ + 1] == '\n') ? 2 : 1;
        return;
      }
      from = end;
    }
    pos_ = size;
  }

 private:
  static bool IsAscii(std::string_view line) {
    for (char c : line)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  }
  enum { kUndecided, kUtf8, kCp1252 } encoding_ = kUndecided;
  std::string_view text_;
  size_t pos_ = 0;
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

// Reads count polygon records and passes over the line after them. The metal
// type index of a header is read strictly (a bad one throws ECannotConvert).
// Stops at the end of the text whatever count promises.
template <typename Lines>
void ReadPolygons(Tmatl& matl, Lines& lines, std::int32_t count) {
  std::string_view line;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!lines.Next(line)) return;
    const std::string_view first = FirstWord(line);
    if (first == "VIA") {
      std::string_view header;
      if (!lines.Next(header)) return;
      const std::string level = GetTextToken(1, header);
      const std::int32_t index = StrToIntStrict(GetTextToken(3, header));
      const bool headerEnds = FirstWord(header) == "END";
      const size_t afterHeader = lines.Tell();
      std::string_view target;
      if (!lines.Next(target)) return;
      MapVia(matl, index, level, GetTextToken(2, target));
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
    MapMetal(matl, index, level);
    if (FirstWord(header) != "END") lines.SkipPastEnd();
  }
  lines.Next(line);  // the line that closes the geometry block
}

template <typename Lines>
std::string ScanProject(Tmatl& matl, Lines& lines) {
  try {
    std::int64_t layersExpected = 0;
    std::string_view line;
    std::string dielLine;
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
        ReadPolygons(matl, lines, StrToIntStrict(GetTextToken(2, line)));
      }
    }
  } catch (const std::exception& e) {
    // A count or index that is not an integer ends the import; what was read
    // so far stays.
    return e.what();
  }
  return kSonImported;
}

// Reads the project from its bytes in place, line by line, converting
// Windows-1252 lines as they are used; only UTF-16 is decoded as a whole.
std::string ImportSonView(std::string_view body, Tmatl& matl, TImportMemo& memo) {
  memo.lines.clear();
  std::string decoded;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    memo.encoding = TextEncoding::Utf8Bom;
    body.remove_prefix(3);
  } else if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
    decoded = DecodeText(body, memo.encoding);
    body = decoded;
  } else {
    memo.encoding = TextEncoding::Ansi;
  }
  TTextLines lines(body);
  return ScanProject(matl, lines);
}

#if defined(__unix__) || defined(__APPLE__)
#ifdef MAP_POPULATE
// The pages are mapped in one go rather than one fault at a time.
constexpr int kMapFlags = MAP_PRIVATE | MAP_POPULATE;
#else
constexpr int kMapFlags = MAP_PRIVATE;
#endif

// A file mapped read-only into memory: the pages come straight from the
// file cache, so a large project is neither copied nor held twice.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = static_cast<size_t>(st.st_size);
      if (size_ == 0) {
        ok_ = true;
      } else {
        void* p = ::mmap(nullptr, size_, PROT_READ, kMapFlags, fd, 0);
        if (p != MAP_FAILED) {
          data_ = p;
          ok_ = true;
          ::madvise(p, size_, MADV_SEQUENTIAL);
        }
      }
    }
    ::close(fd);
  }
  ~TMappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  bool ok() const { return ok_; }
  std::string_view view() const {
    return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view();
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};
#endif

}  // namespace

std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  if (fileName.empty()) return {};
#if defined(__unix__) || defined(__APPLE__)
  if (!memo.keepLines) {
    const TMappedFile file(fileName);
    if (file.ok()) return ImportSonView(file.view(), matl, memo);
  }
#endif
  std::string bytes;
  std::string error;
  if (!ReadFileBytes(fileName, bytes, error)) return error;
  return ImportSonBytes(bytes, matl, memo);
}

std::string ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo) {
  memo.lines.clear();
  if (memo.keepLines) {
    // The project is shown on the Import/Export tab and read from there.
    const std::string text = DecodeText(bytes, memo.encoding);
    std::string().swap(bytes);
    memo.lines = SplitLines(text);
    memo.set = true;
    TStoredLines lines(memo.lines);
    return ScanProject(matl, lines);
  }
  return ImportSonView(bytes, matl, memo);
}
