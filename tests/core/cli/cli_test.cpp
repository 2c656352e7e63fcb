// plystack-cli in-process: output, error text and exit status.
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "model/TextFile.h"

namespace {

namespace fs = std::filesystem;
using namespace clitest;

fs::path TempDir() {
  const fs::path dir =
      fs::temp_directory_path() /
      ("plystack_cli_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(CliShow, PrintsTheMaterialFileTextLineForLine) {
  const CliResult r = Cli({"show", Data("matl/example.matl")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string expected = FileBytes(Data("matl/example.matl"));
  std::string lf;
  for (char c : expected)
    if (c != '\r') lf += c;
  EXPECT_EQ(r.out, lf);
}

TEST(CliShow, JsonCarriesFieldsAndPositions) {
  const CliResult r = Cli({"show", "--json", Data("matl/example.matl")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["message"], "");
  ASSERT_EQ(j["dielectrics"].size(), 3u);
  const double z[3][2] = {{205, 1205}, {200, 205}, {0, 200}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(j["dielectrics"][i]["zmin"], z[i][0]);
    EXPECT_EQ(j["dielectrics"][i]["zmax"], z[i][1]);
    // fixed display mode: every band is one unit high
    EXPECT_EQ(j["dielectrics"][i]["display_zmax"].template get<double>() -
                  j["dielectrics"][i]["display_zmin"].get<double>(),
              1.0);
  }
  EXPECT_EQ(j["dielectrics"][1]["MetalsOnLevel"], nlohmann::json::array({"Alu"}));
  EXPECT_EQ(j["metals"][0]["zmin"], 200);
  EXPECT_DOUBLE_EQ(j["metals"][0]["zmax"].get<double>(), 201.2);
  EXPECT_EQ(j["metals"][0]["GDSLayer"], "31");
  EXPECT_EQ(j["metals"][0]["son_index"], -1);
  EXPECT_EQ(j["vias"][0]["SonToLevel"], "GND");
  EXPECT_EQ(j["vias"][0]["zmax"], 200);
  EXPECT_EQ(j["vias"][0]["zmin"], 0);
  EXPECT_EQ(j["vias"][1]["sigma"], 1e20);
}

TEST(CliConvert, WritesTheMaterialFileBackByteForByteWithItsExtension) {
  const fs::path dir = TempDir();
  const CliResult r =
      Cli({"convert", Data("matl/example.matl"), (dir / "copy.txt").string(), "--to", "matl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "copy.txt"));
  EXPECT_EQ(FileBytes((dir / "copy.matl").string()), FileBytes(Data("matl/example.matl")));
  // The kind also follows OUT's extension.
  EXPECT_EQ(Cli({"convert", Data("matl/example.matl"), (dir / "b.matl").string()}).status, 0);
  EXPECT_TRUE(fs::exists(dir / "b.matl"));
  fs::remove_all(dir);
}

TEST(CliConvert, KeepsTheByteOrderMarkEncodingOfTheInput) {
  const fs::path dir = TempDir();
  const std::string in = (dir / "bom.matl").string();
  WriteTextFile(in, {"DIEL 1 2 1 0 0 0 \"\xC3\xA4\""}, TextEncoding::Utf16LE);
  ASSERT_EQ(Cli({"convert", in, (dir / "out.matl").string()}).status, 0);
  EXPECT_EQ(FileBytes((dir / "out.matl").string()), FileBytes(in));
  fs::remove_all(dir);
}

TEST(CliErrors, ExitStatusAndMessages) {
  // clang-format off
  const struct { std::vector<std::string> args; int status; const char* errPart; } cases[] = {
      {{"show", "/no/such/file.matl"},               1, "File not found"},
      {{"show", "/tmp"},                             1, "not a file"},
      {{},                                           2, "plystack-cli"},
      {{"frobnicate"},                               2, "plystack-cli"},
      {{"show"},                                     2, "FILE"},
      {{"show", "--bogus", "x.matl"},                2, "bogus"},
      {{"convert", "x.matl", "y.zzz"},               2, "--to"},
      {{"convert", "--to", "docx", "x.matl", "y.z"},  2, "docx"},
      {{"show", "--assura-substrate", "1,2", "x.matl"}, 2, "THICK"},
      {{"show", "--assura-via-sigma", "1,5", "x.matl"}, 2, "Cannot convert \"1,5\""},
  };
  // clang-format on
  for (const auto& c : cases) {
    const CliResult r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
}

TEST(CliErrors, UnwritableOutputExitsOne) {
  const CliResult r = Cli({"convert", Data("matl/example.matl"), "/no/such/folder/out.matl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out.matl"), std::string::npos) << r.err;
}

TEST(CliHelp, HelpAndVersionExitZero) {
  const CliResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("convert"), std::string::npos);
  const CliResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("plystack-cli ", 0), 0u);
}

}  // namespace
