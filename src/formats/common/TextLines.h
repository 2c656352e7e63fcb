// The text of an input file kept once, as one block of UTF-8 bytes with an
// index of where each line starts. The editor's Import/Export tab shows a
// large input through it without a string per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTextLines {
 public:
  TTextLines() = default;
  // Takes the text and indexes its lines. A line ends at LF, CR LF or a lone
  // CR; the line end is not part of the line. A final line end does not
  // start another line, so "a\n" has one line and "" none.
  explicit TTextLines(std::string text);
  static TTextLines FromLines(const std::vector<std::string>& lines);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // Line i (0-based) without its line end; i must be below size().
  std::string_view line(std::size_t i) const;
  const std::string& text() const { return text_; }
  // Bytes held, the index included.
  std::size_t memoryBytes() const {
    return text_.capacity() + starts_.capacity() * sizeof(std::uint32_t) +
           wraps_.capacity() * sizeof(std::size_t);
  }

 private:
  std::uint64_t Start(std::size_t i) const;

  std::string text_;
  // The offset of each line's first byte, less the multiple of 4 GiB it lies
  // in, so the index takes 4 bytes a line. wraps_ holds, for each multiple of
  // 4 GiB in turn, the first line that starts at or past it.
  std::vector<std::uint32_t> starts_;
  std::vector<std::size_t> wraps_;
};
