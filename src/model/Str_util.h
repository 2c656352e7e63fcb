// Word and number helpers shared by every reader and writer of the stack-up.
//
// Lines are split into words separated by blanks and tabs; a word that starts
// with a double quote runs to the next double quote and may hold blanks.
// Numbers are always written and read with "." as the decimal point, whatever
// the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised by the strict conversions. The message is: Cannot convert "text"
class ECannotConvert : public std::runtime_error {
 public:
  explicit ECannotConvert(std::string_view text);
};

// Upper case of a UTF-8 text (ASCII and Latin-1 letters).
std::string UpperText(std::string_view text);

// The n-th word (counted from 1) of text, or empty. With keepQuotes a quoted,
// non-empty word is returned enclosed in double quotes.
std::string GetToken(int n, std::string_view text, bool keepQuotes);

// Number of words, modulo 256.
std::uint8_t CountTokens(std::string_view text);

std::string GetTextToken(int n, std::string_view text);
double GetFloatToken(int n, std::string_view text);
std::int32_t GetIntToken(int n, std::string_view text);

// The words of one line, split once, with the same rules and results as
// GetTextToken, GetFloatToken and GetIntToken (word numbers count from 1).
// Readers that take many fields of a line use it to avoid rescanning.
class TWords {
 public:
  explicit TWords(std::string_view text);
  int Count() const { return static_cast<int>(words_.size()); }
  std::string Text(int n) const;
  double Float(int n) const;
  std::int32_t Int(int n) const;

 private:
  std::vector<std::string_view> words_;
};

// Strict conversions: empty text gives 0; "INF" in any case gives 1e20 (floats
// only); anything that is not a whole number in the standard notation raises
// ECannotConvert.
double StrToFloatStrict(std::string_view text);
std::int32_t StrToIntStrict(std::string_view text);
// The same readings without an exception: empty when the text is not a number.
std::optional<double> TryStrToFloat(std::string_view text);
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value written after "name =" in a line of name = value pairs, or empty.
std::string GetValueOfName(std::string_view text, std::string_view name);

std::string RemoveDigits(std::string_view text);
std::string BlanksToUnderscores(std::string_view text);

// Engineering notation: suffixes f p n u m k M, or an "E" exponent.
// Non-finite values give "INF", "-INF" or "NAN".
std::string FormatEngineering(double x, int decimals, bool forceExponent);

// The general format: at most 15 significant digits, no trailing zeros, fixed
// notation for 0 and 1E-4 <= |x| < 1E15, otherwise mantissa, "E", exponent.
std::string FormatGeneral(double x);

// Decimal text of an integer.
std::string IntToStr(long long value);

// Conductivity at or above this value is a perfect conductor.
inline constexpr double kInfiniteSigmaLimit = 1e19;
// The value stored for a perfect conductor.
inline constexpr double kInfiniteSigma = 1e20;
