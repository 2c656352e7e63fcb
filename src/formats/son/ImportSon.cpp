#include "formats/son/ImportSon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "formats/son/matl_son.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

// The closing notes of a project read through: its metals and vias carry
// their Sonnet levels but no layout layer names, which a material file needs
// to keep a metal's or via's level.
const char* const kSonImported = "Sonnet project was imported.";
const char* const kSonNotMapped =
    "Its metals and vias are not yet mapped to layout layers: a material file keeps the level "
    "only of those given a layer name.";
const char* const kSonStopped = "Reading the Sonnet project was stopped.";
const char* const kSonNetlist =
    "This is a Sonnet netlist project: it connects other projects and data files and holds no "
    "stack-up (no box with dielectric layers) to read.";
const char* const kSonNoStackup =
    "The file holds no Sonnet stack-up: it has no box (BOX line), no dielectric layers and no "
    "metal types.";

// How the bar is shared when the project's text is kept: reading the file
// into memory, then checking its encoding and indexing its lines, then the
// scan, in about the time each takes for a large project (for 100 MB, with
// the file in the page cache, about 1.2 s, 0.15 s and 0.06 s).
constexpr double kSonDiskShare = 0.85;
constexpr double kSonIndexShare = 0.6;  // of what is left after the disk read

// Thrown out of the scan when the progress callback asks to stop.
struct TScanStopped {};

// The scan's progress when nobody asks for it: nothing to compare or call.
struct TNoSteps {
  static constexpr bool At(std::uint64_t) { return true; }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first words of a line as the word reader splits them (a quoted word
// without its quotes), without building strings. Returns how many of the
// first `max` words the line has.
int FirstWords(std::string_view line, std::string_view* words, int max) {
  const char* p = line.data();
  const char* const end = p + line.size();
  int n = 0;
  while (n < max) {
    while (p < end && IsBlank(*p)) ++p;
    if (p >= end) break;
    const char* start;
    if (*p == '"') {
      start = ++p;
      while (p < end && *p != '"') ++p;
      words[n++] = std::string_view(start, static_cast<size_t>(p - start));
      if (p < end) ++p;  // the closing quote belongs to no word
    } else {
      start = p;
      while (p < end && !IsBlank(*p)) ++p;
      words[n++] = std::string_view(start, static_cast<size_t>(p - start));
    }
  }
  return n;
}

std::string_view FirstWord(std::string_view line) {
  std::string_view word;
  FirstWords(line, &word, 1);
  return word;
}

// True when no byte has its top bit set, tested 64 bytes at a time.
bool IsAsciiBlock(const char* data, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; i + 64 <= n; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(data + i);
    any = _mm_or_si128(any,
                       _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                    _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3))));
  }
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  std::uint64_t rest = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    rest |= w;
  }
  for (; i < n; ++i) rest |= static_cast<unsigned char>(data[i]);
  return (rest & 0x8080808080808080ULL) == 0;
}

// The offset of the first CR or LF in the n bytes at p, or n when there is
// none: one pass over the line, 16 bytes at a time.
size_t FindLineBreak(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  auto breaks = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
  };
  for (; i + 16 <= n; i += 16)
    if (const unsigned mask = breaks(p + i)) return i + static_cast<size_t>(__builtin_ctz(mask));
  if (i < n && n >= 16) {
    // The last bytes: the final 16, less the ones already looked at.
    const unsigned mask = breaks(p + n - 16) >> (i - (n - 16));
    return mask ? i + static_cast<size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\r') return i;
  return n;
}

// A metal type index as StrToIntStrict reads it, with plain decimal digits
// (by far the most common form) read in place.
std::int32_t TypeIndex(std::string_view word) {
  if (!word.empty() && word.size() <= 9) {
    std::int32_t value = 0;
    size_t i = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
      value = value * 10 + (word[i] - '0');
    if (i == word.size()) return value;
  }
  return StrToIntStrict(word);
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

// Bytes read at a given offset: a regular file, or bytes already in memory.
class TFileBytes {
 public:
  // Only a regular file is opened (a FIFO or a device would block a read).
  explicit TFileBytes(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~TFileBytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;
  bool ok() const { return fd_ >= 0; }
  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Fewer bytes than asked for only at the end of the file (or on an error).
  size_t Read(std::uint64_t offset, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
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
  std::uint64_t Size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

// True when the bytes from offset to the end are valid UTF-8, read a chunk at
// a time; a sequence cut by a chunk's end is carried into the next one.
template <typename Source>
bool RestIsUtf8(Source& source, std::uint64_t offset, size_t chunk) {
  const std::unique_ptr<char[]> data(new char[chunk + 4]);
  size_t carry = 0;
  for (;;) {
    const size_t got = source.Read(offset, data.get() + carry, chunk);
    offset += got;
    const size_t size = carry + got;
    if (got == 0) return size == 0;  // a sequence left incomplete at the end is invalid
    size_t cut = size;
    for (size_t k = 1; k <= 3 && k <= size; ++k) {
      const auto b = static_cast<unsigned char>(data[size - k]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t length = (b & 0xE0) == 0xC0   ? 2
                            : (b & 0xF0) == 0xE0 ? 3
                            : (b & 0xF8) == 0xF0 ? 4
                                                 : 1;
      if (length > k) cut = size - k;
      break;
    }
    if (!IsUtf8(std::string_view(data.get(), cut))) return false;
    carry = size - cut;
    std::memmove(data.get(), data.get() + cut, carry);
  }
}

// A source that has nothing to add: the lines of a block already in memory.
struct TNoBytes {
  size_t Read(std::uint64_t, char*, size_t) { return 0; }
};

// The lines of a project, over a window of its bytes: either a block already
// in memory (UTF-8, looked at where it lies) or a buffer of about one chunk
// that is refilled from the source, so a file is never held whole. Tell and
// Seek let the polygon reader look ahead and step back to the start of the
// line it last handed out or later.
//
// Streamed text that is not valid UTF-8 as a whole is Windows-1252. That is
// decided the first time a chunk holds a byte above 127, by reading the rest
// of the text once; a text in ASCII is never looked at twice, and only the
// lines handed out of a Windows-1252 text are converted.
template <typename Source>
class TChunkLines {
 public:
  // Streams the text from offset start of the source.
  TChunkLines(Source& source, std::uint64_t start, size_t chunk)
      : source_(&source),
        textStart_(start),
        chunk_(chunk),
        capacity_(chunk + 4096),
        buffer_(new char[capacity_]),
        data_(buffer_.get()),
        bufStart_(start),
        pos_(start) {}
  // The lines of a UTF-8 block in memory, which must outlive the reader.
  explicit TChunkLines(std::string_view block)
      : source_(nullptr),
        textStart_(0),
        chunk_(0),
        data_(block.data()),
        size_(block.size()),
        bufStart_(0),
        pos_(0),
        eof_(true),
        encoding_(kUtf8) {}

  bool Next(std::string_view& line) {
    for (;;) {
      const size_t off = static_cast<size_t>(pos_ - bufStart_);
      const size_t rest = size_ - off;
      size_t length = 0, advance = 0;
      if (LineEnd(data_ + off, rest, length, advance) < 0) {
        if (!eof_) {
          Fill();
          continue;
        }
        if (rest == 0) return false;
        length = advance = rest;  // a last line without an ending
      }
      line = std::string_view(data_ + off, length);
      pos_ += advance;
      if (encoding_ == kCp1252) Decode(line);
      return true;
    }
  }
  std::uint64_t Tell() const { return pos_; }
  void Seek(std::uint64_t pos) { pos_ = pos; }

  // The first words (up to max) of the next line, as Next and FirstWords
  // would give them, without moving on; n is how many there are. False at
  // the end of the text. The words are valid until the lines move on. Only
  // the bytes up to the last word wanted are looked at.
  bool Peek(std::string_view* words, int max, int& n) {
    for (;;) {
      // A Windows-1252 text (which a refill may reveal) is read by lines.
      if (encoding_ == kCp1252) {
        const std::uint64_t at = pos_;
        std::string_view line;
        if (!Next(line)) return false;
        pos_ = at;
        n = FirstWords(line, words, max);
        return true;
      }
      const char* p = data_ + (pos_ - bufStart_);
      const char* const end = data_ + size_;
      if (p == end) {
        if (eof_) return false;
        Fill();
        continue;
      }
      if (end - p >= 16 && QuickWords(p, words, max, n)) return true;
      n = 0;
      bool cut = false;  // a word ran into the end of the buffer
      while (n < max) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) {
          cut = !eof_;
          break;
        }
        if (IsEnd(*p)) break;
        const bool quoted = *p == '"';
        const char* const start = quoted ? ++p : p;
        if (quoted) {
          while (p < end && *p != '"' && !IsEnd(*p)) ++p;
        } else {
          while (p < end && !IsBlank(*p) && !IsEnd(*p)) ++p;
        }
        if (p == end && !eof_) {
          cut = true;
          break;
        }
        words[n++] = std::string_view(start, static_cast<size_t>(p - start));
        if (quoted && p < end && *p == '"') ++p;  // the closing quote belongs to no word
      }
      if (!cut) return true;
      Fill();
    }
  }
  // The first words of the line at p from the 16 bytes there, when they
  // tell them all: no quote before the line's end, and the line ends within
  // them or the last word wanted is followed by a blank within them. False
  // when the bytes do not tell (the caller then reads the words one by one).
  static bool QuickWords(const char* p, std::string_view* words, int max, int& n) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is(' '), is('\t'))));
    const auto breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is('\n'), is('\r'))));
    const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(is('"')));
    const unsigned line = breaks ? (1u << __builtin_ctz(breaks)) - 1 : 0xFFFFu;
    if (quotes & line) return false;
    const unsigned word = ~blank & line;
    unsigned starts = word & ~(word << 1);
    unsigned ends = word & ~(word >> 1);  // the last byte of each word
    n = 0;
    int last = -1;
    while (starts && n < max) {
      const int s = __builtin_ctz(starts);
      last = __builtin_ctz(ends);
      words[n++] = std::string_view(p + s, static_cast<size_t>(last - s + 1));
      starts &= starts - 1;
      ends &= ends - 1;
    }
    // Without the line's end in view, a word that touches the last byte may
    // go on, and fewer words than wanted may only be the ones in view.
    return breaks != 0 || (n == max && last < 15);
#else
    (void)p;
    (void)words;
    (void)max;
    (void)n;
    return false;
#endif
  }

  // Moves on past the next line.
  void SkipLine() {
    std::string_view line;
    Next(line);
  }

  // The line breaks (CR LF, lone CR or LF) in the text from offset from up to
  // offset to, read again from the block or the source. Only a finding that
  // needs its line number asks for it, so the scan itself never counts.
  std::uint64_t CountBreaks(std::uint64_t from, std::uint64_t to) {
    std::uint64_t breaks = 0;
    bool afterCr = false;
    auto count = [&](const char* p, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\r' || (p[i] == '\n' && !afterCr)) ++breaks;
        afterCr = p[i] == '\r';
      }
    };
    if (!source_) {
      if (from < to && to <= size_) count(data_ + from, static_cast<size_t>(to - from));
      return breaks;
    }
    const size_t chunk = size_t{1} << 16;
    const std::unique_ptr<char[]> data(new char[chunk]);
    while (from < to) {
      const size_t got = source_->Read(
          from, data.get(), static_cast<size_t>(std::min<std::uint64_t>(chunk, to - from)));
      if (got == 0) break;
      count(data.get(), got);
      from += got;
    }
    return breaks;
  }

  // Skips up to and including the next line whose first word is "END". Such
  // a line holds an "E", so only the lines around each "E" are looked at;
  // the word splitting is the same on the raw bytes as on converted text.
  void SkipPastEnd() {
    std::uint64_t from = pos_;
    for (;;) {
      const size_t off = static_cast<size_t>(from - bufStart_);
      const void* hit = std::memchr(data_ + off, 'E', size_ - off);
      if (!hit) {
        if (eof_) {
          pos_ = bufStart_ + size_;
          return;
        }
        // No "E" left in the buffer: keep only the unfinished last line.
        size_t keep = size_;
        while (keep > static_cast<size_t>(pos_ - bufStart_) && !IsEnd(data_[keep - 1])) --keep;
        pos_ = bufStart_ + keep;
        from = bufStart_ + size_;
        Fill();
        continue;
      }
      const size_t e = static_cast<size_t>(static_cast<const char*>(hit) - data_);
      const size_t lineFloor = static_cast<size_t>(pos_ - bufStart_);
      // The usual closing line: "END" alone, from the start of the line.
      if ((e == lineFloor || IsEnd(data_[e - 1])) && e + 4 < size_ && data_[e + 1] == 'N' &&
          data_[e + 2] == 'D' && IsEnd(data_[e + 3])) {
        pos_ = bufStart_ + e + 4;
        if (data_[e + 3] == '\r' && data_[e + 4] == '\n') ++pos_;
        return;
      }
      size_t start = e;
      while (start > lineFloor && !IsEnd(data_[start - 1])) --start;
      pos_ = bufStart_ + start;  // the start of the line that holds the "E"
      size_t length = 0, advance = 0;
      if (LineEnd(data_ + start, size_ - start, length, advance) < 0) {
        if (!eof_) {
          from = bufStart_ + e;
          Fill();
          continue;
        }
        length = advance = size_ - start;
      }
      const bool isEnd = FirstWord(std::string_view(data_ + start, length)) == "END";
      pos_ += advance;
      if (isEnd) return;
      from = pos_;
    }
  }

 private:
  static bool IsEnd(char c) { return c == '\n' || c == '\r'; }

  // Length and advance of the line at begin: 1 when an ending was found, -1
  // when more bytes are needed to tell (no ending yet, or a CR at the end of
  // the buffer that may be half of a CR LF).
  int LineEnd(const char* begin, size_t rest, size_t& length, size_t& advance) const {
    length = FindLineBreak(begin, rest);
    if (length == rest) return -1;
    if (begin[length] == '\n') {
      advance = length + 1;
      return 1;
    }
    if (length + 1 == rest && !eof_) return -1;
    advance = (length + 1 < rest && begin[length + 1] == '\n') ? length + 2 : length + 1;
    return 1;
  }

  // Moves the bytes from pos_ on to the front of the buffer and reads the
  // next chunk behind them (more when one line is longer than a chunk). The
  // buffer is allocated once and grows only for such a line; nothing is
  // zero-filled. False at the end of the text.
  bool Fill() {
    if (eof_) return false;
    const size_t drop = static_cast<size_t>(pos_ - bufStart_);
    const size_t kept = size_ - drop;
    const size_t want = std::max(chunk_, kept);
    if (kept + want > capacity_) {
      const size_t capacity = std::max(kept + want, capacity_ * 2);
      std::unique_ptr<char[]> bigger(new char[capacity]);
      std::memcpy(bigger.get(), buffer_.get() + drop, kept);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
    } else if (drop > 0) {
      std::memmove(buffer_.get(), buffer_.get() + drop, kept);
    }
    data_ = buffer_.get();
    bufStart_ = pos_;
    const size_t got = source_->Read(bufStart_ + kept, buffer_.get() + kept, want);
    size_ = kept + got;
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (encoding_ == kUndecided && !IsAsciiBlock(buffer_.get() + kept, got))
      encoding_ = RestIsUtf8(*source_, textStart_, chunk_) ? kUtf8 : kCp1252;
    return true;
  }

  void Decode(std::string_view& line) {
    if (IsAsciiBlock(line.data(), line.size())) return;
    converted_ = Cp1252ToUtf8(line);
    line = converted_;
  }

  Source* source_;
  const std::uint64_t textStart_;
  const size_t chunk_;
  size_t capacity_ = 0;
  std::unique_ptr<char[]> buffer_;
  const char* data_;  // the window: the buffer, or the block in memory
  size_t size_ = 0;
  std::uint64_t bufStart_;  // offset of data_[0] in the text
  std::uint64_t pos_;
  bool eof_ = false;
  enum { kUndecided, kUtf8, kCp1252 } encoding_ = kUndecided;
  std::string converted_;
};

// The last few bindings of a polygon block. Within one block only MapMetal
// and MapVia change the lists, and a binding once made (or found impossible)
// stays so, so binding the same type to the same levels again changes
// nothing and can be passed over without a lookup.
class TRecentBindings {
 public:
  bool Seen(std::int32_t type, std::string_view level, std::string_view toLevel = {}) {
    for (size_t k = 0; k < used_; ++k) {
      const Entry& e = entries_[k];
      if (e.type == type && Same(e.level, level) && Same(e.toLevel, toLevel)) return true;
    }
    Entry& e = entries_[next_++ % kSize];
    if (used_ < kSize) ++used_;
    e.type = type;
    e.level = level;
    e.toLevel = toLevel;
    return false;
  }

 private:
  // Levels are a few characters: compared in place rather than by a call.
  static bool Same(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  static constexpr size_t kSize = 16;
  struct Entry {
    std::int32_t type = 0;
    std::string level, toLevel;
  };
  Entry entries_[kSize];
  size_t used_ = 0;
  size_t next_ = 0;
};

// Reads count polygon records and passes over the line after them. The metal
// type index of a header is read strictly (a bad one throws ECannotConvert).
// Stops at the end of the text whatever count promises. steps is told the
// offset of each record (and throws TScanStopped when asked to stop).
// at is set to the start of each header line, the line a bad index is on.
template <typename Lines, typename Steps>
void ReadPolygons(Tmatl& matl, Lines& lines, std::int32_t count, TSonMapIndex& mapIndex,
                  Steps& steps, std::uint64_t& at) {
  std::string_view line;
  std::string_view words[3];
  std::string viaLevel;
  TRecentBindings metals, vias;
  int n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!steps.At(lines.Tell())) throw TScanStopped{};
    // Most records are a header line, the points and "END": the header's
    // first words are read where they lie, and the search for "END" starts
    // at the header itself (whose first word is not "END" then).
    if (!lines.Peek(words, 3, n)) return;
    const std::string_view first = n > 0 ? words[0] : std::string_view();
    if (first == "VIA") {
      lines.SkipLine();
      std::string_view header;
      at = lines.Tell();
      if (!lines.Next(header)) return;
      n = FirstWords(header, words, 3);
      // The header's words are copied: reading the next line may move them.
      viaLevel.assign(n > 0 ? words[0] : std::string_view());
      const std::int32_t index = TypeIndex(n > 2 ? words[2] : std::string_view());
      const bool headerEnds = n > 0 && words[0] == "END";
      const auto afterHeader = lines.Tell();
      std::string_view target;
      if (!lines.Next(target)) return;
      n = FirstWords(target, words, 2);
      const std::string_view toLevel = n > 1 ? words[1] : std::string_view();
      if (!vias.Seen(index, viaLevel, toLevel)) MapVia(matl, index, viaLevel, toLevel, mapIndex);
      // The record ends at the first "END" line after the "VIA" line.
      if (headerEnds) {
        lines.Seek(afterHeader);
      } else if (n == 0 || words[0] != "END") {
        lines.SkipPastEnd();
      }
      continue;
    }
    if (first == "BRI") {  // a dielectric brick records nothing
      lines.SkipPastEnd();
      continue;
    }
    if (first == "MET") {
      lines.SkipLine();
      if (!lines.Peek(words, 3, n)) return;
    }
    at = lines.Tell();
    const std::string_view level = n > 0 ? words[0] : std::string_view();
    const std::int32_t index = TypeIndex(n > 2 ? words[2] : std::string_view());
    if (!metals.Seen(index, level)) MapMetal(matl, index, level, mapIndex);
    if (level == "END")
      lines.SkipLine();
    else
      lines.SkipPastEnd();
  }
  lines.Next(line);  // the line that closes the geometry block
}

// failed is set when a bad count or index ends the scan early, or when steps
// (told the offset of each line) asks to stop; the finding goes to report,
// with the line of the bad number.
//
// The main loop counts the lines it reads. The polygon records are passed
// over without looking at each line, so from the first of them on a line
// number is found only for a finding: by counting the line breaks from there
// to the line at fault.
template <typename Lines, typename Steps>
void ScanProjectLines(Tmatl& matl, Lines& lines, bool& failed, Steps& steps, TReadReport& report) {
  constexpr std::uint64_t kNotYet = ~std::uint64_t{0};
  int lineNumber = 0;                 // lines read before the first polygon record
  std::uint64_t countFrom = kNotYet;  // the offset of the first polygon record
  std::uint64_t at = 0;               // the start of the line being read
  // The place of the line being read: its number while lines are counted,
  // else its offset, counted to only when a finding needs its line. The
  // line breaks counted so far are kept, so findings made in the order of
  // their lines cost one pass over the text in all.
  auto place = [&]() -> TSonPlace {
    if (countFrom == kNotYet || at < countFrom) return {lineNumber, at, true};
    return {0, at, false};
  };
  std::uint64_t countedTo = 0, breaksCounted = 0;
  auto lineOf = [&](const TSonPlace& p) -> int {
    if (p.counted) return p.line;
    if (countedTo < countFrom || p.offset < countedTo) {
      countedTo = countFrom;
      breaksCounted = 0;
    }
    breaksCounted += lines.CountBreaks(countedTo, p.offset);
    countedTo = p.offset;
    const std::uint64_t n = static_cast<std::uint64_t>(lineNumber) + 1 + breaksCounted;
    return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(n);
  };
  auto lineAtFault = [&]() -> int { return lineOf(place()); };
  TSonProject project;
  project.report = &report;
  project.place = place;
  project.lineOf = lineOf;
  try {
    std::int64_t layersExpected = 0;
    std::string_view line;
    std::string dielLine;
    TSonMapIndex mapIndex;
    bool sawBox = false;
    int netlistLine = 0;  // the line of a netlist project's file type, 0 for none
    for (;;) {
      at = lines.Tell();
      if (!lines.Next(line)) break;
      if (countFrom == kNotYet) ++lineNumber;
      if (!steps.At(lines.Tell())) throw TScanStopped{};
      const std::string_view first = FirstWord(line);
      if (first == "MET" || first == "LNG" || first == "VALVAR" || first == "TMET" ||
          first == "BMET") {
        ParseSONString(matl, line, &project);
      } else if (first == "BOX") {
        layersExpected = static_cast<std::int64_t>(StrToIntStrict(GetTextToken(2, line))) + 1;
        sawBox = true;
      } else if (layersExpected > 0) {
        dielLine.assign("DIEL ");
        dielLine.append(line);
        ParseSONString(matl, dielLine, &project);
        --layersExpected;
      } else if (first == "NUM") {
        const std::int32_t count = StrToIntStrict(GetTextToken(2, line));
        if (countFrom == kNotYet) countFrom = lines.Tell();
        ReadPolygons(matl, lines, count, mapIndex, steps, at);
      } else if (first == "FTYP" && UpperText(GetTextToken(2, line)).starts_with("SONNETPRJ")) {
        netlistLine = lineAtFault();
      }
    }
    // The variables follow the box layers: the fields that name them are
    // resolved once the whole project is read.
    ResolveSonFields(matl, project);
    if (netlistLine > 0 || (!sawBox && matl.DielectricCount() == 0 && matl.MetalCount() == 0 &&
                            matl.ViaCount() == 0)) {
      failed = true;
      report.Add(TDiagnosticSeverity::Error, netlistLine,
                 netlistLine > 0 ? kSonNetlist : kSonNoStackup);
      return;
    }
  } catch (const std::exception& e) {
    // A count or index that is not an integer ends the import; what was read
    // so far stays.
    failed = true;
    report.Add(TDiagnosticSeverity::Error, lineAtFault(), e.what());
    return;
  } catch (const TScanStopped&) {
    failed = true;
    report.Add(TDiagnosticSeverity::Error, 0, kSonStopped);
    return;
  }
  if (project.failed) {
    failed = true;
    return;
  }
  report.Add(TDiagnosticSeverity::Note, 0, kSonImported);
  report.Add(TDiagnosticSeverity::Note, 0, kSonNotMapped);
}

// The scan of a text of total bytes, reporting to progress when it is given;
// without it the scan has no progress check at all.
template <typename Lines>
void ScanProject(Tmatl& matl, Lines& lines, bool& failed, const TReadProgress& progress,
                 std::uint64_t total, TReadReport& report) {
  if (!progress) {
    TNoSteps none;
    ScanProjectLines(matl, lines, failed, none, report);
    return;
  }
  TProgressSteps steps(progress, total);
  ScanProjectLines(matl, lines, failed, steps, report);
}

// Reads the project through a chunked buffer from its source, converting
// Windows-1252 lines as they are used; only UTF-16 is decoded as a whole
// (and then read where it lies).
template <typename Source>
void ImportSonSource(Source& source, Tmatl& matl, TImportMemo& memo, size_t chunk,
                     const TReadProgress& progress, TReadReport& report) {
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
    TChunkLines<TNoBytes> lines(text);
    ScanProject(matl, lines, memo.failed, progress, text.size(), report);
    return;
  }
  const bool bom = start.starts_with("\xEF\xBB\xBF");
  memo.encoding = bom ? TextEncoding::Utf8Bom : TextEncoding::Ansi;
  TChunkLines<Source> lines(source, bom ? 3 : 0, chunk);
  ScanProject(matl, lines, memo.failed, progress, source.Size(), report);
}

// The file's bytes as UTF-8 text, decoded as a text file is (see
// DecodeText). Bytes that are UTF-8 already become the text themselves, so
// the project is held once.
std::string TakeText(std::string& bytes, TextEncoding& encoding) {
  bool bigEndian = false;
  const bool bom = bytes.starts_with("\xEF\xBB\xBF");
  const bool wide = !bom && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                             LooksLikeUtf16(bytes, bigEndian));
  if (!wide && IsUtf8(std::string_view(bytes).substr(bom ? 3 : 0))) {
    encoding = bom ? TextEncoding::Utf8Bom : TextEncoding::Ansi;
    if (bom) bytes.erase(0, 3);
    return std::move(bytes);
  }
  std::string text = DecodeText(bytes, encoding);
  std::string().swap(bytes);
  return text;
}

}  // namespace

void ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                   const TReadProgress& progress) {
  if (fileName.empty()) return;
  if (!memo.keepLines) {
    TFileBytes file(fileName);
    if (file.ok()) {
      memo.lines.clear();
      memo.text.reset();
      ImportSonSource(file, matl, memo, size_t{1} << 18, progress, report);
      return;
    }
  }
  // The whole file is read first (its text is kept): the disk read takes
  // the first part of the bar, the rest goes on from there.
  std::string bytes;
  std::string error;
  if (!ReadFileBytes(fileName, bytes, error, ProgressPart(progress, 0, kSonDiskShare))) {
    memo.failed = true;
    report.AddReport(error, TDiagnosticSeverity::Error);
    return;
  }
  ImportSonBytes(bytes, matl, memo, report, size_t{1} << 20,
                 ProgressPart(progress, kSonDiskShare, 1));
}

void ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo, TReadReport& report,
                    size_t chunk, const TReadProgress& progress) {
  memo.lines.clear();
  memo.text.reset();
  if (memo.keepLines) {
    // The project is shown on the Import/Export tab: its text is kept once,
    // with a line index, and the stack-up is read from that same block.
    auto text = std::make_shared<const TTextLines>(TakeText(bytes, memo.encoding));
    memo.text = text;
    memo.set = true;
    // Checking and indexing the text took a while: it has its part of the
    // bar, and a stop asked meanwhile is taken before the scan.
    if (progress && !progress(kSonIndexShare)) {
      memo.failed = true;
      report.Add(TDiagnosticSeverity::Error, 0, kSonStopped);
      return;
    }
    TChunkLines<TNoBytes> lines(text->text());
    ScanProject(matl, lines, memo.failed, ProgressPart(progress, kSonIndexShare, 1),
                text->text().size(), report);
    return;
  }
  TMemoryBytes source(bytes);
  ImportSonSource(source, matl, memo, chunk == 0 ? 1 : chunk, progress, report);
}

std::string ImportSonFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                          const TReadProgress& progress) {
  return ReportMessage(
      [&](TReadReport& report) { ImportSonFile(fileName, matl, memo, report, progress); });
}

std::string ImportSonBytes(std::string& bytes, Tmatl& matl, TImportMemo& memo, size_t chunk,
                           const TReadProgress& progress) {
  return ReportMessage(
      [&](TReadReport& report) { ImportSonBytes(bytes, matl, memo, report, chunk, progress); });
}

TFormatReadResult ReadSonFile(const std::string& fileName, const TReadOptions& options) {
  return ClassicReadResult(options, [&](TFormatReadResult& r) {
    ImportSonFile(fileName, *r.matl, r.memo, r, options.progress);
  });
}
