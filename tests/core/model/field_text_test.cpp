// The field texts shared by the tables, the writers and the cross-section.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/FieldText.h"

namespace {

TEST(FieldText, ConductivityText) {
  struct Case {
    double sigma;
    const char* text;
  };
  const Case cases[] = {
      {5.8e7, "5.800E7"}, {0, "0.000E0"}, {-3.5e7, "-3.500E7"}, {9.99e18, "9.990E18"},
      {1e19, "INF"},      {1e20, "INF"},  {HUGE_VAL, "INF"},    {std::nan(""), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConductivityText(c.sigma), c.text) << c.sigma;
  // The number form shows the limit itself, for the page that lists it as a number.
  EXPECT_EQ(ConductivityNumberText(1e19), "1.000E19");
}

TEST(FieldText, SheetResistanceText) {
  struct Case {
    double sigma, thickness;
    const char* text;
  };
  const double denormal = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {5.8e7, 1, "17.2 mOhm/sq"},
      {1e5, 2, "5.0 Ohm/sq"},
      // No sheet resistance: a perfect conductor, or no (or a negative) thickness.
      {1e19, 1, "Lossless"},
      {5.8e7, 1e-9, "Lossless"},
      {5.8e7, 0, "Lossless"},
      {5.8e7, -2, "Lossless"},
      {-1, -2, "Lossless"},
      // A metal that does not conduct: zero or negative conductivity, or a
      // product that underflows or a quotient that overflows.
      {0, 1, "INF Ohm/sq"},
      {-5.8e7, 1, "INF Ohm/sq"},
      {-denormal, 1, "INF Ohm/sq"},
      {denormal, 1e-5, "INF Ohm/sq"},
      {1e-305, 1e-8, "INF Ohm/sq"},
      {std::nan(""), 1, "INF Ohm/sq"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SheetResistanceText(c.sigma, c.thickness), c.text) << c.sigma << " " << c.thickness;
}

TEST(FieldText, QuotingOfWords) {
  struct Case {
    const char *text, *bare;
  };
  const Case cases[] = {
      {"M1", "M1"},           {"", ""},           {"Metal 1", "\"Metal 1\""},
      {"a\tb", "\"a\tb\""},   {"\"x", "\"\"x\""},  // starts with a quote: quoted as well
      {"\"A B\"", "\"A B\""},                      // already enclosed in quotes
      {"a\"b", "a\"b"},                            // a quote inside a word is an ordinary character
  };
  for (const Case& c : cases) EXPECT_EQ(BareWord(c.text), c.bare) << c.text;
  EXPECT_EQ(QuotedText("Gold"), "\"Gold\"");
  EXPECT_EQ(QuotedText(""), "\"\"");
}

TEST(FieldText, GdsMappingParts) {
  struct Case {
    const char *mapping, *layer, *type;
  };
  const Case cases[] = {
      {"17", "17", "0"},
      {"17;5", "17", "5"},
      {"17;12345678901", "17", "1234567890"},
      {"17;5;6", "17", "5;6"},
      {";3", "", "3"},
      {"17;", "17", ""},
      {"", "", ""},
      // Ten characters, not ten bytes: a UTF-8 character is never cut.
      {"17;123456789\xC3\xA9x", "17", "123456789\xC3\xA9"},
      {"17;\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
       "17",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xC3\xA9;\xF0\x9F\x98\x80", "\xC3\xA9", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    const TGdsMapping parts = SplitGdsMapping(c.mapping);
    EXPECT_EQ(parts.layer, c.layer) << c.mapping;
    EXPECT_EQ(parts.dataType, c.type) << c.mapping;
  }
}

}  // namespace
