// plystack-cli convert into the foreign formats: kinds, extensions, box
// options, refusals, failing writers and notices.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "export/ExportTestUtil.h"
#include "formats/asitic/write_Asitic.h"
#include "formats/empire/write_Empire.h"
#include "formats/html/write_HTML.h"

using namespace exporttest;

namespace {

struct ConvertRun {
  int status;
  std::string out, err;
};

ConvertRun Convert(std::vector<std::string> args) {
  args.insert(args.begin(), {"plystack-cli", "convert"});
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

struct KindCase {
  const char* to;        // --to, or empty to take the kind from OUT
  const char* stackup;   // fixture
  const char* out;       // OUT
  const char* written;   // the file written
  const char* expected;  // its expected bytes
};

class CliExportKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(CliExportKind, WritesTheExpectedFile) {
  const KindCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {DataPath(c.stackup), dir.File(c.out)};
  if (*c.to) args.insert(args.end(), {"--to", c.to});
  const ConvertRun r = Convert(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{c.written});
  EXPECT_EQ(FileBytes(dir.File(c.written)), FileBytes(DataPath(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliExportKind,
    ::testing::Values(
        KindCase{"son13", "air_alumina.matl", "chip.txt", "chip.son", "air_alumina.expected.son"},
        KindCase{"son12", "air_alumina.matl", "chip.son", "chip.son",
                 "air_alumina.v12.expected.son"},
        KindCase{"lay", "layer_maps.matl", "chip", "chip.lay", "layer_maps.expected.lay"},
        KindCase{"lyr", "layer_maps.matl", "chip.lay", "chip.lyr", "layer_maps.expected.lyr"},
        KindCase{"gym", "air_alumina.matl", "chip.x.y", "chip.x.gym", "air_alumina.expected.gym"},
        KindCase{"tek", "chip_asitic.matl", "chip", "chip.tek", "chip_asitic.expected.tek"},
        // Without --to the kind follows OUT's extension; ".son" is 13.52.
        KindCase{"", "air_alumina.matl", "chip.son", "chip.son", "air_alumina.expected.son"},
        KindCase{"", "layer_maps.matl", "chip.lyr", "chip.lyr", "layer_maps.expected.lyr"},
        KindCase{"", "chip_asitic.matl", "chip.tek", "chip.tek", "chip_asitic.expected.tek"}),
    [](const auto& param) {
      return std::string(*param.param.to ? param.param.to : "ext") + "_" +
             std::to_string(param.index);
    });

TEST(CliExport, HtmlPageNamesTheWrittenFile) {
  TempDir dir;
  const ConvertRun r =
      Convert({DataPath("air_alumina.matl"), dir.File("chip.htm"), "--to", "html"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto matl = StackupFromFixture("air_alumina.matl");
  std::vector<std::string> lines;
  WriteHTML(*matl, lines, dir.File("chip.html"));
  EXPECT_EQ(FileBytes(dir.File("chip.html")), EncodeLines(lines, TextEncoding::Ansi));
  EXPECT_FALSE(std::filesystem::exists(dir.File("chip.htm")));
}

TEST(CliExport, BoxOptionsArePassedAsTexts) {
  struct Case {
    std::vector<std::string> options;
    const char* to;
    int status;
    const char* inFile;  // a line the written file holds, or the error text
  };
  const Case cases[] = {
      {{"--cell-size", "0.5", "--cells", "300"}, "son13", 0, "BOX 1 150 150 600 600 20 0\r\n"},
      {{"--cell-size", "0.5,2", "--cells", "300,10"}, "son13", 0, "BOX 1 150 20 600 20 20 0\r\n"},
      {{"--cells", "abc"}, "son13", 0, "BOX 1 256 256 512 512 20 0\r\n"},
      {{"--cell-size", "0.5", "--cells", "300"}, "gym", 0, " points\t[0,150,0,150,25,125]\r\n"},
      {{"--cells", "300,64"}, "tek", 0, "  ffty = 64; y-fft size\r\n"},
      {{"--cells", "abc"}, "gym", 1, "plystack-cli: Cannot convert \"abc\"\n"},
      {{"--cell-size", "1,x"}, "tek", 1, "plystack-cli: Cannot convert \"x\"\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {DataPath("air_alumina.matl"), dir.File("chip"), "--to", c.to};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ConvertRun r = Convert(args);
    EXPECT_EQ(r.status, c.status) << c.to << " " << r.err;
    if (c.status == 0) {
      ASSERT_EQ(dir.Names().size(), 1u);
      EXPECT_NE(FileBytes(dir.File(dir.Names()[0])).find(c.inFile), std::string::npos) << c.inFile;
    } else {
      // A failing writer writes no file; its message ends the error output.
      EXPECT_TRUE(dir.Names().empty());
      ASSERT_GE(r.err.size(), std::string(c.inFile).size());
      EXPECT_EQ(r.err.substr(r.err.size() - std::string(c.inFile).size()), c.inFile);
    }
  }
}

TEST(CliExport, RefusalsExitOneAndWriteNothing) {
  struct Case {
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"lay",
       "plystack-cli: No GDSII layer numbers are defined. Please add them before exporting a "
       "GDSII mapping file!\n"},
      {"lyr",
       "plystack-cli: No DXF layer names are defined. Please add them before exporting a DXF "
       "mapping file!\n"}};
  for (const Case& c : cases) {
    TempDir dir;
    const ConvertRun r = Convert({DataPath("chip_asitic.matl"), dir.File("map"), "--to", c.to});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(CliExport, NoticesGoToStandardError) {
  TempDir dir;
  const ConvertRun gym = Convert({DataPath("air_alumina.matl"), dir.File("a.gym")});
  EXPECT_EQ(gym.status, 0);
  EXPECT_EQ(gym.out, "");
  // What the export loses comes first, then the writer's notice.
  const std::string gymNotice = EmpireExportNotice() + "\n";
  ASSERT_GE(gym.err.size(), gymNotice.size());
  EXPECT_EQ(gym.err.substr(gym.err.size() - gymNotice.size()), gymNotice);
  EXPECT_NE(gym.err.find(": warning: Empire XCcell gets only the permittivity and conductivity of "
                         "dielectric \"Alumina\""),
            std::string::npos);

  // The ASITIC notice names the vias it could not write as such.
  const ConvertRun tek = Convert({DataPath("air_alumina.matl"), dir.File("a.tek")});
  EXPECT_EQ(tek.status, 0);
  auto matl = StackupFromFixture("air_alumina.matl");
  const std::string tekNotice = AsiticExportNotice(*matl) + "\n";
  ASSERT_GE(tek.err.size(), tekNotice.size());
  EXPECT_EQ(tek.err.substr(tek.err.size() - tekNotice.size()), tekNotice);
  EXPECT_NE(tek.err.find("Via ViaCu (0 to GND) is not written: there is no metal on level GND."),
            std::string::npos);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.gym", "a.tek"}));
}

}  // namespace
