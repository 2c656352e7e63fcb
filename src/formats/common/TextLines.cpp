#include "formats/common/TextLines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Calls visit(offset) for the first byte of every line, in one pass over the
// bytes that looks at 16 of them at a time for CR and LF. A line ends at the
// first CR or LF from its start; an LF right after a CR belongs to it.
template <typename Visit>
void ForEachLineStart(const char* base, std::size_t n, Visit visit) {
  if (n == 0) return;
  visit(0);
  std::size_t next = 0;  // the start of the line being read
  auto lineBreak = [&](std::size_t q) {
    if (q < next) return;  // the LF of a CR LF
    next = (base[q] == '\r' && q + 1 < n && base[q + 1] == '\n') ? q + 2 : q + 1;
    if (next < n) visit(next);
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    while (mask != 0) {
      lineBreak(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n; ++i)
    if (base[i] == '\n' || base[i] == '\r') lineBreak(i);
}

}  // namespace

TTextLines::TTextLines(std::string text) : text_(std::move(text)) {
  const char* const base = text_.data();
  const std::size_t n = text_.size();
  // The length of the line that ends where the next one starts (or at the
  // end of the text), its CR, LF or CR LF taken off.
  auto lengthBefore = [&](std::size_t start, std::size_t end) {
    if (end > start && base[end - 1] == '\n') --end;
    if (end > start && base[end - 1] == '\r') --end;
    return end - start;
  };
  std::size_t previous = 0;
  ForEachLineStart(base, n, [&](std::size_t pos) {
    if (count_ > 0) longest_ = std::max(longest_, lengthBefore(previous, pos));
    if (count_ % kMarkStride == 0) marks_.push_back(pos);
    ++count_;
    previous = pos;
  });
  if (count_ > 0) longest_ = std::max(longest_, lengthBefore(previous, n));
  marks_.shrink_to_fit();
}

TTextLines TTextLines::FromLines(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  std::string text;
  text.reserve(total);
  for (const auto& l : lines) {
    text += l;
    text += '\n';
  }
  return TTextLines(std::move(text));
}

std::string_view TTextLines::line(std::size_t i) const {
  const char* const base = text_.data();
  const std::size_t n = text_.size();
  // The end of the line that starts at pos: its first CR or LF, or the end.
  auto lineEnd = [&](std::size_t pos) {
    while (pos < n && base[pos] != '\n' && base[pos] != '\r') ++pos;
    return pos;
  };
  auto pos = static_cast<std::size_t>(marks_[i / kMarkStride]);
  for (std::size_t k = i % kMarkStride; k > 0; --k) {
    const std::size_t end = lineEnd(pos);
    pos = (end + 1 < n && base[end] == '\r' && base[end + 1] == '\n') ? end + 2 : end + 1;
  }
  return std::string_view(text_).substr(pos, lineEnd(pos) - pos);
}
