// The worked examples of every writer, exported through RunExport and compared
// byte for byte (CR LF line ends, Windows-1252) with the expected files.
#include <gtest/gtest.h>

#include "export/ExportTestUtil.h"
#include "formats/html/write_HTML.h"
#include "formats/registry/Export.h"

using namespace exporttest;

namespace {

struct GoldenCase {
  const char* stackup;  // .matl fixture
  int filterIndex;
  const char* written;   // name of the file the export writes for "chip"
  const char* expected;  // expected file
};

class GoldenExport : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenExport, WritesTheExpectedBytes) {
  const GoldenCase& c = GetParam();
  auto matl = StackupFromFixture(c.stackup);
  TempDir dir;
  TImportMemo memo;
  std::vector<std::string> notices;
  const std::string path = RunExport(c.filterIndex, *matl, Preferences(), dir.File("chip"), memo,
                                     [&](const std::string& n) { notices.push_back(n); });
  EXPECT_EQ(path, dir.File(c.written));
  EXPECT_EQ(FileBytes(path), FileBytes(DataPath(c.expected)));
  // The Import/Export text shows exactly what was saved.
  EXPECT_EQ(EncodeLines(memo.lines, TextEncoding::Ansi), FileBytes(path));
  EXPECT_TRUE(memo.set);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GoldenExport,
    ::testing::Values(GoldenCase{"air_alumina.matl", 1, "chip.son", "air_alumina.expected.son"},
                      GoldenCase{"air_alumina.matl", 2, "chip.son", "air_alumina.v12.expected.son"},
                      GoldenCase{"layer_maps.matl", 3, "chip.lay", "layer_maps.expected.lay"},
                      GoldenCase{"layer_maps.matl", 4, "chip.lyr", "layer_maps.expected.lyr"},
                      GoldenCase{"air_alumina.matl", 6, "chip.gym", "air_alumina.expected.gym"},
                      GoldenCase{"chip_asitic.matl", 7, "chip.tek", "chip_asitic.expected.tek"}),
    [](const auto& param) {
      std::string name = param.param.expected;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// The page names the file it is written to, so the worked example's path is
// given to the writer and the lines are encoded as the export saves them.
TEST(GoldenHTML, WorkedExamplePage) {
  auto matl = StackupFromFixture("air_alumina.matl");
  std::vector<std::string> lines;
  WriteHTML(*matl, lines, "C:\\work\\chip.html");
  EXPECT_EQ(lines.size(), 98u);
  EXPECT_EQ(EncodeLines(lines, TextEncoding::Ansi),
            FileBytes(DataPath("air_alumina.expected.html")));
}

TEST(GoldenHTML, ExportSavesThePageWithSingleByteMicroSigns) {
  auto matl = StackupFromFixture("air_alumina.matl");
  TempDir dir;
  TImportMemo memo;
  const std::string path = RunExport(5, *matl, Preferences(), dir.File("chip.txt"), memo, nullptr);
  ASSERT_EQ(path, dir.File("chip.html"));
  std::vector<std::string> lines;
  WriteHTML(*matl, lines, path);
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes, EncodeLines(lines, TextEncoding::Ansi));
  EXPECT_NE(bytes.find(" 3\xB5m \r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\xC2\xB5"), std::string::npos);
}

}  // namespace
