// plystack-cli check and diff, and the findings convert prints before writing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliTestUtil.h"
#include "export/ExportTestUtil.h"

using namespace clitest;
using exporttest::TempDir;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(CheckCli, TheExampleHasNoError) {
  const std::string file = Data("matl/example.matl");
  const CliResult r = Cli({"check", file});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, file +
                       ": info: Metal \"Gold\" (row 2) has no level: it is a material definition "
                       "only.\n" +
                       file +
                       ": info: Via \"Poly\" (row 2) has no levels: it is a via material "
                       "definition only.\n");
}

TEST(CheckCli, NamesEachBrokenObjectOnceAndExitsOne) {
  const std::string file = Data("check/broken_objects.matl");
  const CliResult r = Cli({"check", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.out, "\n"), 5u) << r.out;
  EXPECT_EQ(Count(r.out, file + ": error: "), 5u) << r.out;
  for (const char* name : {"\"Oxide\"", "\"Silicon\"", "\"Alu\"", "\"W\"", "\"Tungsten\""})
    EXPECT_EQ(Count(r.out, name), 1u) << name << "\n" << r.out;
  EXPECT_EQ(Count(r.out, "\"Copper\""), 0u);
  EXPECT_NE(r.out.find("Metal \"Alu\" (row 1) is on level 9, outside the stack-up of 3 "
                       "dielectric layers"),
            std::string::npos)
      << r.out;
}

TEST(CheckCli, JsonCarriesTheSameFields) {
  const CliResult r = Cli({"check", "--json", "--for", "tek", Data("check/broken_objects.matl")});
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["for"], "tek");
  ASSERT_FALSE(j["findings"].empty());
  const auto& first = j["findings"][0];
  EXPECT_EQ(first["file"], Data("check/broken_objects.matl"));
  EXPECT_EQ(first["severity"], "error");
  EXPECT_EQ(first["kind"], "dielectric");
  EXPECT_EQ(first["index"], 1);
  EXPECT_EQ(first["name"], "Oxide");
  EXPECT_EQ(first["rule"], "dielectric-value");
  EXPECT_NE(first["message"].get<std::string>().find("thickness -5"), std::string::npos);
}

TEST(CheckCli, ForAKindAddsWhatItCannotHold) {
  const std::string file = Data("son/worked_example.son");
  const CliResult plain = Cli({"check", file});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("loses its level"), std::string::npos);
  const CliResult matl = Cli({"check", "--for", "matl", file});
  EXPECT_EQ(matl.status, 0);  // losses are warnings
  EXPECT_EQ(Count(matl.out, "loses its level"), 2u) << matl.out;
  EXPECT_EQ(Count(matl.out, "loses them"), 1u) << matl.out;
}

TEST(CheckCli, UsageErrorsExitTwo) {
  EXPECT_EQ(Cli({"check", "--for", "son", Data("matl/example.matl")}).status, 2);
  EXPECT_EQ(Cli({"check"}).status, 2);
  EXPECT_EQ(Cli({"diff", Data("matl/example.matl")}).status, 2);
  EXPECT_EQ(Cli({"diff", "--tolerance", "-1", Data("matl/example.matl"), Data("matl/example.matl")})
                .status,
            2);
  EXPECT_EQ(
      Cli({"diff", "--tolerance", "abc", Data("matl/example.matl"), Data("matl/example.matl")})
          .status,
      2);
}

TEST(CheckCli, AnUnreadableFileExitsOne) {
  const CliResult r = Cli({"check", Data("check/missing.matl")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

TEST(ConvertCli, PrintsWhatTheSaveLosesAndStillWrites) {
  TempDir dir;
  const std::string son = Data("son/worked_example.son");
  const CliResult r = Cli({"convert", son, dir.File("out.matl")});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"Metal \"Copper\" (row 1) is on level 0", "Metal \"Lossless_0\" (row 2)",
                           "Via \"ViaMetal\" (row 1) joins levels 0 and GND"})
    EXPECT_NE(r.err.find(son + ": warning: " + name), std::string::npos) << r.err;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.matl"});
}

TEST(ConvertCli, StrictRefusesToWriteWithAnError) {
  TempDir dir;
  const CliResult broken =
      Cli({"convert", "--strict", Data("check/broken_objects.matl"), dir.File("out.matl")});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find(": error: "), std::string::npos);
  EXPECT_TRUE(dir.Names().empty());

  // Without --strict the same file is written; warnings never stop --strict.
  EXPECT_EQ(Cli({"convert", Data("check/broken_objects.matl"), dir.File("out.matl")}).status, 0);
  EXPECT_EQ(
      Cli({"convert", "--strict", Data("son/worked_example.son"), dir.File("son.matl")}).status, 0);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"out.matl", "son.matl"}));
}

TEST(DiffCli, SilentAfterALosslessRoundTrip) {
  TempDir dir;
  const std::string a = Data("matl/example.matl");
  ASSERT_EQ(Cli({"convert", a, dir.File("b.matl")}).status, 0);
  const CliResult r = Cli({"diff", a, dir.File("b.matl")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(DiffCli, NamesTheFieldAfterALossyRoundTrip) {
  TempDir dir;
  const std::string son = Data("son/worked_example.son");
  ASSERT_EQ(Cli({"convert", son, dir.File("b.matl")}).status, 0);
  const CliResult r = Cli({"diff", son, dir.File("b.matl")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "~ metal \"Copper\" (A row 1, B row 1): SonLevel \"0\" -> \"\"\n"
            "~ metal \"Lossless_0\" (A row 2, B row 2): SonLevel \"0\" -> \"\"\n"
            "~ via \"ViaMetal\" (A row 1, B row 1): SonLevel \"0\" -> \"\"\n"
            "~ via \"ViaMetal\" (A row 1, B row 1): SonToLevel \"GND\" -> \"\"\n");

  const CliResult j = Cli({"diff", "--json", son, dir.File("b.matl")});
  EXPECT_EQ(j.status, 1);
  const auto json = nlohmann::json::parse(j.out);
  EXPECT_EQ(json["equal"], false);
  ASSERT_EQ(json["differences"].size(), 3u);
  EXPECT_EQ(json["differences"][2]["kind"], "via");
  EXPECT_EQ(json["differences"][2]["change"], "changed");
  EXPECT_EQ(json["differences"][2]["fields"][1]["field"], "SonToLevel");
  EXPECT_EQ(json["differences"][2]["fields"][1]["a"], "GND");
  EXPECT_EQ(json["differences"][2]["fields"][1]["b"], "");
}

}  // namespace
