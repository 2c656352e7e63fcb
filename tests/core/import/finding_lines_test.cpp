// The ADS 2009, Sonnet, Assura and ADS 2011 readers give each finding the
// input line it belongs to and a severity, while the message stays the text
// the users know.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/ads2011/ImportSubst.h"
#include "formats/registry/OpenFile.h"
#include "formats/slm/ImportSLM.h"
#include "formats/son/ImportSon.h"

namespace {

// The first diagnostic whose text starts with prefix; null when none does.
const TReadDiagnostic* Finding(const TReadReport& report, const std::string& prefix) {
  const auto& all = report.diagnostics;
  const auto it = std::find_if(all.begin(), all.end(), [&](const TReadDiagnostic& d) {
    return d.text.compare(0, prefix.size(), prefix) == 0;
  });
  return it == all.end() ? nullptr : &*it;
}

struct LineCase {
  const char* file;  // below tests/data
  const char* text;  // the start of the finding
  TDiagnosticSeverity severity;
  int line;
  bool failed;
  const char* sideFile = "";  // the side file the line is in; "" for the input
};

// One finding per reader, opened as the editor and the command line open a
// file, with the input text kept (the editor) and without (the command line).
TEST(FindingLines, EachClassicReaderGivesTheLineOfItsFinding) {
  const LineCase cases[] = {
      // The metals made thin are named at the record of the first of them
      // (after a blank line, which counts).
      {"slm/shared_level_thin_metals.slm",
       "The following metals layers have been set to thin metal: top gate ",
       TDiagnosticSeverity::Warning, 5, false},
      // A bad type index inside the polygon records, which the scan passes
      // over without counting their lines.
      {"son/bad_polygon_type_index.son", "Cannot convert \"x\"", TDiagnosticSeverity::Error, 11,
       true},
      // The discarded layer's own record, though the file is read upwards
      // and the substrate line below it discards it.
      {"procfile/step1_removed/procfile", "Removed deposition step 1 material \"FOX\"",
       TDiagnosticSeverity::Warning, 3, false},
      {"procfile/step1_removed/procfile", "The process name ../elsewhere",
       TDiagnosticSeverity::Warning, 1, false},
      // The element of the layer that grows downwards into a layer too thin.
      {"subst/expand_down_no_room/expand_down_no_room.subst",
       "Metal \"Gold\" (GDSII layer 5) grows 3 µm downwards", TDiagnosticSeverity::Warning, 13,
       false},
      // A finding on a line of a side file names that file.
      {"procfile/side_findings/procfile", "Parameter \"rho\" for layer M2 is not supported",
       TDiagnosticSeverity::Warning, 2, false, "p2lvsfile"},
  };
  for (const LineCase& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.file) + (keep ? " kept" : " streamed"));
      const TOpenResult r = OpenStackupFile(ReaderData(c.file), Preferences(), keep);
      EXPECT_EQ(r.failed, c.failed);
      const TReadDiagnostic* d = Finding(r.report, c.text);
      ASSERT_NE(d, nullptr) << r.message;
      EXPECT_EQ(d->line, c.line);
      EXPECT_EQ(d->file, c.sideFile);
      EXPECT_EQ(d->severity, c.severity);
      EXPECT_EQ(r.report.Message(), r.message);
    }
  }
}

TEST(FindingLines, WholeFileFindingsHaveNoLine) {
  // The Assura report's closing words concern no line of the procfile.
  const TOpenResult r =
      OpenStackupFile(ReaderData("procfile/step1_removed/procfile"), Preferences());
  const TReadDiagnostic* missing = Finding(r.report, "Assura procfile was imported, but");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->line, 0);
  EXPECT_EQ(missing->severity, TDiagnosticSeverity::Warning);
  const TReadDiagnostic* note = Finding(r.report, "Substrate added below with DEFAULT values.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->line, 0);
  EXPECT_EQ(note->severity, TDiagnosticSeverity::Note);

  // A Sonnet project read through is a note on no line.
  const TOpenResult son = OpenStackupFile(ReaderData("son/worked_example.son"), Preferences());
  ASSERT_FALSE(son.report.diagnostics.empty());
  for (const TReadDiagnostic& d : son.report.diagnostics) {
    EXPECT_EQ(d.line, 0) << d.text;
    EXPECT_EQ(d.severity, TDiagnosticSeverity::Note) << d.text;
  }

  // A file that cannot be read fails as an error on no line.
  const TFormatReadResult slm =
      ReadSLMFile((ReaderTempDir() / "missing.slm").string(), TReadOptions());
  EXPECT_TRUE(slm.failed);
  ASSERT_EQ(slm.diagnostics.size(), 1u);
  EXPECT_EQ(slm.diagnostics[0].line, 0);
  EXPECT_EQ(slm.diagnostics[0].severity, TDiagnosticSeverity::Error);
}

// A Sonnet project with every kind of line break and two polygon blocks;
// %B, %V, %N and %M stand for the numbers each case puts in.
std::string SonProject(const std::string& boxLayers, const std::string& viaType,
                       const std::string& secondCount, const std::string& metalType) {
  std::string text =
      "LNG MIL\r\n"                                  // 1
      "BOX %B 160 160 32 32 20 0\n"                  // 2
      "      100 1 1 0 0 0 0 \"Air\"\r"              // 3
      "      25 9.8 1 0.0001 0 0 0 \"Alumina\"\r\n"  // 4
      "NUM 2\n"                                      // 5
      "0 4 0 N 1 1 1 100 100 0 0 0 Y\r"              // 6
      "1 1\r\n"                                      // 7
      "END\r"                                        // 8
      "VIA POLYGON\n"                                // 9
      "0 4 %V N 2 1 1 100 100 0 0 0 Y\r\n"           // 10
      "TOLEVEL GND RING COVERS\r"                    // 11
      "END\n"                                        // 12
      "END GEO\r\n"                                  // 13
      "NUM %N\r\n"                                   // 14
      "0 4 %M N 3 1 1 100 100 0 0 0 Y\n"             // 15
      "END\r\n"                                      // 16
      "END GEO\r\n";                                 // 17
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%B", boxLayers},
                                    {"%V", viaType},
                                    {"%N", secondCount},
                                    {"%M", metalType}})
    text.replace(text.find(mark), mark.size(), value);
  return text;
}

// The line of a bad number wherever it lies: before the polygon records
// (lines counted as read), inside them and in the main loop after them
// (counted from the first record when the finding is made), through the kept
// text and through buffers that cut every line break.
TEST(FindingLines, SonnetCountsEveryKindOfLineBreak) {
  struct Case {
    std::string project;
    const char* text;
    int line;
  } cases[] = {
      {SonProject("q", "1", "1", "1"), "Cannot convert \"q\"", 2},
      {SonProject("1", "x", "1", "1"), "Cannot convert \"x\"", 10},
      {SonProject("1", "1", "y", "1"), "Cannot convert \"y\"", 14},
      {SonProject("1", "1", "1", "z"), "Cannot convert \"z\"", 15},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.text) + " chunk " + std::to_string(chunk));
      Tmatl matl;
      TImportMemo memo;
      memo.keepLines = chunk == 0;  // 0: the kept text
      TReadReport report;
      std::string bytes = c.project;
      ImportSonBytes(bytes, matl, memo, report, chunk == 0 ? std::size_t{1} << 20 : chunk);
      EXPECT_TRUE(memo.failed);
      ASSERT_EQ(report.diagnostics.size(), 1u) << report.Message();
      EXPECT_EQ(report.diagnostics[0].text, c.text);
      EXPECT_EQ(report.diagnostics[0].line, c.line);
      EXPECT_EQ(report.diagnostics[0].severity, TDiagnosticSeverity::Error);
    }
  }
  // The same project with good numbers reads through.
  Tmatl matl;
  TImportMemo memo;
  std::string bytes = SonProject("1", "1", "1", "1");
  EXPECT_EQ(ImportSonBytes(bytes, matl, memo).rfind("Sonnet project was imported.", 0), 0u);
  EXPECT_FALSE(memo.failed);
}

// A substrate document or material database that is not well-formed is an
// error on the line where the parser stopped; in the database, that line is
// named as one of the database.
TEST(FindingLines, SubstrateParseErrorHasItsLine) {
  const std::string broken =
      "<?xml version=\"1.0\"?>\r\n<SubstrateModel>\r\n"
      "  <stack>\r\n    <material materialname=\"AIR\">\r\n"
      "  </stack>\r\n</SubstrateModel>\r\n";
  const std::string good = "<?xml version=\"1.0\"?>\r\n<SubstrateModel/>\r\n";
  const struct {
    std::string subst, matdb, file;
    int line;
  } cases[] = {
      {broken, "<Materials/>", "", 5},
      {good, "<Materials>\n<material>\n</Materials>\n", "materials.matdb", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto dir = ReaderTempDir();
    WriteBytes(dir / "materials.matdb", c.matdb);
    const std::string path = WriteBytes(dir / "broken.subst", c.subst);
    const TFormatReadResult r = ReadSubstFile(path, TReadOptions());
    EXPECT_TRUE(r.failed);
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_NE(r.diagnostics[0].text.find("is not well-formed XML"), std::string::npos);
    EXPECT_EQ(r.diagnostics[0].line, c.line);
    EXPECT_EQ(r.diagnostics[0].file, c.file);
    EXPECT_EQ(r.diagnostics[0].severity, TDiagnosticSeverity::Error);
  }
}

}  // namespace
