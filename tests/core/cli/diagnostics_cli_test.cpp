// plystack-cli show --json lists the reader's diagnostics; the terminal gets
// them one per line, with the message's blank lines and no carriage returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "CliTestUtil.h"

namespace {

using clitest::Cli;
using clitest::CliResult;
using clitest::Data;

TEST(CliDiagnostics, JsonListsSeverityLineAndText) {
  const CliResult r = Cli({"show", "--json", Data("formats/rfic_backend.xml")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  const auto& diagnostics = j["diagnostics"];
  ASSERT_TRUE(diagnostics.is_array());
  ASSERT_GE(diagnostics.size(), 2u);
  // A finding about the whole file has no line; one about an element has its line.
  EXPECT_EQ(diagnostics[0]["severity"], "note");
  EXPECT_TRUE(diagnostics[0]["line"].is_null());
  EXPECT_EQ(diagnostics[1]["severity"], "warning");
  EXPECT_EQ(diagnostics[1]["line"], 40);
  const std::string text = diagnostics[1]["text"];
  EXPECT_EQ(text.rfind("Dielectric region \"BacksideEtch\"", 0), 0u) << text;
  // The message is the diagnostics as the editor shows them.
  const std::string message = j["message"];
  EXPECT_NE(message.find("\r\nline 40: " + text + "\r\n"), std::string::npos);
}

TEST(CliDiagnostics, ClassicReportIsOneDiagnosticPerLine) {
  // A procfile without its side files: the report has CR LF, blank lines and lone CRs.
  const auto dir = std::filesystem::temp_directory_path() / "plystack_cli_diagnostics";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(Data("procfile/demo/procfile"), dir / "procfile");
  const CliResult r = Cli({"show", "--json", (dir / "procfile").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  std::string joined;
  for (const auto& d : j["diagnostics"]) {
    const std::string text = d["text"];
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_FALSE(text.empty());
    // Only the layer the substrate step discards is a finding on a line.
    if (text.rfind("Removed deposition step 1", 0) == 0)
      EXPECT_EQ(d["line"], 3);
    else
      EXPECT_TRUE(d["line"].is_null()) << text;
    joined += text + "|";
  }
  EXPECT_NE(joined.find("|TO DO:| - Set metal resistance| - Add vias|"), std::string::npos)
      << joined;
  EXPECT_NE(joined.find("|Substrate added below with DEFAULT values.|"), std::string::npos);

  // Printed: plain newlines, the blank lines of the message kept, none at the end.
  const CliResult shown = Cli({"show", (dir / "procfile").string()});
  ASSERT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err.find('\r'), std::string::npos);
  EXPECT_NE(shown.err.find("complete.\n\nTO DO:\n - Set metal resistance\n - Add vias\n\nFor"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.err.find("directory.\n\nSubstrate added below"), std::string::npos);
  EXPECT_EQ(shown.err.substr(shown.err.size() - 2), "!\n");
  std::filesystem::remove_all(dir);
}

TEST(CliDiagnostics, ClassicFindingsCarryTheirLines) {
  // One finding with its input line per reader that reads through; the
  // line also shows in the terminal only through the JSON (the classic
  // messages are not labelled).
  struct Case {
    const char* file;
    const char* text;
    const char* severity;
    int line;
    const char* sideFile = nullptr;  // the "file" key, absent for the input itself
  } cases[] = {
      {"slm/shared_level_thin_metals.slm", "The following metals layers have been set to thin",
       "warning", 5},
      {"procfile/step1_removed/procfile", "Removed deposition step 1 material \"FOX\"", "warning",
       3},
      {"subst/expand_down_no_room/expand_down_no_room.subst",
       "Metal \"Gold\" (GDSII layer 5) grows 3 µm downwards", "warning", 13},
      {"procfile/side_findings/procfile", "Parameter \"rho\" for layer M2", "warning", 2,
       "p2lvsfile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CliResult r = Cli({"show", "--json", Data(c.file)});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    bool found = false;
    for (const auto& d : j["diagnostics"]) {
      const std::string text = d["text"];
      if (text.rfind(c.text, 0) != 0) continue;
      found = true;
      EXPECT_EQ(d["line"], c.line);
      EXPECT_EQ(d["severity"], c.severity);
      if (c.sideFile)
        EXPECT_EQ(d.value("file", ""), c.sideFile);
      else
        EXPECT_FALSE(d.contains("file"));
    }
    EXPECT_TRUE(found) << r.out;
  }
}

}  // namespace
