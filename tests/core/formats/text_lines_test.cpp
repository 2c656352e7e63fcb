#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/common/TextLines.h"

namespace {

struct TLineCase {
  std::string text;
  std::vector<std::string> lines;
};

class TextLinesSplit : public ::testing::TestWithParam<TLineCase> {};

TEST_P(TextLinesSplit, GivesEachLineWithoutItsEnd) {
  const TTextLines t(GetParam().text);
  ASSERT_EQ(t.size(), GetParam().lines.size());
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t.line(i), GetParam().lines[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Ends, TextLinesSplit,
                         ::testing::Values(TLineCase{"", {}}, TLineCase{"a", {"a"}},
                                           TLineCase{"a\n", {"a"}}, TLineCase{"a\nb", {"a", "b"}},
                                           TLineCase{"a\r\nb\r\n", {"a", "b"}},
                                           TLineCase{"a\rb\r", {"a", "b"}},
                                           TLineCase{"\n\n", {"", ""}},
                                           TLineCase{"a\r\r\nb", {"a", "", "b"}},
                                           TLineCase{"x\ry\nz\r\n", {"x", "y", "z"}}));

TEST(TextLines, FromLinesKeepsEveryLineAndEmptyOnes) {
  const std::vector<std::string> lines = {"FTYP", "", "END GEO", ""};
  const TTextLines t = TTextLines::FromLines(lines);
  ASSERT_EQ(t.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(t.line(i), lines[i]);
}

TEST(TextLines, LinesBetweenIndexMarksAreFoundWithEveryKindOfEnd) {
  // Several times the index's stride, with LF, CR LF and lone CR ends and
  // empty lines, so lines are found from a mark across every kind of end. No
  // empty line follows a lone CR: that CR and its LF would be one CR LF.
  const char* const ends[] = {"\n", "\r\n", "\r"};
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 5 * static_cast<int>(TTextLines::kMarkStride) + 7; ++i) {
    const bool empty = i % 5 == 0 && i % 3 != 0;
    lines.push_back(empty ? std::string() : "line " + std::string(i % 7, 'x'));
    text += lines.back() + ends[i % 3];
  }
  const TTextLines t(text);
  ASSERT_EQ(t.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(t.line(i), lines[i]) << i;
  EXPECT_LT(t.memoryBytes(), text.size() + lines.size());
  EXPECT_EQ(t.longestLine(), std::string("line xxxxxx").size());
}

}  // namespace
