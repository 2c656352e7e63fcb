#include "model/Str_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TokenCase {
  int n;
  const char* text;
  bool keepQuotes;
  const char* expected;
};

// clang-format off
const TokenCase kTokenCases[] = {
    {2, "A  \"b c\"d",  false, "b c"},
    {3, "A  \"b c\"d",  false, "d"},
    {1, "x",            false, "x"},
    {1, "\"\"",         true,  ""},
    {2, "a \"\"",       false, ""},
    {1, "\"q w\" e",    true,  "\"q w\""},
    {2, "\"q w\" e",    true,  "e"},
    {1, "a\"b c",       false, "a\"b"},
    {1, "\tword\t",     false, "word"},
    {4, "a b c",        false, ""},
    {0, "a b c",        false, ""},
    {1, "",             false, ""},
    {1, "\"open end",   false, "open end"},
};
// clang-format on

TEST(GetToken, WordsQuotesAndMissingWords) {
  for (const auto& c : kTokenCases)
    EXPECT_EQ(GetToken(c.n, c.text, c.keepQuotes), c.expected) << c.n << " of [" << c.text << "]";
}

TEST(CountTokens, CountsEmptyQuotedWordsAndWrapsAt256) {
  EXPECT_EQ(CountTokens("a \"\""), 2);
  EXPECT_EQ(CountTokens("  "), 0);
  std::string many;
  for (int i = 0; i < 257; ++i) many += "w ";
  EXPECT_EQ(CountTokens(many), 1);
}

TEST(GetFloatToken, InfinityCommasAndMissingWords) {
  // clang-format off
  const struct { const char* text; double expected; } cases[] = {
      {"x INF",  1e20}, {"x inf", 1e20}, {"x Inf", 1e20}, {"x 1,5", 0},
      {"x 1e3",  1000}, {"x",     0},    {"x -2.5", -2.5}, {"x abc", 0},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(GetFloatToken(2, c.text), c.expected) << c.text;
  EXPECT_EQ(GetFloatToken(1, ""), 0);
}

TEST(GetIntToken, MalformedReadsZero) {
  EXPECT_EQ(GetIntToken(2, "a 42"), 42);
  EXPECT_EQ(GetIntToken(2, "a 4.2"), 0);
  EXPECT_EQ(GetIntToken(2, "a"), 0);
  EXPECT_EQ(GetIntToken(2, "a 99999999999"), 0);
}

TEST(StrToFloatStrict, AcceptsOnlyWholeDecimalNumbers) {
  // clang-format off
  const struct { const char* text; double expected; } good[] = {
      {"",      0},    {"INF",   1e20}, {"iNf", 1e20}, {"  12", 12}, {"+1.5", 1.5},
      {"-2e-3", -0.002}, {"3.", 3},     {".5",  0.5},  {"1E20", 1e20},
  };
  const char* bad[] = {"12 ", "1,5", "5um", "abc", "e5", "1e", "-", ".", "1e999", "0x10"};
  // clang-format on
  for (const auto& c : good) EXPECT_DOUBLE_EQ(StrToFloatStrict(c.text), c.expected) << c.text;
  for (const char* b : bad) EXPECT_THROW(StrToFloatStrict(b), ECannotConvert) << b;
}

TEST(StrToFloatStrict, MessageShowsTheRejectedTextInQuotes) {
  try {
    StrToFloatStrict("12 ");
    FAIL() << "no exception";
  } catch (const ECannotConvert& e) {
    EXPECT_STREQ(e.what(), "Cannot convert \"12 \"");
  }
}

TEST(StrToIntStrict, DecimalHexAndRange) {
  EXPECT_EQ(StrToIntStrict(""), 0);
  EXPECT_EQ(StrToIntStrict(" -17"), -17);
  EXPECT_EQ(StrToIntStrict("$1F"), 31);
  EXPECT_EQ(StrToIntStrict("0x10"), 16);
  EXPECT_EQ(StrToIntStrict("-2147483648"), std::numeric_limits<std::int32_t>::min());
  for (const char* bad : {"2147483648", "1.0", "12 ", "x", "0x", "abc"})
    EXPECT_THROW(StrToIntStrict(bad), ECannotConvert) << bad;
}

TEST(GetValueOfName, PairsWithAndWithoutBlanks) {
  EXPECT_EQ(GetValueOfName("thickness=2.5 eps = 3.9", "EPS"), "3.9");
  EXPECT_EQ(GetValueOfName("thickness=2.5 eps = 3.9", "thickness"), "2.5");
  EXPECT_EQ(GetValueOfName("a = b", "c"), "");
  EXPECT_EQ(GetValueOfName("name=\"x y\"", "name"), "\"x y\"");
  EXPECT_EQ(GetValueOfName("a =", "a"), "");
}

TEST(TextHelpers, UpperRemoveDigitsUnderscores) {
  EXPECT_EQ(UpperText("diel äb"), "DIEL ÄB");
  EXPECT_EQ(RemoveDigits("metal12a3"), "metala");
  EXPECT_EQ(BlanksToUnderscores("a b\tc "), "a_b\tc_");
}

TEST(FormatGeneral, FifteenDigitsFixedOrExponent) {
  // clang-format off
  const struct { double value; const char* expected; } cases[] = {
      {0, "0"},            {100, "100"},        {0.5, "0.5"},        {35000000, "35000000"},
      {0.0001, "0.0001"},  {0.00001, "1E-5"},   {1e20, "1E20"},      {1.5e15, "1.5E15"},
      {4.1, "4.1"},        {-2.25, "-2.25"},    {1.2, "1.2"},        {999999999999999, "999999999999999"},
      {0.1 + 0.2, "0.3"},  {1e15, "1E15"},      {-0.0, "0"},         {123456.789, "123456.789"},
      {3.72e7, "37200000"}, {1e-20, "1E-20"},   {0.00012345, "0.00012345"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.expected) << c.value;
}

TEST(FormatEngineering, SuffixesExponentsAndRounding) {
  // clang-format off
  const struct { double value; int decimals; bool force; const char* expected; } cases[] = {
      {0.0035,   2, false, "3.50 m"},
      {4.4,      2, false, "4.40 "},
      {0.017241, 1, false, "17.2 m"},
      {17241.4,  1, false, "17.2 k"},
      {5.8e7,    3, true,  "5.800E7"},
      {580,      3, true,  "58.000E1"},
      {2.5,      4, true,  "2.5000E0"},
      {1e-20,    1, false, "10.0E-21"},
      {0,        2, false, "0.00 "},
      {1e10,     3, false, "10.000E9"},
      {1e9,      3, false, "1000.000 M"},
      {-0.0035,  2, false, "-3.50 m"},
      {0.125,    2, false, "125.00 m"},
      {2.345,    2, false, "2.35 "},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(FormatEngineering(c.value, c.decimals, c.force), c.expected) << c.value;
}

TEST(FormatEngineering, NonFiniteValuesReturn) {
  EXPECT_EQ(FormatEngineering(std::numeric_limits<double>::infinity(), 2, false), "INF");
  EXPECT_EQ(FormatEngineering(-std::numeric_limits<double>::infinity(), 2, true), "-INF");
  EXPECT_EQ(FormatEngineering(std::nan(""), 2, false), "NAN");
  EXPECT_EQ(FormatGeneral(std::numeric_limits<double>::infinity()), "INF");
}

}  // namespace
