#include "model/Level.h"

#include <utility>

#include "model/Str_util.h"

TLevel::TLevel(std::string text) : text_(std::move(text)) {
  if (text_.empty()) return;
  if (text_ == "TOP") {
    kind_ = TLevelKind::Top;
  } else if (text_ == "GND") {
    kind_ = TLevelKind::Ground;
  } else if (const std::optional<std::int32_t> n = TryStrToInt(text_)) {
    kind_ = TLevelKind::Number;
    value_ = *n;
  } else {
    kind_ = TLevelKind::NotALevel;
  }
}

TLevel::TLevel(const char* text) : TLevel(std::string(text ? text : "")) {}

std::optional<int> TLevel::Resolve(int dielectricCount) const {
  switch (kind_) {
    case TLevelKind::Top:
      return -1;
    case TLevelKind::Ground:
      return dielectricCount;
    case TLevelKind::Number:
      return value_;
    case TLevelKind::None:
    case TLevelKind::NotALevel:
      break;
  }
  return std::nullopt;
}
