#include "model/Str_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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

TEST(FormatGeneral, AwkwardValues) {
  const double denormal = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.1 + 0.2, "0.3"},
      {-(0.1 + 0.2), "-0.3"},
      {1e15, "1E15"},
      {-1e15, "-1E15"},
      {9.99999999999999e14, "999999999999999"},
      // Rounded to 15 digits first: the exponent form of the rounded value.
      {999999999999999.5, "1E15"},
      {1e-4, "0.0001"},
      {-1e-4, "-0.0001"},
      {9.9999e-5, "9.9999E-5"},
      {-9.9999e-5, "-9.9999E-5"},
      {9.9999999999999991e-05, "0.0001"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-123456789012345678.0, "-1.23456789012346E17"},
      {123456789012345.67, "123456789012346"},
      // Halfway at the 16th digit: to even, as the exact value is.
      {100000000000000.5, "100000000000000"},
      {100000000000001.5, "100000000000002"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {9.999999999999995, "9.99999999999999"},
      {0.00012345678901234567, "0.000123456789012346"},
      // Subnormal and extreme values: 15 digits of the value, not of its
      // shortest text (5E-324).
      {denormal, "4.94065645841247E-324"},
      {-denormal, "-4.94065645841247E-324"},
      {2.2250738585072014e-308, "2.2250738585072E-308"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {1e100, "1E100"},
      {inf, "INF"},
      {-inf, "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.expected) << c.value;
}

// The general format built on printf's correctly rounded 15 digits, to compare
// FormatGeneral with over many values.
std::string GeneralByPrintf(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exp = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = x < 0 ? "-" : "";
  if (exp >= 15 || exp < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "E" + std::to_string(exp);
  }
  if (exp < 0) return out + "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  const size_t whole = static_cast<size_t>(exp) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

TEST(FormatGeneral, MatchesPrintfRoundingOnRandomValues) {
  std::mt19937_64 random(20261213);
  for (int i = 0; i < 200000; ++i) {
    double x;
    if (i % 2 == 0) {
      // Any bit pattern: every magnitude, subnormals included.
      const std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x) || x == 0) continue;
    } else {
      // Short decimals, as files hold them, around the fixed-notation limits.
      x = static_cast<double>(random() % 100000000) *
          std::pow(10.0, static_cast<int>(random() % 40) - 20);
      if (x == 0) continue;
    }
    ASSERT_EQ(FormatGeneral(x), GeneralByPrintf(x)) << std::hexfloat << x;
  }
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
