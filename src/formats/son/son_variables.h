// The variables of a Sonnet project (VALVAR lines) and the evaluation of the
// texts that name them: a number field of a metal type or a box layer may
// hold a variable's name, or an expression of names and numbers, instead of
// a number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TSonVariable {
  // The quantity keyword as written ("LNG" for a length in the project's
  // length unit, "FREQ", "RES", ... or a word for a plain number).
  std::string unit;
  // A number, or an expression of numbers and other variables.
  std::string value;
};

using TSonVariables = std::unordered_map<std::string, TSonVariable>;

// "VALVAR name unit value" with an optional "=" before the value and an
// optional quoted description after it. Empty when the line has no name or
// no value.
std::optional<std::pair<std::string, TSonVariable>> ParseSonVariable(std::string_view line);

// The quantity a unit keyword names, compared without regard to case.
enum class TSonQuantity { Length, Other, Plain };
TSonQuantity SonQuantityOfUnit(std::string_view unit);

// The value of text: numbers, names of variables, + - * / ^, unary signs and
// parentheses. A variable's own value is evaluated the same way (a variable
// that refers back to itself cannot be evaluated). Empty, with the reason in
// error, when the text cannot be evaluated or the result is not finite.
// used receives the variables the text names directly.
std::optional<double> EvaluateSonText(std::string_view text, const TSonVariables& variables,
                                      std::string& error,
                                      std::vector<const TSonVariable*>* used = nullptr,
                                      std::vector<std::string>* usedNames = nullptr);
