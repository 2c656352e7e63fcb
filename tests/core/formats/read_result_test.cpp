// The findings of a read: a report written as text becomes one finding per
// line and gives the same text back; the open formats label their findings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/common/ReadResult.h"

namespace {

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
