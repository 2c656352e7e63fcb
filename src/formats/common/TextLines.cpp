#include "formats/common/TextLines.h"

#include <cstring>
#include <utility>

TTextLines::TTextLines(std::string text) : text_(std::move(text)) {
  const char* const base = text_.data();
  const std::size_t n = text_.size();
  starts_.reserve(n / 32 + 1);
  std::size_t pos = 0;
  while (pos < n) {
    starts_.push_back(pos);
    // One pass over the bytes: the common LF ends are found with memchr, and
    // only the stretch before it is checked for a CR.
    const void* lf = std::memchr(base + pos, '\n', n - pos);
    const std::size_t lfPos =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
    const void* cr = std::memchr(base + pos, '\r', lfPos - pos);
    if (cr) {
      const std::size_t crPos = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
      pos = (crPos + 1 < n && base[crPos + 1] == '\n') ? crPos + 2 : crPos + 1;
    } else {
      pos = lfPos + 1;
    }
  }
  starts_.shrink_to_fit();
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
  const std::size_t start = starts_[i];
  std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(start, end - start);
}
