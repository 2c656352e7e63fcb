// Helpers of the open-format tests: fixtures, comparisons to a relative
// tolerance and a look-up of metals and vias by layer name.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/common/ReadResult.h"
#include "model/TextFile.h"
#include "model/matl.h"

inline std::string FormatsData(const std::string& rel) {
  return std::string(PLYSTACK_TEST_DATA) + "/formats/" + rel;
}

inline std::string FormatsText(const std::string& rel) {
  std::string text, error;
  TextEncoding encoding;
  EXPECT_TRUE(ReadTextFile(FormatsData(rel), text, encoding, error)) << error;
  return text;
}

inline bool Near(double a, double b, double rel = 1e-9) {
  return std::abs(a - b) <= rel * std::max({1.0, std::abs(a), std::abs(b)});
}

inline bool NearRel(double a, double b) { return Near(a, b); }
#define EXPECT_NEAR_REL(a, b) EXPECT_PRED2(NearRel, a, b)

inline bool HasDiagnostic(const TFormatReadResult& r, TDiagnosticSeverity severity,
                          const std::string& part, int line = -1) {
  for (const auto& d : r.diagnostics)
    if (d.severity == severity && d.text.find(part) != std::string::npos &&
        (line < 0 || d.line == line))
      return true;
  return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}
