// plystack-cli on the foreign readers: ADS 2009 substrates, Sonnet projects
// and Assura process files through show, show --json and convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestUtil.h"
#include "cli/Cli.h"
#include "model/TextFile.h"

namespace {

namespace fs = std::filesystem;
using namespace clitest;

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

fs::path Folder() {
  const fs::path dir =
      fs::temp_directory_path() /
      ("plystack_readers_cli_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ReadersCli, ShowPrintsTheImportedStackupAndTheMessage) {
  struct Case {
    const char* file;
    const char* golden;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"slm/worked_example.slm", "slm/worked_example.expected.matl",
       "The following metals layers have been set to thin metal: mid1 mid2 \n"},
      {"son/worked_example.son", "son/worked_example.expected.matl",
       "Sonnet project was imported.\nIts metals and vias are not yet mapped to layout layers: a "
       "material file keeps the level only of those given a layer name.\n"},
  };
  for (const auto& c : cases) {
    const CliResult r = Cli({"show", Data(c.file)});
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.out, WithoutCr(FileBytes(Data(c.golden)))) << c.file;
    EXPECT_EQ(r.err, c.message) << c.file;
  }
}

// Reports break lines with lone CRs; on a terminal every break is a newline.
TEST(ReadersCli, ReportLineBreaksBecomeNewlines) {
  const CliResult r = Cli({"show", Data("procfile/demo/procfile")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nSubstrate added below with DEFAULT values.\nDefault values are set here"),
            std::string::npos)
      << r.err;
}

TEST(ReadersCli, JsonOfASonnetProject) {
  const CliResult r = Cli({"show", "--json", Data("son/worked_example.son")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["filename"], Data("son/worked_example.son"));
  ASSERT_EQ(j["metals"].size(), 2u);
  EXPECT_EQ(j["metals"][0]["MetalName"], "Copper");
  EXPECT_EQ(j["metals"][0]["son_index"], 0);
  EXPECT_EQ(j["metals"][1]["MetalName"], "Lossless_0");
  EXPECT_EQ(j["vias"][0]["SonToLevel"], "GND");
  EXPECT_EQ(j["dielectrics"][0]["MetalsOnLevel"], nlohmann::json::array({"Copper", "Lossless_0"}));
}

TEST(ReadersCli, ConvertAnAssuraProcessWithItsSideFilesAndPreferences) {
  const fs::path dir = Folder();
  for (const char* name : {"procfile", "p2lvsfile", "lvsfile"})
    fs::copy_file(Data(std::string("procfile/demo/") + name), dir / name);
  const CliResult r =
      Cli({"convert", "--to", "matl", (dir / "procfile").string(), (dir / "out.matl").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutCr(FileBytes((dir / "out.matl").string())),
            WithoutCr(FileBytes(Data("procfile/demo/procfile.expected.matl"))));
  EXPECT_NE(r.err.find("Removed deposition step 1 material \"FOX\""), std::string::npos);

  // The substrate and the via conductivity come from the options.
  fs::remove(dir / "lvsfile");
  const CliResult j = Cli({"show", "--json", "--assura-substrate", "200,12.5,0.5",
                           "--assura-via-sigma", "1e7", (dir / "procfile").string()});
  ASSERT_EQ(j.status, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["filename"], (dir / "demo.matl").string());
  const auto& substrate = doc["dielectrics"].back();
  EXPECT_EQ(substrate["name"], "Substrate");
  EXPECT_EQ(substrate["thickness"], 200.0);
  EXPECT_EQ(substrate["erel"], 12.5);
  EXPECT_EQ(substrate["sigma"], 0.5);
  EXPECT_EQ(doc["vias"][0]["sigma"], 1e7);
  EXPECT_NE(j.err.find("Conductivity for via \"via12\" set to default value"), std::string::npos);
}

TEST(ReadersCli, ProcessNameOutsideTheFolderIsNotUsed) {
  const fs::path dir = Folder();
  std::ofstream(dir / "procfile") << "process ../../outside\nstep 1 dielectric ox D 1 4\n";
  const CliResult r = Cli({"show", "--json", (dir / "procfile").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["filename"], (dir / "procfile").string());
  EXPECT_NE(r.err.find("is not a plain file name"), std::string::npos);
}

TEST(ReadersCli, UnreadablePathsExitOne) {
  const fs::path dir = Folder();
  fs::create_directory(dir / "folder.son");
  for (const fs::path& p : {dir / "missing.slm", dir / "folder.son"}) {
    const CliResult r = Cli({"show", p.string()});
    EXPECT_EQ(r.status, 1) << p;
    EXPECT_EQ(r.out, "") << p;
    EXPECT_NE(r.err, "") << p;
  }
}

}  // namespace
