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

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Line i (0-based) without its line end; i must be below size().
  std::string_view line(std::size_t i) const;
  const std::string& text() const { return text_; }
  // The length in bytes of the longest line, without its line end.
  std::size_t longestLine() const { return longest_; }
  // Bytes held, the index included.
  std::size_t memoryBytes() const {
    return text_.capacity() + marks_.capacity() * sizeof(std::uint64_t);
  }

  // Lines between two marks of the index.
  static constexpr std::size_t kMarkStride = 32;

 private:
  std::string text_;
  std::size_t count_ = 0;
  std::size_t longest_ = 0;
  // The offset of the first byte of every kMarkStride-th line (0, 32, 64,
  // ...). A line between two marks is found by stepping over the line ends
  // from the mark before it; lines are short, so that costs little and the
  // index takes a quarter of a byte a line instead of 4 or 8.
  std::vector<std::uint64_t> marks_;
};
