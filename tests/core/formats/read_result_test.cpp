// The findings of a read: a report written as text becomes one finding per
// line and gives the same text back; the open formats label their findings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/common/InputText.h"
#include "formats/common/ReadResult.h"

namespace {

TEST(InputText, BinaryDataIsToldFromText) {
  std::string noise;  // bytes of a cipher: every value but NUL, in a scrambled order
  for (int i = 0; i < 2000; ++i) noise += static_cast<char>(1 + (i * 167 + i / 255) % 255);
  std::string cyrillic;  // Windows-1251 text: high bytes, no control characters
  for (int i = 0; i < 40; ++i) cyrillic += "\xD1\xEB\xEE\xE9 ";
  std::string lateNul(100000, 'x');
  lateNul[90000] = '\0';
  // clang-format off
  const struct { const char* name; std::string bytes; bool binary; } cases[] = {
      {"empty",                  "",                                             false},
      {"plain text",             "DIEL 1 1 1 0 0 0 \"Air\"\r\n\tx\f\x1A",           false},
      {"UTF-8",                  "\xC2\xB5m \xE2\x82\xAC",                           false},
      {"Windows-1252",           "\xB5m caf\xE9 \x80 na\xEFve",                     false},
      {"Windows-1251",           cyrillic,                                       false},
      {"UTF-16 LE, mark",        std::string("\xFF\xFEO\0K\0\r\0\n\0", 10),        false},
      {"UTF-16 BE, no mark",     std::string("\0O\0K\0 \0t\0e\0x\0t", 14),          false},
      {"UTF-16 holding NUL",     std::string("\xFF\xFEO\0\0\0K\0", 8),             true},
      {"picture",                std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), true},
      {"NUL past the sample",    lateNul,                                        true},
      {"noise without NUL",      noise,                                          true},
      {"short noise",            "\x91\xB5\x92\xF0\xED=\n\xB0k\xA2:\x19\x04\x1D""4k", true},
      {"control characters",     "DIEL\x01\x02\x03 1 1",                          true},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(HoldsBinaryData(c.bytes), c.binary) << c.name;
}

TEST(ReadReport, TextReportsSplitIntoLinesAndReadBackByteForByte) {
  // clang-format off
  const struct { const char* report; std::vector<std::string> texts; } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      // lone CRs, blank lines and a leading break
      {"\r\nA\r\n\r\nTO DO:\r\n - x\r\n\rB\rC\r", {"A", "TO DO:", " - x", "B", "C"}},
      {"a\nb", {"a", "b"}},
      {"\r\n\r\n", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    TReadReport r;
    r.AddReport(c.report, TDiagnosticSeverity::Warning);
    std::vector<std::string> texts;
    for (const auto& d : r.diagnostics) {
      texts.push_back(d.text);
      EXPECT_EQ(d.severity, TDiagnosticSeverity::Warning);
      EXPECT_EQ(d.line, 0);
    }
    EXPECT_EQ(texts, c.texts) << c.report;
    EXPECT_EQ(r.Message(), c.report);
  }
}

TEST(ReadReport, TwoReportsJoinWhereTheFirstEnds) {
  TReadReport r;
  r.AddReport("a\r\n", TDiagnosticSeverity::Warning);
  r.AddReport("\rb", TDiagnosticSeverity::Error);
  EXPECT_EQ(r.Message(), "a\r\n\rb");
  ASSERT_EQ(r.diagnostics.size(), 2u);
  EXPECT_EQ(r.diagnostics[1].severity, TDiagnosticSeverity::Error);
}

TEST(ReadReport, ReportAddedInPiecesReadsAsTheWholeText) {
  // A reader adds its report a finding at a time: cut anywhere (inside a
  // word, between CR and LF, before a blank line), the pieces give the text.
  const std::string text = "\r\nA b\r\n\r\nTO DO:\r\n - x\r\n\rB\rC\r";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    TReadReport r;
    r.AddReport(text.substr(0, cut), TDiagnosticSeverity::Warning, 4);
    r.AddReport(text.substr(cut), TDiagnosticSeverity::Note);
    EXPECT_EQ(r.Message(), text) << cut;
    for (const auto& d : r.diagnostics) {
      EXPECT_EQ(d.text.find_first_of("\r\n"), std::string::npos) << cut;
      EXPECT_EQ(d.line, d.severity == TDiagnosticSeverity::Warning ? 4 : 0) << cut;
    }
  }
}

TEST(ReadReport, LabelledFindingsShowSeverityAndLine) {
  TFormatReadResult r;
  r.labelled = true;
  r.Add(TDiagnosticSeverity::Note, 0, "whole file");
  r.Add(TDiagnosticSeverity::Warning, 12, "a layer");
  r.Fail(30, "broken");
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.Message(), "whole file\r\nline 12: a layer\r\nError: line 30: broken");
  EXPECT_EQ(r.Shown(r.diagnostics[2]), "Error: line 30: broken");
  EXPECT_EQ(r.diagnostics[2].text, "broken");
}

}  // namespace
