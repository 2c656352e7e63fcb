// Assura procfile import: deposition steps, p2lvsfile and lvsfile, report
// texts and the document name taken from the process line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/procfile/ImportProcfile.h"
#include "formats/procfile/matl_procfile.h"

namespace {

// The note names where the defaults are set both in the editor and on the
// command line, for the report is shown by both.
const std::string kSubstrateNote =
    "\rSubstrate added below with DEFAULT values.\rDefault values are set here: in the editor "
    "under File > Preferences > Assura Import Settings, on the command line with "
    "--assura-substrate and --assura-via-sigma.\rCheck and adjust substrate properties as "
    "needed!\r";
const std::string kMissingP2lvs =
    "\r\nAssura procfile was imported, but the p2lvsfile was not found. The stackup is not "
    "complete.\r\n\r\nTO DO:\r\n - Set metal resistance\r\n - Add vias\r\n\r\nFor complete "
    "import, you need procfile, p2lvsfile and lvsfile in the same directory.\r\n";

struct Imported {
  Tmatl matl;
  std::string report;
  std::string documentName = "/work/run/procfile";
};

// Imports texts as if they were files in /work/run/.
void Import(Imported& r, const std::string& procfile, const std::string* p2lvs = nullptr,
            const std::string* lvs = nullptr) {
  TImportMemo memo;
  r.report = ImportProcfileTexts("/work/run/procfile", procfile, TextEncoding::Ansi, p2lvs, lvs,
                                 r.matl, memo, Preferences(), r.documentName);
}

TEST(ProcfileImport, WorkedExampleFromThreeFiles) {
  const std::string procfile = ReaderData("procfile/demo/procfile");
  Tmatl matl;
  TImportMemo memo;
  std::string documentName = procfile;
  const std::string report = ImportProcfile(procfile, matl, memo, Preferences(), documentName);
  EXPECT_EQ(report, "Removed deposition step 1 material \"FOX\"\r\n" + kSubstrateNote);
  EXPECT_EQ(documentName, ReaderData("procfile/demo/demo.matl"));
  EXPECT_EQ(memo.lines, SplitLines(report));  // the tab ends showing the report

  struct Layer {
    const char* name;
    double thickness, erel, sigma;
    const char* step;
  };
  // clang-format off
  const std::vector<Layer> layers = {
      {"PASS",      1.7, 7.0,  0,  "5"},
      {"IMD1",      1.7, 4.1,  0,  "3"},
      {"Bulk",      300, 11.9, 0,  "0"},
      {"Substrate", 300, 11.9, 10, ""},
  };
  // clang-format on
  ASSERT_EQ(matl.DielectricCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const TDielectric& d = *matl.GetDielectric(i);
    EXPECT_EQ(d.name, layers[i].name);
    EXPECT_DOUBLE_EQ(d.thickness, layers[i].thickness) << d.name;
    EXPECT_DOUBLE_EQ(d.erel, layers[i].erel) << d.name;
    EXPECT_DOUBLE_EQ(d.sigma, layers[i].sigma) << d.name;
    EXPECT_EQ(d.AssuraStep, layers[i].step) << d.name;
  }
  ASSERT_EQ(matl.MetalCount(), 2);
  EXPECT_EQ(matl.GetMetal(0)->MetalName, "M2");
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "0");
  EXPECT_EQ(matl.GetMetal(0)->AssuraLayer, "met2");
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->sigma, 5e7);
  EXPECT_EQ(matl.GetMetal(1)->LayerName, "M1");
  EXPECT_EQ(matl.GetMetal(1)->SonLevel, "1");
  EXPECT_DOUBLE_EQ(matl.GetMetal(1)->sigma, 4e7);
  ASSERT_EQ(matl.ViaCount(), 1);
  const TVia& via = *matl.GetVia(0);
  EXPECT_EQ(via.LayerName, "via12");
  EXPECT_EQ(via.SonLevel, "1");
  EXPECT_EQ(via.SonToLevel, "0");
  EXPECT_NEAR(via.sigma, 3.2e6, 1e-6);
  matl.SetDependencies();
  EXPECT_EQ(MatlText(matl), GoldenText("procfile/demo/procfile.expected.matl"));
}

TEST(ProcfileImport, MissingSideFiles) {
  Imported noSteps;
  Import(noSteps, "process demo\n");
  EXPECT_EQ(noSteps.report, kMissingP2lvs + kSubstrateNote);
  ASSERT_EQ(noSteps.matl.DielectricCount(), 1);
  EXPECT_EQ(noSteps.matl.GetDielectric(0)->name, "Substrate");

  Imported noP2lvs;
  Import(noP2lvs, "step 1 dielectric ox D 1 4\nstep 2 metal M1 0.5\n");
  EXPECT_EQ(noP2lvs.report, kMissingP2lvs + kSubstrateNote);
  EXPECT_DOUBLE_EQ(noP2lvs.matl.GetMetal(0)->sigma, 1e20);
  EXPECT_EQ(noP2lvs.matl.GetMetal(0)->SonLevel, "-1");  // the last line is the top
  EXPECT_EQ(noP2lvs.matl.ViaCount(), 0);

  // Without lvsfile the via has no levels and gets the default conductivity.
  Imported noLvs;
  const std::string p2lvs = "ext_cont = via12 res = 1.5 unit_area = 0.25\n";
  Import(noLvs, "step 1 dielectric ox D 1 4\n", &p2lvs);
  EXPECT_EQ(noLvs.report,
            "Conductivity for via \"via12\" set to default value\r\n" + kSubstrateNote);
  ASSERT_EQ(noLvs.matl.ViaCount(), 1);
  EXPECT_DOUBLE_EQ(noLvs.matl.GetVia(0)->sigma, 3.72e7);
  EXPECT_EQ(noLvs.matl.GetVia(0)->SonLevel, "");
}

TEST(ProcfileImport, DepositionSteps) {
  Tmatl matl;
  std::string errors;
  // Read from the last line up: the substrate below a step-2 layer removes nothing.
  for (const char* line :
       {"step 3 metal M1 0.5", "step 2 dielectric ox D2 1 4", "step 1 substrate Bulk 300 11.9",
        "Step 9 metal X 1", "step 5 via V 1", "process x"})
    ParseProcfileString(matl, line, errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(matl.DielectricCount(), 2);
  EXPECT_EQ(matl.GetDielectric(0)->name, "D2");
  EXPECT_EQ(matl.GetDielectric(1)->name, "Bulk");
  EXPECT_EQ(matl.GetDielectric(1)->AssuraStep, "1");
  ASSERT_EQ(matl.MetalCount(), 1);
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "-1");
  EXPECT_EQ(matl.GetMetal(0)->SonMetalType, "ThickMetalModel");
  // A substrate step with no layer above is dropped.
  Tmatl empty;
  ParseProcfileString(empty, "step 0 substrate Bulk 300 11.9", errors);
  EXPECT_EQ(empty.DielectricCount(), 0);
}

TEST(ProcfileImport, SheetResistanceValues) {
  struct Case {
    const char* sheet;
    double sigma;
    const char* report;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"sheet_res = 0.08;",       1e6 / (0.08 * 0.5), ""},
      {"Sheet_Res = 0.08",        1e6 / (0.08 * 0.5), ""},
      {"sheet_res = (0.1,0.2,0.3)", 1e7,              ""},
      {"sheet_res = (0.1,0.2)",   2e7,                ""},
      // the blank cuts the value to "(0.1," which leaves no second-to-last value
      {"sheet_res = (0.1, 0.2)",  1e20,
       "Sheet resistance of layer M1 has no value to use. Please set resistance for this layer manually!\r\n"},
      {"sheet_res = 0",           1e20,
       "Sheet resistance 0 of layer M1 is not positive. Please set resistance for this layer manually!\r\n"},
      {"sheet_res = abc",         1e20,
       "Sheet resistance abc of layer M1 is not a number. Please set resistance for this layer manually!\r\n"},
      {"rho = 0.02",              1e20,
       "Parameter \"rho\" for layer M1 is not supported. Please set resistance for this layer manually!"},
      {"",                        1e20,               ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    Imported r;
    const std::string p2lvs = std::string("pro_layer = M1 ext_layer = Met1 ") + c.sheet + "\n";
    Import(r, "step 1 dielectric ox D 1 4\nstep 2 metal M1 0.5\n", &p2lvs);
    EXPECT_EQ(r.report, c.report + kSubstrateNote) << c.sheet;
    EXPECT_DOUBLE_EQ(r.matl.GetMetal(0)->sigma, c.sigma) << c.sheet;
    EXPECT_EQ(r.matl.GetMetal(0)->AssuraLayer, "Met1") << c.sheet;  // values keep their case
  }
  // A metal without thickness keeps its conductivity, without a report.
  Imported thin;
  const std::string p2lvs = "pro_layer = M1 ext_layer = met1 sheet_res = 0\n";
  Import(thin, "step 1 dielectric ox D 1 4\nstep 2 metal M1 0\n", &p2lvs);
  EXPECT_EQ(thin.report, kSubstrateNote);
  EXPECT_DOUBLE_EQ(thin.matl.GetMetal(0)->sigma, 1e20);
}

TEST(ProcfileImport, ViasFromContactsAndConnections) {
  const std::string procfile =
      "step 1 dielectric ox D1 1 4\n"
      "step 2 metal M1 0.5\n"
      "step 3 dielectric ox VIA2 1.2 4\n"
      "step 4 metal M2 0.8\n";
  const std::string p2lvs =
      "pro_layer = M1 ext_layer = met1 sheet_res = 0.05\n"
      "pro_layer = M2 ext_layer = met2 sheet_res = 0.05\n"
      "pro_layer = NONE sheet_res = 1\n"
      "ext_cont = C1 res = x unit_area = 0.25\n"
      "ext_cont = via12 res = 1.5 unit_area = 0\n"
      "ext_cont = via23 res = 1.5 unit_area = 0.25\n";
  const std::string lvs =
      "connect met1 met2 by C1\n"
      "connect met1 met2 by via12\n"
      "connect met1 nothing by via23\n"
      "connect met1\n";
  Imported r;
  Import(r, procfile, &p2lvs, &lvs);
  ASSERT_EQ(r.matl.ViaCount(), 3);
  const TVia& c1 = *r.matl.GetVia(0);
  // C1 lies in VIA2 and takes its name; its resistance is no number.
  EXPECT_EQ(c1.LayerName, "VIA2");
  EXPECT_EQ(c1.MetalName, "VIA2");
  EXPECT_EQ(c1.SonLevel, "0");     // M1, below VIA2
  EXPECT_EQ(c1.SonToLevel, "-1");  // M2, on top of the stack
  EXPECT_DOUBLE_EQ(c1.sigma, 3.72e7);
  EXPECT_EQ(r.matl.GetVia(1)->LayerName, "via12");    // a via name is kept
  EXPECT_DOUBLE_EQ(r.matl.GetVia(1)->sigma, 3.72e7);  // zero area: no usable value
  EXPECT_EQ(r.matl.GetVia(2)->SonLevel, "");
  EXPECT_EQ(r.report,
            "Cannot convert \"x\"\r\n"
            "Conductivity for via \"VIA2\" set to default value\r\n"
            "Conductivity for via \"via12\" set to default value\r\n"
            "Conductivity for via \"via23\" set to default value\r\n" +
                kSubstrateNote);
}

TEST(ProcfileImport, ProcessNameGivesADocumentNameInTheSameFolder) {
  struct Case {
    const char* lines;
    const char* documentName;  // empty: the procfile keeps its name
    bool noted;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"process first\nprocess second\n", "/work/run/second.matl",     false},
      {"process \"my process\"\n",        "/work/run/my process.matl", false},
      {"process tech_v1.2-a\n",           "/work/run/tech_v1.2-a.matl", false},
      {"process ../../home/u/evil\n",     "",                          true},
      {"process /etc/cron.d/x\n",         "",                          true},
      {"process a\\b\n",                  "",                          true},
      {"process C:evil\n",                "",                          true},
      {"process ..\n",                    "",                          true},
      {"process \"\"\n",                  "",                          true},
      {"process\n",                       "",                          true},
      {"Process up\nprocess\tok\n",        "/work/run/ok.matl",         false},
      {"process good\nprocess ../bad\n",  "/work/run/good.matl",       true},
  };
  // clang-format on
  for (const auto& c : cases) {
    Imported r;
    Import(r, c.lines);
    const std::string expected = *c.documentName ? c.documentName : "/work/run/procfile";
    EXPECT_EQ(r.documentName, expected) << c.lines;
    EXPECT_EQ(r.report.find("is not a plain file name") != std::string::npos, c.noted) << c.lines;
  }
  EXPECT_EQ(ProcessDocumentName("procfile", "demo"), "demo.matl");
  // Only "/" separates folders: a backslash is part of the procfile's name.
  EXPECT_EQ(ProcessDocumentName("/kit/C:\\tech\\procfile", "demo"), "/kit/demo.matl");
}

TEST(ProcfileImport, EmptyFileNameDoesNothingAndUnreadableFileIsReported) {
  Tmatl matl;
  TImportMemo memo;
  std::string name = "keep";
  EXPECT_EQ(ImportProcfile("", matl, memo, Preferences(), name), "");
  EXPECT_EQ(matl.DielectricCount(), 0);
  const auto dir = ReaderTempDir();
  EXPECT_NE(ImportProcfile((dir / "procfile").string(), matl, memo, Preferences(), name), "");
  EXPECT_EQ(name, "keep");
}

TEST(ProcfileImport, PreferencesGiveTheSubstrate) {
  Preferences prefs;
  prefs.AssuraSubstrateThickness = 200;
  prefs.AssuraSubstrateEpsilon = 12.5;
  prefs.AssuraSubstrateConductivity = 0.5;
  Tmatl matl;
  TImportMemo memo;
  memo.keepLines = false;
  std::string name;
  ImportProcfileTexts("procfile", "", TextEncoding::Ansi, nullptr, nullptr, matl, memo, prefs,
                      name);
  EXPECT_TRUE(memo.lines.empty());
  ASSERT_EQ(matl.DielectricCount(), 1);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, 200);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->erel, 12.5);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->sigma, 0.5);
}

}  // namespace
