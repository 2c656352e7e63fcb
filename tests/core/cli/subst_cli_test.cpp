// plystack-cli on ADS 2011 substrates: show and show --json read a substrate
// with its material database; convert --to subst writes both files.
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

fs::path Folder(const std::string& leaf = "") {
  const fs::path dir =
      fs::temp_directory_path() /
      ("plystack_subst_cli_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) /
      leaf;
  fs::create_directories(dir);
  return dir;
}

void RemoveFolder() {
  fs::remove_all(fs::temp_directory_path() /
                 ("plystack_subst_cli_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
}

TEST(SubstCli, ShowJsonReadsTheSubstrateWithItsDatabase) {
  const CliResult r = Cli({"show", "--json", Data("subst/demo/demo.subst")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["message"], "");
  ASSERT_EQ(j["dielectrics"].size(), 3u);
  EXPECT_EQ(j["dielectrics"][1]["name"], "Polyimide");
  EXPECT_NEAR(j["dielectrics"][1]["thickness"].get<double>(), 13.16, 1e-12);
  EXPECT_EQ(j["dielectrics"][2]["erel"], 9.8);
  ASSERT_EQ(j["metals"].size(), 2u);
  EXPECT_EQ(j["metals"][0]["MetalName"], "Gold");
  EXPECT_EQ(j["metals"][0]["sigma"], 4.1e7);
  EXPECT_EQ(j["vias"][0]["SonToLevel"], "GND");

  const CliResult text = Cli({"show", Data("subst/demo/demo.subst")});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Polyimide"), std::string::npos);
  EXPECT_NE(text.out.find("Gold"), std::string::npos);
}

TEST(SubstCli, AMissingOrBrokenDatabaseIsAFailedRead) {
  RemoveFolder();
  const fs::path dir = Folder();
  fs::copy_file(Data("subst/demo/demo.subst"), dir / "demo.subst");
  const std::string substPath = (dir / "demo.subst").string();
  const std::string good = "a good file the user keeps\r\n";
  std::ofstream(dir / "out.matl", std::ios::binary) << good;
  CliResult r = Cli({"show", substPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "plystack-cli: cannot read \"" + substPath + "\":\nRequired material file " +
                       (dir / "materials.matdb").string() + " not found\n");
  // convert writes nothing, so a file of OUT's name stays as it was.
  r = Cli({"convert", substPath, (dir / "out.matl").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FileBytes(dir / "out.matl"), good);

  std::ofstream(dir / "materials.matdb") << "<Materials><Dielectrics></Materials>";
  for (const auto& args :
       {std::vector<std::string>{"show", "--json", substPath},
        std::vector<std::string>{"convert", substPath, (dir / "out.matl").string()}}) {
    r = Cli(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Start-end tags mismatch"), std::string::npos) << r.err;
  }
  EXPECT_EQ(FileBytes(dir / "out.matl"), good);
  RemoveFolder();
}

TEST(SubstCli, ConvertWritesBothFilesAndRoundTrips) {
  RemoveFolder();  // a run stopped half-way may have left files
  const fs::path out = Folder("out");
  CliResult r =
      Cli({"convert", "--to", "subst", Data("subst/demo/demo.subst"), (out / "chip.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(out / "chip.subst"));
  ASSERT_TRUE(fs::exists(out / "materials.matdb"));
  EXPECT_FALSE(fs::exists(out / "materials.matdb.bak"));
  const std::string db = FileBytes(out / "materials.matdb");
  EXPECT_EQ(db.rfind("<!DOCTYPE Materials>\r\n<Materials>\r\n", 0), 0u) << db;
  EXPECT_NE(db.find("name=\"Gold_chip\" parmtype=\"1\" real=\"41000000 Siemens/m\""),
            std::string::npos);

  // The second export keeps the first database as the backup.
  r = Cli({"convert", Data("subst/demo/demo.subst"), (out / "chip.subst").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(out / "materials.matdb.bak"), db);
  // No lock file is left in the user's folder.
  EXPECT_FALSE(fs::exists(out / "materials.matdb.lock"));

  const CliResult a = Cli({"show", "--json", Data("subst/demo/demo.subst")});
  const CliResult b = Cli({"show", "--json", (out / "chip.subst").string()});
  ASSERT_EQ(b.status, 0) << b.err;
  auto ja = nlohmann::json::parse(a.out);
  auto jb = nlohmann::json::parse(b.out);
  EXPECT_EQ(jb["dielectrics"], ja["dielectrics"]);
  ASSERT_EQ(jb["metals"].size(), 2u);
  for (const char* field : {"MetalName", "SonLevel", "GDSLayer", "sigma", "SonMetalType"})
    EXPECT_EQ(jb["metals"][0][field], ja["metals"][0][field]) << field;
  EXPECT_EQ(jb["vias"][0]["MetalName"], "Gold");
  RemoveFolder();
}

TEST(SubstCli, ConvertIntoABrokenDatabaseFailsAndTouchesNothing) {
  RemoveFolder();  // a run stopped half-way may have left files
  const fs::path out = Folder("out");
  const std::string broken = "<Materials><Conductors>";
  std::ofstream(out / "materials.matdb", std::ios::binary) << broken;
  const CliResult r =
      Cli({"convert", "--to", "subst", Data("subst/demo/demo.subst"), (out / "x.subst").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not well-formed XML"), std::string::npos) << r.err;
  EXPECT_EQ(FileBytes(out / "materials.matdb"), broken);
  EXPECT_FALSE(fs::exists(out / "x.subst"));
  EXPECT_FALSE(fs::exists(out / "materials.matdb.bak"));
  RemoveFolder();
}

// A name XML cannot carry stops the export with the object named, and
// nothing is written (no "&#1;" that no XML reader accepts).
TEST(SubstCli, ANameXmlCannotCarryIsRefused) {
  RemoveFolder();
  const fs::path out = Folder("out");
  for (const char* kind : {"subst", "stackxml"}) {
    const CliResult r = Cli({"convert", "--to", kind, Data("export/control_character_name.matl"),
                             (out / "c.out").string()});
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_NE(r.err.find("Metal \"Cop\x01per\" (row 0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds U+0001, which XML cannot carry"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(out)) << kind;
  }
  RemoveFolder();
}

}  // namespace
