#include "import/ImportSon.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "model/Str_util.h"
#include "model/TextFile.h"
#include "model/matl_son.h"

namespace {

const char* const kSonImported =
    "Sonnet project was imported.\r\n"
    "Please map metals and vias to the correct stackup position now and assign the layer names.";

// The lines of a text, read in one pass without copying them. Windows-1252
// input is converted line by line. Tell and Seek let the polygon reader look
// ahead and step back.
class TTextLines {
 public:
  TTextLines(std::string_view text, bool cp1252) : text_(text), cp1252_(cp1252) {}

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
    if (cp1252_) {
      converted_ = Cp1252ToUtf8(line);
      line = converted_;
    }
    return true;
  }
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  bool cp1252_;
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

 private:
  const std::vector<std::string>& lines_;
  size_t pos_ = 0;
};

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

// Skips up to and including the next line whose first word is "END".
template <typename Lines>
void SkipPastEnd(Lines& lines) {
  std::string_view line;
  while (lines.Next(line))
    if (FirstWord(line) == "END") return;
}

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
        SkipPastEnd(lines);
      }
      continue;
    }
    if (first == "BRI") {  // a dielectric brick records nothing
      SkipPastEnd(lines);
      continue;
    }
    std::string_view header = line;
    if (first == "MET") {
      if (!lines.Next(header)) return;
    }
    const std::string level = GetTextToken(1, header);
    const std::int32_t index = StrToIntStrict(GetTextToken(3, header));
    MapMetal(matl, index, level);
    if (FirstWord(header) != "END") SkipPastEnd(lines);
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

// True when the bytes are valid UTF-8; plain ASCII is passed over eight bytes
// at a time.
bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i >= n || IsValidUtf8(bytes.substr(i));
}

}  // namespace

std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  if (fileName.empty()) return {};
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
  // Without a copy for the tab the bytes are read in place, line by line.
  std::string_view body(bytes);
  std::string decoded;
  bool cp1252 = false;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    memo.encoding = TextEncoding::Utf8Bom;
    body.remove_prefix(3);
    cp1252 = !IsUtf8(body);
  } else if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
    decoded = DecodeText(bytes, memo.encoding);
    std::string().swap(bytes);
    body = decoded;
  } else {
    memo.encoding = TextEncoding::Ansi;
    cp1252 = !IsUtf8(body);
  }
  TTextLines lines(body, cp1252);
  return ScanProject(matl, lines);
}
