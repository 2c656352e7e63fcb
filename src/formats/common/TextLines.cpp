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
  // The lines are counted first, so the index is allocated once at its size.
  std::size_t count = 0;
  ForEachLineStart(base, n, [&](std::size_t) { ++count; });
  starts_.reserve(count);
  std::uint64_t high = 0;  // the multiple of 4 GiB the last line start lies in
  ForEachLineStart(base, n, [&](std::size_t pos) {
    for (; (static_cast<std::uint64_t>(pos) >> 32) > high; ++high) wraps_.push_back(starts_.size());
    starts_.push_back(static_cast<std::uint32_t>(pos));
  });
}

std::uint64_t TTextLines::Start(std::size_t i) const {
  if (wraps_.empty()) return starts_[i];
  const auto high = static_cast<std::uint64_t>(std::upper_bound(wraps_.begin(), wraps_.end(), i) -
                                               wraps_.begin());
  return starts_[i] + (high << 32);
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
  const auto start = static_cast<std::size_t>(Start(i));
  std::size_t end = i + 1 < starts_.size() ? static_cast<std::size_t>(Start(i + 1)) : text_.size();
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(start, end - start);
}
