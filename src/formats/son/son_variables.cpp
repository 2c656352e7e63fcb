#include "formats/son/son_variables.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "model/Str_util.h"

std::optional<std::pair<std::string, TSonVariable>> ParseSonVariable(std::string_view line) {
  std::string name = GetTextToken(2, line);
  TSonVariable variable;
  variable.unit = GetTextToken(3, line);
  int at = 4;
  if (GetToken(at, line, true) == "=") ++at;
  variable.value = GetTextToken(at, line);
  if (name.empty() || variable.value.empty()) return std::nullopt;
  return std::make_pair(std::move(name), std::move(variable));
}

TSonQuantity SonQuantityOfUnit(std::string_view unit) {
  const std::string u = UpperText(unit);
  if (u == "LNG") return TSonQuantity::Length;
  for (const char* other : {"FREQ", "IND", "CAP", "RES", "CON", "ANG", "TIME"})
    if (u == other) return TSonQuantity::Other;
  return TSonQuantity::Plain;
}

namespace {

constexpr int kMaxDepth = 64;

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A recursive-descent reading of one expression.
class TEvaluator {
 public:
  TEvaluator(std::string_view text, const TSonVariables& variables,
             std::vector<std::string>& active, int depth)
      : text_(text), variables_(variables), active_(active), depth_(depth) {}

  std::optional<double> Run(std::string& error, std::vector<const TSonVariable*>* used,
                            std::vector<std::string>* usedNames) {
    used_ = used;
    usedNames_ = usedNames;
    // A text that is a variable's name as a whole (whatever characters the
    // name has) is that variable.
    const std::string whole = Trimmed();
    if (variables_.count(whole)) {
      const auto value = Variable(whole);
      if (!value) error = error_;
      return value;
    }
    const auto value = Sum();
    Skip();
    if (value && pos_ < text_.size() && error_.empty())
      error_ = "unexpected \"" + std::string(text_.substr(pos_)) + "\"";
    if (!value || !error_.empty()) {
      error = error_.empty() ? "not a number or an expression" : error_;
      return std::nullopt;
    }
    if (!std::isfinite(*value)) {
      error = "its value is not a finite number";
      return std::nullopt;
    }
    return value;
  }

 private:
  std::string Trimmed() const {
    size_t b = 0, e = text_.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text_[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text_[e - 1]))) --e;
    return std::string(text_.substr(b, e - b));
  }

  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Take(char c) {
    Skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::optional<double> Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return std::nullopt;
  }

  std::optional<double> Sum() {
    auto left = Product();
    while (left) {
      if (Take('+')) {
        const auto right = Product();
        if (!right) return right;
        *left += *right;
      } else if (Take('-')) {
        const auto right = Product();
        if (!right) return right;
        *left -= *right;
      } else {
        break;
      }
    }
    return left;
  }

  std::optional<double> Product() {
    auto left = Unary();
    while (left) {
      if (Take('*')) {
        const auto right = Unary();
        if (!right) return right;
        *left *= *right;
      } else if (Take('/')) {
        const auto right = Unary();
        if (!right) return right;
        if (*right == 0) return Fail("it divides by zero");
        *left /= *right;
      } else {
        break;
      }
    }
    return left;
  }

  std::optional<double> Unary() {
    if (Take('-')) {
      const auto v = Unary();
      if (!v) return v;
      return -*v;
    }
    if (Take('+')) return Unary();
    return Power();
  }

  std::optional<double> Power() {
    const auto base = Primary();
    if (!base) return base;
    if (!Take('^')) return base;
    const auto exponent = Unary();  // right-associative: 2^3^2 is 2^9
    if (!exponent) return exponent;
    return std::pow(*base, *exponent);
  }

  std::optional<double> Primary() {
    Skip();
    if (pos_ >= text_.size()) return Fail("it ends too early");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      const auto v = Sum();
      if (!v) return v;
      if (!Take(')')) return Fail("a \")\" is missing");
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
    if (IsNameStart(c)) {
      const size_t start = pos_;
      while (pos_ < text_.size() && IsNamePart(text_[pos_])) ++pos_;
      const std::string name(text_.substr(start, pos_ - start));
      Skip();
      if (pos_ < text_.size() && text_[pos_] == '(')
        return Fail("it calls the function \"" + name + "\", which is not evaluated here");
      if (UpperText(name) == "INF") return kInfiniteSigma;
      return Variable(name);
    }
    return Fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
  }

  std::optional<double> Number() {
    const size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
      ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
        while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) ++p;
        pos_ = p;
      }
    }
    const std::string_view word = text_.substr(start, pos_ - start);
    const auto value = TryStrToFloat(word);
    if (!value) return Fail("\"" + std::string(word) + "\" is not a number");
    return value;
  }

  std::optional<double> Variable(const std::string& name) {
    const auto it = variables_.find(name);
    if (it == variables_.end()) return Fail("\"" + name + "\" names no variable of the project");
    if (used_ && depth_ == 0) used_->push_back(&it->second);
    if (usedNames_ && depth_ == 0) usedNames_->push_back(name);
    for (const auto& a : active_)
      if (a == name) return Fail("the variable \"" + name + "\" refers to itself");
    if (depth_ >= kMaxDepth) return Fail("its variables refer to each other too deeply");
    active_.push_back(name);
    std::string error;
    TEvaluator inner(it->second.value, variables_, active_, depth_ + 1);
    const auto value = inner.Run(error, nullptr, nullptr);
    active_.pop_back();
    if (!value) {
      // The reason names the variable whose value fails, once.
      if (error.rfind("the variable \"", 0) == 0) return Fail(error);
      return Fail("the variable \"" + name + "\" = \"" + it->second.value + "\": " + error);
    }
    return value;
  }

  std::string_view text_;
  const TSonVariables& variables_;
  std::vector<std::string>& active_;
  int depth_;
  size_t pos_ = 0;
  std::string error_;
  std::vector<const TSonVariable*>* used_ = nullptr;
  std::vector<std::string>* usedNames_ = nullptr;
};

}  // namespace

std::optional<double> EvaluateSonText(std::string_view text, const TSonVariables& variables,
                                      std::string& error, std::vector<const TSonVariable*>* used,
                                      std::vector<std::string>* usedNames) {
  std::vector<std::string> active;
  TEvaluator evaluator(text, variables, active, 0);
  return evaluator.Run(error, used, usedNames);
}
