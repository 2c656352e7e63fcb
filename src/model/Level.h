// A level reference of a metal or via end: "TOP", "GND", an interface number
// or empty (not placed). The text is kept exactly as it was read or set, so a
// file is written back byte for byte ("3" stays "3", an unknown word stays as
// it is); what it names is parsed once, when the text is set.
//
// With N dielectrics, level k (0 <= k <= N-1) is the interface at the bottom of
// dielectric k, "TOP" (-1) the top face of dielectric 0 and "GND" reads as N.
// A number reads as itself whether or not the stack-up has such an interface;
// range checks belong to the callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TLevelKind : std::uint8_t {
  None,       // empty: not placed
  Top,        // "TOP"
  Ground,     // "GND"
  Number,     // a whole number (as the tolerant integer reader takes it)
  NotALevel,  // any other text ("gnd", "1.5", "x")
};

class TLevel {
 public:
  TLevel() = default;
  // Implicit, so a level is set from a text as a text field was.
  TLevel(std::string text);
  TLevel(const char* text);
  explicit TLevel(std::string_view text) : TLevel(std::string(text)) {}

  const std::string& Text() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear() { *this = TLevel(); }

  TLevelKind Kind() const { return kind_; }
  // The number a Number level holds; 0 for every other kind.
  int Value() const { return value_; }

  // The interface number in a stack-up of dielectricCount layers: "GND" gives
  // dielectricCount, "TOP" -1, a number its value; nothing for an empty level
  // or a text that names no level.
  std::optional<int> Resolve(int dielectricCount) const;

  // Levels compare by their text, exactly.
  bool operator==(const TLevel& other) const { return text_ == other.text_; }
  bool operator==(const std::string& text) const { return text_ == text; }
  bool operator==(std::string_view text) const { return text_ == text; }
  bool operator==(const char* text) const { return text_ == text; }

 private:
  std::string text_;
  TLevelKind kind_ = TLevelKind::None;
  int value_ = 0;
};
