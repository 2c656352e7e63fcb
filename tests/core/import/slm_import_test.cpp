// ADS 2009 substrate import: records, units, losses, levels and metal models.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/slm/ImportSLM.h"
#include "formats/slm/matl_slm.h"

namespace {

TEST(SlmImport, WorkedExampleGivesLevelsThinAndThickMetals) {
  Tmatl matl;
  TImportMemo memo;
  const std::string message = ImportSLMFile(ReaderData("slm/worked_example.slm"), matl, memo);
  EXPECT_EQ(message, "The following metals layers have been set to thin metal: mid1 mid2 ");

  struct Layer {
    const char* name;
    double thickness;
  };
  const std::vector<Layer> layers = {
      {"Air", 1005}, {"Passivation", 6}, {"Polyimide_TM", 2}, {"Polyimide", 10}, {"Alumina", 254}};
  ASSERT_EQ(matl.DielectricCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(matl.GetDielectric(i)->name, layers[i].name);
    EXPECT_DOUBLE_EQ(matl.GetDielectric(i)->thickness, layers[i].thickness) << layers[i].name;
  }
  EXPECT_DOUBLE_EQ(matl.GetDielectric(2)->slm_zpos, -1.0);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(2)->erel, 3.2);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->tane, 0.001);

  struct Metal {
    const char* name;
    const char* level;
    const char* type;
    double thickness;
    double sigma;
  };
  // clang-format off
  const std::vector<Metal> metals = {
      {"top",       "0", "ThickMetalModel", 5, 5.8e7},
      {"m2",        "2", "ThickMetalModel", 2, 1e20},
      {"mid1_thin", "3", "Normal",          2, 4.1e7},
      {"mid2_thin", "3", "Normal",          1, 3.5e7},
  };
  // clang-format on
  ASSERT_EQ(matl.MetalCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const TMetal& m = *matl.GetMetal(i);
    EXPECT_EQ(m.MetalName, metals[i].name);
    EXPECT_EQ(m.SonLevel, metals[i].level) << m.MetalName;
    EXPECT_EQ(m.SonMetalType, metals[i].type) << m.MetalName;
    EXPECT_DOUBLE_EQ(m.thickness, metals[i].thickness) << m.MetalName;
    EXPECT_DOUBLE_EQ(m.sigma, metals[i].sigma) << m.MetalName;
  }
  EXPECT_EQ(matl.GetMetal(2)->LayerName, "mid1");  // the layer name keeps the file's name
  ASSERT_EQ(matl.ViaCount(), 1);
  EXPECT_EQ(matl.GetVia(0)->SonLevel, "1");
  EXPECT_EQ(matl.GetVia(0)->SonToLevel, "3");
  EXPECT_DOUBLE_EQ(matl.GetVia(0)->sigma, 5.8e7);
  EXPECT_DOUBLE_EQ(matl.GetVia(0)->thickness, 10);

  EXPECT_TRUE(memo.set);
  EXPECT_EQ(memo.lines.size(), 10u);
  matl.SetDependencies();
  EXPECT_EQ(MatlText(matl), GoldenText("slm/worked_example.expected.matl"));
}

TEST(SlmImport, SubstrateRecords) {
  struct Case {
    const char* line;
    double thickness, erel, tane, sigma, mrel, tanm;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // an open layer takes the free-space height whatever its positions
      {"SUB Air 1 1 0 1 1 0 -1 0.000270 0.5",          1000, 1,   0,     0,    1, 0},
      // the rounding removes the floating-point remainder
      {"SUB P 1 3.2 0 1 1 0 0 0.000254 0.000264",        10, 3.2, 0,     0,    1, 0},
      // loss type 0: imaginary part over eps_r; type 2: conductivity
      {"SUB P 0 4 0.02 1 1 0 0 0 0.000001",               1, 4,   0.005, 0,    1, 0},
      {"SUB P 2 4 0.02 1 1 0 0 0 0.000001",               1, 4,   0,     0.02, 1, 0},
      {"SUB P 5 4 0.02 1 1 0 0 0 0.000001",               1, 4,   0,     0,    1, 0},
      // permeability loss type 0 divides by mu_r, any other takes the value
      {"SUB P 1 4 0 0 2 0.5 0 0 0.000001",                1, 4,   0,     0,    2, 0.25},
      {"SUB P 1 4 0 1 2 0.5 0 0 0.000001",                1, 4,   0,     0,    2, 0.5},
      // a zero eps_r or mu_r under loss type 0 keeps the layer, without loss
      {"SUB P 0 0 0.02 0 0 0.5 0 0 0.000001",             1, 0,   0,     0,    0, 0},
      // missing numbers read as 0
      {"SUB P",                                           0, 0,   0,     0,    0, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    Tmatl matl;
    ParseSLMString(matl, c.line);
    ASSERT_EQ(matl.DielectricCount(), 1) << c.line;
    const TDielectric& d = *matl.GetDielectric(0);
    EXPECT_DOUBLE_EQ(d.thickness, c.thickness) << c.line;
    EXPECT_DOUBLE_EQ(d.erel, c.erel) << c.line;
    EXPECT_DOUBLE_EQ(d.tane, c.tane) << c.line;
    EXPECT_DOUBLE_EQ(d.sigma, c.sigma) << c.line;
    EXPECT_DOUBLE_EQ(d.mrel, c.mrel) << c.line;
    EXPECT_DOUBLE_EQ(d.tanm, c.tanm) << c.line;
    EXPECT_TRUE(std::isfinite(d.tane) && std::isfinite(d.tanm)) << c.line;
  }
}

TEST(SlmImport, ConductorRecords) {
  struct Case {
    const char* line;
    const char* type;
    double sigma, thickness, rdc, rrf;
  };
  // clang-format off
  const std::vector<Case> metals = {
      {"MET a 0 0 2 2 4e7 2 0 0 0 0 1",  "Normal",              4e7,  50.8,  0, 0},
      {"MET a 0 0 2 2 4e7 2 0 0 0 0 2",  "Normal",              4e7,  50800, 0, 0},
      {"MET a 0 0 2 2 4e7 2 0 0 0 0 9",  "Normal",              4e7,  2,     0, 0},
      {"MET a 0 0 2 3 4e7 9 0 0 0 3 4",  "Normal",              4e7,  3000,  0, 0},
      {"MET a 0 0 2 1 4e7 9 0 0 1 3 3",  "ThickMetalModelUp",   1e20, 3,     0, 0},
      {"MET a 0 0 2 1 4e7 9 0 0 -1 3 3", "ThickMetalModelDown", 1e20, 3,     0, 0},
      // resistances make a general metal even when it expands, without thickness
      {"MET a 0 0 2 4 0.5 0.7 0 0 1 3 3", "General",            1e20, 0,     0.5, 0.7},
      {"MET a 0 0 2 8 4e7 2 0 0 0 3 3",  "Normal",              1e20, 0,     0, 0},
  };
  // clang-format on
  for (const auto& c : metals) {
    Tmatl matl;
    ParseSLMString(matl, c.line);
    ASSERT_EQ(matl.MetalCount(), 1) << c.line;
    const TMetal& m = *matl.GetMetal(0);
    EXPECT_EQ(m.SonMetalType, c.type) << c.line;
    EXPECT_DOUBLE_EQ(m.sigma, c.sigma) << c.line;
    EXPECT_DOUBLE_EQ(m.thickness, c.thickness) << c.line;
    EXPECT_DOUBLE_EQ(m.Rdc, c.rdc) << c.line;
    EXPECT_DOUBLE_EQ(m.Rrf, c.rrf) << c.line;
    EXPECT_EQ(m.MetalName, "a");
    EXPECT_EQ(m.LayerName, "a");
  }
  // clang-format off
  const std::vector<Case> vias = {
      {"MET v 0 0 4 1 4e7 2 0 0 -1 5 1", "Normal",  1e20, 0,  0,   0},
      {"MET v 0 0 4 3 4e7 2 0 0 0 5 1",  "Normal",  4e7,  10, 0,   0},
      {"MET v 0 0 4 4 0.5 0.7",          "General", 0,    0,  0.5, 0.7},
      {"MET v 0 0 4 x 4e7 2",            "Normal",  0,    0,  0,   0},
  };
  // clang-format on
  for (const auto& c : vias) {
    Tmatl matl;
    ParseSLMString(matl, c.line);
    ASSERT_EQ(matl.ViaCount(), 1) << c.line;
    const TVia& v = *matl.GetVia(0);
    EXPECT_EQ(v.SonMetalType, c.type) << c.line;
    EXPECT_DOUBLE_EQ(v.sigma, c.sigma) << c.line;
    EXPECT_DOUBLE_EQ(v.thickness, c.thickness) << c.line;
    EXPECT_DOUBLE_EQ(v.Rdc, c.rdc) << c.line;
    EXPECT_DOUBLE_EQ(v.Rrf, c.rrf) << c.line;
    EXPECT_EQ(v.voltype, "Solid");
    EXPECT_DOUBLE_EQ(v.fillfactor, 100);
  }
}

TEST(SlmImport, LinesThatAreNoRecordsAreIgnored) {
  Tmatl matl;
  for (const char* line : {"UNIT 6", "SUBNAME demo", "MET a 0 0 3 2", "\"SUB\" x", "", "   ",
                           "MET a 0 0 \"2\"", "SU", "metal a 0 0 2 2"})
    ParseSLMString(matl, line);
  EXPECT_EQ(matl.DielectricCount(), 0);
  EXPECT_EQ(matl.MetalCount(), 0);
  EXPECT_EQ(matl.ViaCount(), 0);
  ParseSLMString(matl, "SUBSTRATE x 1 1 0 1 1 0 0 0 0.000001");  // any SUB word but SUBNAME
  EXPECT_EQ(matl.DielectricCount(), 1);
}

TEST(SlmImport, LevelsAtTheEdgesOfTheStack) {
  Tmatl matl;
  for (const char* line : {
           "SUB A 1 1 0 1 1 0 0 0.000010 0.000020", "SUB B 1 1 0 1 1 0 0 0 0.000010",
           "MET onground 0 0 2 2 4e7 1 0 0 0 0 3",      // bottom of the last layer: no metal level
           "MET nowhere 0.5 0 2 2 4e7 1 0 0 -1 0 3",    // matches no level
           "MET alone 0.000010 0 2 2 4e7 1 0 0 1 0 3",  // alone on level 0, grows layer A
           "MET v 0 0 4 2 4e7",                         // a via on the ground plane
       })
    ParseSLMString(matl, line);
  std::string errors = "stale";
  SetMomentumLayers(matl, errors);
  EXPECT_EQ(errors, "");
  ASSERT_EQ(matl.DielectricCount(), 2);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, 11);
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "");
  EXPECT_EQ(matl.GetMetal(1)->SonLevel, "");
  // An expanding metal without a level keeps a thick-metal model.
  EXPECT_EQ(matl.GetMetal(1)->SonMetalType, "ThickMetalModel");
  EXPECT_EQ(matl.GetMetal(2)->SonLevel, "0");
  EXPECT_EQ(matl.GetMetal(2)->SonMetalType, "ThickMetalModel");
  EXPECT_EQ(matl.GetVia(0)->SonLevel, "GND");
  EXPECT_EQ(matl.GetVia(0)->SonToLevel, "2");
}

TEST(SlmImport, FileWithoutConductorsGivesNoMessageAndAReadErrorIsReported) {
  const auto dir = ReaderTempDir();
  Tmatl matl;
  TImportMemo memo;
  memo.keepLines = false;
  EXPECT_EQ(ImportSLMFile(WriteBytes(dir / "plain.slm", "SUB A 1 1 0 1 1 0 0 0 0.000010\r\n"), matl,
                          memo),
            "");
  EXPECT_EQ(matl.DielectricCount(), 1);
  EXPECT_TRUE(memo.lines.empty());
  EXPECT_FALSE(memo.set);
  // A second import into the same stack-up starts from an empty one.
  EXPECT_EQ(ImportSLMFile((dir / "plain.slm").string(), matl, memo), "");
  EXPECT_EQ(matl.DielectricCount(), 1);
  EXPECT_EQ(ImportSLMFile("", matl, memo), "");
  EXPECT_NE(ImportSLMFile((dir / "missing.slm").string(), matl, memo), "");
}

TEST(SlmImport, ValuesReadOtherwiseThanWrittenAreNamed) {
  // Codes outside the known ones, and conductors at no level: each finding
  // at its record's line says what was read instead.
  Tmatl matl;
  TImportMemo memo;
  TReadReport report;
  ImportSLMFile(ReaderData("slm/codes_read_otherwise.slm"), matl, memo, report);
  struct Expect {
    int line;
    std::string text;
  };
  const Expect expected[] = {
      {3,
       "Substrate layer \"Core\" has the permittivity loss type 7, which is not 0, 1 or 2: its "
       "loss value 0.02 is dropped and the layer is read as lossless."},
      {4,
       "Metal \"top\" has the thickness unit code \"9\", which is not one of 1 to 7 (mil, "
       "inch, µm, mm, cm, m, foot): its thickness 2 is read as micrometres."},
      {5,
       "Metal \"odd\" has the conductor type \"5\", which is not 1, 2, 3 or 4: it is read as a "
       "perfect conductor without thickness."},
      {8,
       "Via \"v2\" has the conductor type \"6\", which is not 1, 2, 3 or 4: it is read as a via "
       "without conductivity."},
      {6,
       "Metal \"stray\" at 4E-6 m is not at the bottom of a substrate layer above the lowest "
       "one, where metals lie: it is left without a level."},
      {7,
       "Via \"v1\" at 4E-6 m is not at the bottom of a substrate layer: it is left without "
       "levels."},
      {4, "The following metals layers have been set to thin metal: top odd "},
  };
  ASSERT_EQ(report.diagnostics.size(), std::size(expected)) << report.Message();
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(report.diagnostics[i].text, expected[i].text);
    EXPECT_EQ(report.diagnostics[i].line, expected[i].line) << expected[i].text;
    EXPECT_EQ(report.diagnostics[i].severity, TDiagnosticSeverity::Warning);
  }
  // The values as the findings say.
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->tane, 0);
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->thickness, 2);
  EXPECT_DOUBLE_EQ(matl.GetVia(1)->sigma, 0);
}

}  // namespace
