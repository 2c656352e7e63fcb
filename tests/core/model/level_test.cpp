#include "model/Level.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "model/matl.h"

namespace {

using K = TLevelKind;

// What a level text names, and the interface it gives in a stack-up of
// three dielectrics. The text is kept exactly in every case.
struct TLevelCase {
  const char* text;
  TLevelKind kind;
  int value;
  std::optional<int> inThree;
};

// clang-format off
const TLevelCase kCases[] = {
    {"",            K::None,      0,           std::nullopt},
    {"TOP",         K::Top,       0,           -1},
    {"GND",         K::Ground,    0,           3},
    {"0",           K::Number,    0,           0},
    {"7",           K::Number,    7,           7},           // beyond the stack-up: still a number
    {"-1",          K::Number,    -1,          -1},          // the top face, by number
    {"-2",          K::Number,    -2,          -2},          // a number, not "no level"
    {"03",          K::Number,    3,           3},
    {" 3",          K::Number,    3,           3},           // leading blanks are read over
    {"+3",          K::Number,    3,           3},
    {"2147483647",  K::Number,    2147483647,  2147483647},
    {"-2147483648", K::Number,    -2147483647 - 1, -2147483647 - 1},
    {"2147483648",  K::NotALevel, 0,           std::nullopt}, // too large for a level number
    {"99999999999", K::NotALevel, 0,           std::nullopt},
    {"x",           K::NotALevel, 0,           std::nullopt},
    {"3x",          K::NotALevel, 0,           std::nullopt},
    {"3 ",          K::NotALevel, 0,           std::nullopt},
    {"1.5",         K::NotALevel, 0,           std::nullopt},
    {"gnd",         K::NotALevel, 0,           std::nullopt}, // level names are upper case
    {"Top",         K::NotALevel, 0,           std::nullopt},
    {"-",           K::NotALevel, 0,           std::nullopt},
};
// clang-format on

TEST(Level, ParsesEachTextOnceAndKeepsItExactly) {
  for (const TLevelCase& c : kCases) {
    const TLevel level = c.text;
    EXPECT_EQ(level.Text(), c.text);
    EXPECT_EQ(level.empty(), std::string(c.text).empty()) << c.text;
    EXPECT_EQ(level.Kind(), c.kind) << c.text;
    EXPECT_EQ(level.Value(), c.value) << c.text;
    EXPECT_EQ(level.Resolve(3), c.inThree) << c.text;
  }
}

TEST(Level, GroundResolvesToTheDielectricCount) {
  // clang-format off
  const struct { const char* text; int count; std::optional<int> number; } cases[] = {
      {"GND", 0, 0},  {"GND", 1, 1},  {"GND", 254, 254},
      {"TOP", 0, -1}, {"TOP", 254, -1},
      {"5",   0, 5},  {"5",   254, 5},
      {"",    5, std::nullopt}, {"x", 5, std::nullopt},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(TLevel(c.text).Resolve(c.count), c.number) << c.text << " in " << c.count;
}

TEST(Level, StackupResolvesWithItsOwnLayerCount) {
  Tmatl m;
  EXPECT_EQ(m.LevelNumber("GND"), 0);
  for (int i = 0; i < 4; ++i) m.DielectricList.push_back(TDielectric::CreateFromScratch());
  EXPECT_EQ(m.LevelNumber("GND"), 4);
  EXPECT_EQ(m.LevelNumber("TOP"), -1);
  EXPECT_EQ(m.LevelNumber("2"), 2);
  EXPECT_EQ(m.LevelNumber("bottom"), std::nullopt);
  EXPECT_EQ(m.LevelNumber(""), std::nullopt);
  // The number N-1 is written "GND", and reads back as N: the same face.
  EXPECT_EQ(m.LayerNumberToString(3), "GND");
  EXPECT_EQ(m.LayerNumberToString(-1), "TOP");
  EXPECT_EQ(m.LayerNumberToString(2), "2");
}

TEST(Level, SettingATextParsesItAgain) {
  TLevel level = "3";
  level = "GND";
  EXPECT_EQ(level.Kind(), K::Ground);
  EXPECT_EQ(level.Value(), 0);
  level = std::string("x");
  EXPECT_EQ(level.Kind(), K::NotALevel);
  EXPECT_EQ(level.Resolve(3), std::nullopt);
  level = TLevel(std::string_view("12"));
  EXPECT_EQ(level.Resolve(3), 12);
  level.clear();
  EXPECT_TRUE(level.empty());
  EXPECT_EQ(level.Kind(), K::None);
  EXPECT_EQ(level.Value(), 0);
  EXPECT_EQ(level.Resolve(3), std::nullopt);

  // Copies carry the parsed form with the text.
  TMetal metal;
  metal.SonLevel = "4";
  const TMetal copy = metal;
  EXPECT_EQ(copy.SonLevel.Resolve(9), 4);
}

TEST(Level, ComparesByTextExactly) {
  const TLevel three = "3";
  EXPECT_TRUE(three == "3");
  EXPECT_TRUE("3" == three);
  EXPECT_TRUE(three == std::string("3"));
  EXPECT_TRUE(three == std::string_view("3"));
  EXPECT_FALSE(three == "03");  // the same interface, but another text
  EXPECT_FALSE(three == " 3");
  EXPECT_TRUE(three != TLevel("03"));
  EXPECT_TRUE(TLevel("GND") == TLevel("GND"));
  EXPECT_TRUE(TLevel() == "");
  // Objects compare their levels by text, so a changed spelling is a change.
  TVia a, b;
  a.SonLevel = "1";
  b.SonLevel = "01";
  EXPECT_FALSE(a == b);
  b.SonLevel = "1";
  EXPECT_TRUE(a == b);
}

}  // namespace
