// Sonnet project import: units, metal and via types, box layers, polygons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/matl/MatlRecords.h"
#include "formats/son/ImportSon.h"
#include "formats/son/matl_son.h"

namespace {

const char* const kImported =
    "Sonnet project was imported.\r\n"
    "Its metals and vias are not yet mapped to layout layers: a material file keeps the level "
    "only of those given a layer name.";

// Reads a project text both ways: through a buffer (keepLines false, as the
// command line reads a file) and through the kept lines (as the editor
// reads); the two must agree. Returns the kept-lines result.
std::string ImportText(const std::string& text, Tmatl& matl) {
  TImportMemo memo;
  std::string bytes = text;
  const std::string message = ImportSonBytes(bytes, matl, memo);
  // Buffers of 1, 2, 3 and 7 bytes put every line end across a boundary.
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
    Tmatl streamed;
    TImportMemo streamedMemo;
    streamedMemo.keepLines = false;
    bytes = text;
    EXPECT_EQ(ImportSonBytes(bytes, streamed, streamedMemo, chunk), message) << chunk;
    EXPECT_EQ(MatlLines(streamed), MatlLines(matl)) << chunk;
    EXPECT_TRUE(streamedMemo.lines.empty());
  }
  return message;
}

TEST(SonImport, WorkedExample) {
  Tmatl matl;
  TImportMemo memo;
  EXPECT_EQ(ImportSonFile(ReaderData("son/worked_example.son"), matl, memo), kImported);
  ASSERT_TRUE(memo.text);
  EXPECT_EQ(memo.text->size(), 16u);
  EXPECT_TRUE(memo.lines.empty());
  ASSERT_EQ(matl.DielectricCount(), 2);
  EXPECT_EQ(matl.GetDielectric(0)->name, "Air");
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, 2540);
  EXPECT_EQ(matl.GetDielectric(1)->name, "Alumina");
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->thickness, 635);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->erel, 9.8);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->tane, 0.0001);
  ASSERT_EQ(matl.MetalCount(), 2);
  const TMetal& copper = *matl.GetMetal(0);
  EXPECT_EQ(copper.MetalName, "Copper");
  EXPECT_EQ(copper.son_index, 0);
  EXPECT_EQ(copper.SonMetalType, "Normal");
  EXPECT_DOUBLE_EQ(copper.sigma, 5.8e7);
  EXPECT_DOUBLE_EQ(copper.thickness, 35.56);
  EXPECT_EQ(copper.SonLevel, "0");
  EXPECT_EQ(copper.LayerName, "");
  EXPECT_EQ(matl.GetMetal(1)->MetalName, "Lossless_0");
  EXPECT_EQ(matl.GetMetal(1)->son_index, -1);
  EXPECT_EQ(matl.GetMetal(1)->SonLevel, "0");
  ASSERT_EQ(matl.ViaCount(), 1);
  const TVia& via = *matl.GetVia(0);
  EXPECT_EQ(via.MetalName, "ViaMetal");
  EXPECT_EQ(via.son_index, 1);
  EXPECT_EQ(via.SonMetalType, "Volume");
  EXPECT_EQ(via.voltype, "Solid");
  EXPECT_DOUBLE_EQ(via.sigma, 5.8e7);
  EXPECT_EQ(via.SonLevel, "0");
  EXPECT_EQ(via.SonToLevel, "GND");
  matl.SetDependencies();
  EXPECT_EQ(MatlText(matl), GoldenText("son/worked_example.expected.matl"));

  // The in-place reading gives the same.
  Tmatl again;
  ImportText(std::string(GoldenText("son/worked_example.son")), again);
}

TEST(SonImport, LengthUnits) {
  struct Case {
    const char* unitLine;
    double thickness;  // of a layer written 10 thick
    const char* warning;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"LNG MIL", 254, ""},          {"LNG mil", 254, ""},      {"LNG mils", 254, ""},
      {"LNG Mils", 254, ""},         {"LNG FT", 3048000, ""},   {"LNG ft", 3048000, ""},
      {"LNG feet", 3048000, ""},     {"LNG IN", 254000, ""},    {"LNG inches", 254000, ""},
      {"LNG um", 10, ""},            {"LNG microns", 10, ""},   {"LNG mm", 10000, ""},
      {"LNG CM", 100000, ""},        {"LNG M", 1e7, ""},        {"LNG NM", 0.01, ""},
      {"", 10, ""},
      // A unit not known is named, with what was assumed.
      {"LNG furlong", 10, "The length unit \"furlong\" is not known: the project's lengths are "
                          "taken as micrometres."},
      {"LNG ms", 10, "The length unit \"ms\" is not known"},
      {"LNG", 10, "The length unit line names no unit: "},
  };
  // clang-format on
  for (const auto& c : cases) {
    Tmatl matl;
    const std::string message =
        ImportText(std::string(c.unitLine) + "\nBOX 0 1 1 1 1 20 0\n10 1 1 0 0 0 0 \"L\"\n", matl);
    ASSERT_EQ(matl.DielectricCount(), 1) << c.unitLine;
    EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, c.thickness) << c.unitLine;
    if (*c.warning)
      EXPECT_EQ(message.rfind(c.warning, 0), 0u) << message;
    else
      EXPECT_EQ(message, kImported) << c.unitLine;
  }
}

// A project in mils, as a vendor's example writes it: every length is
// converted, and a Sonnet export (in micrometres) writes the converted values.
TEST(SonImport, MilsProjectIsConverted) {
  Tmatl matl;
  TImportMemo memo;
  EXPECT_EQ(ImportSonFile(ReaderData("son/mils_units.son"), matl, memo), kImported);
  ASSERT_EQ(matl.DielectricCount(), 2);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, 5080);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->thickness, 1397);
  ASSERT_EQ(matl.MetalCount(), 1);
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->thickness, 0.669 * 25.4);
}

// Box layers and metal types whose numbers name a variable of the project
// (the variables follow the box, as a project writes them), in millimetres.
TEST(SonImport, VariablesGiveTheirValues) {
  Tmatl matl;
  TImportMemo memo;
  EXPECT_EQ(ImportSonFile(ReaderData("son/variable_thickness.son"), matl, memo), kImported);
  EXPECT_FALSE(memo.failed);
  ASSERT_EQ(matl.DielectricCount(), 3);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, 100);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->thickness, 254);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->erel, 9.8);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(2)->thickness, 500);
  // The metal type and its clone on level 1, made before the variables
  // were known, both get the value.
  ASSERT_EQ(matl.MetalCount(), 2);
  EXPECT_EQ(matl.GetMetal(1)->MetalName, "Gold_1");
  for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(matl.GetMetal(i)->thickness, 3) << i;
}

// Fields that name variables, read through the whole scan: expressions,
// units, and the texts that cannot be evaluated, each an error naming the
// object and the text that fails the read.
TEST(SonImport, VariableFields) {
  struct Case {
    const char* variables;  // VALVAR lines after the box
    const char* thickness;  // the layer's thickness field
    const char* erel;       // and its permittivity field
    double expectThickness, expectErel;
    const char* error;  // the start of the error; empty when it reads
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"VALVAR t LNG 2\n",                         "t",         "4",    2000, 4, ""},
      {"VALVAR t LNG 2\nVALVAR e NONE 3.5\n",      "t",         "e",    2000, 3.5, ""},
      {"VALVAR t LNG 2\nVALVAR u LNG = \"t*3\"\n",  "u",         "4",    6000, 4, ""},
      {"VALVAR t LNG 2\n",                         "\"(t+1)/2\"", "4",    1500, 4, ""},
      {"VALVAR t LNG 2\n",                         "\"-t^2+10\"", "4",    6000, 4, ""},
      {"VALVAR n NONE 0.5\n",                      "n",         "4",    500, 4, ""},
      {"",                                         "thick",     "4",    0, 4,
       "Dielectric \"Sub\": its thickness is the variable \"thick\", which the project does "
       "not define."},
      {"VALVAR t LNG 2\n",                         "\"t*\"",      "4",    0, 4,
       "Dielectric \"Sub\": its thickness \"t*\" cannot be evaluated: it ends too early."},
      {"VALVAR t LNG 2\n",                         "\"sqrt(t)\"", "4",    0, 4,
       "Dielectric \"Sub\": its thickness \"sqrt(t)\" cannot be evaluated: it calls the "
       "function \"sqrt\""},
      {"VALVAR a LNG \"b+1\"\nVALVAR b LNG \"a\"\n", "a",         "4",    0, 4,
       "Dielectric \"Sub\": its thickness \"a\" cannot be evaluated: the variable \"a\" "
       "refers to itself."},
      {"VALVAR t LNG \"w/0\"\nVALVAR w LNG 1\n",     "t",         "4",    0, 4,
       "Dielectric \"Sub\": its thickness \"t\" cannot be evaluated: the variable \"t\" = "
       "\"w/0\": it divides by zero."},
      {"VALVAR f FREQ 10\n",                       "f",         "4",    0, 4,
       "Dielectric \"Sub\": its thickness \"f\" uses the variable \"f\" of unit FREQ, which "
       "is not a length."},
      {"VALVAR t LNG 2\n",                         "1",         "t",    1000, 0,
       "Dielectric \"Sub\": its permittivity \"t\" uses the variable \"t\" of unit LNG, "
       "which is not a plain number."},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variables) + c.thickness);
    const std::string project = std::string("LNG MM\nBOX 0 1 1 1 1 20 0\n") + c.thickness + " " +
                                c.erel + " 1 0 0 0 0 \"Sub\"\n" + c.variables + "NUM 0\nEND GEO\n";
    Tmatl matl;
    const std::string message = ImportText(project, matl);
    ASSERT_EQ(matl.DielectricCount(), 1);
    TImportMemo memo;
    TReadReport report;
    std::string bytes = project;
    Tmatl again;
    ImportSonBytes(bytes, again, memo, report);
    EXPECT_EQ(memo.failed, *c.error != 0);
    if (*c.error) {
      EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
      ASSERT_FALSE(report.diagnostics.empty());
      EXPECT_EQ(report.diagnostics[0].severity, TDiagnosticSeverity::Error);
      EXPECT_EQ(report.diagnostics[0].line, 3);
      continue;
    }
    EXPECT_EQ(message, kImported);
    EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->thickness, c.expectThickness);
    EXPECT_DOUBLE_EQ(matl.GetDielectric(0)->erel, c.expectErel);
  }

  // A via type's wall and a planar type used as a via take the value too.
  Tmatl matl;
  EXPECT_EQ(ImportText("LNG MIL\nMET \"Cu\" 1 NOR \"s\" 0 \"t\"\nMET \"Wall\" 2 VOL 5e7 \"w\"\n"
                       "VALVAR s NONE 4e7\nVALVAR t LNG 1\nVALVAR w LNG 2\nNUM 2\n"
                       "VIA POLYGON\n0 4 0 N 1\nTOLEVEL GND RING\nEND\n"
                       "VIA POLYGON\n0 4 1 N 2\nTOLEVEL GND RING\nEND\nEND GEO\n",
                       matl),
            kImported);
  ASSERT_EQ(matl.ViaCount(), 2);
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->sigma, 4e7);
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->thickness, 25.4);
  EXPECT_DOUBLE_EQ(matl.GetVia(0)->thickness, 50.8);
  EXPECT_EQ(matl.GetVia(1)->MetalName, "Cu_0");
  EXPECT_DOUBLE_EQ(matl.GetVia(1)->sigma, 4e7);
  EXPECT_DOUBLE_EQ(matl.GetVia(1)->thickness, 25.4);
}

// Findings on lines past the polygon records (where lines are counted only
// for a finding) carry their lines, read through the kept text and through
// buffers that cut every line break.
TEST(SonImport, FindingsPastThePolygonsHaveTheirLines) {
  const std::string project =
      "MET \"Cu\" 1 NOR 5e7 0 2\r\n"         // 1
      "NUM 2\r\n"                            // 2
      "0 4 0 N 1\r1 1\rEND\r\n"              // 3-5
      "1 4 0 N 2\n1 1\nEND\n"                // 6-8
      "END GEO\r\n"                          // 9
      "TMET \"Lossless\" 0 SUP 0 0 0 0\r\n"  // 10
      "MET \"Au\" 2 NOR 4e7 0 \"t_au\"\n"    // 11
      "MET \"Ag\" 3 NOR \"s\" 0 1\r\n";      // 12
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(chunk);
    Tmatl matl;
    TImportMemo memo;
    memo.keepLines = chunk == 0;
    TReadReport report;
    std::string bytes = project;
    ImportSonBytes(bytes, matl, memo, report, chunk == 0 ? std::size_t{1} << 20 : chunk);
    EXPECT_TRUE(memo.failed);
    ASSERT_EQ(report.diagnostics.size(), 3u) << report.Message();
    EXPECT_EQ(report.diagnostics[0].line, 10);
    EXPECT_EQ(report.diagnostics[1].line, 11);
    EXPECT_EQ(report.diagnostics[1].text,
              "Metal \"Au\": its thickness is the variable \"t_au\", which the project does not "
              "define.");
    EXPECT_EQ(report.diagnostics[2].line, 12);
  }
}

// The stack-up holds one permittivity per layer: an anisotropic layer keeps
// its x-y values, the rest of its line read as usual, and a warning names
// the z values dropped.
TEST(SonImport, AnisotropicLayerWarnsOfItsZValues) {
  Tmatl matl;
  TImportMemo memo;
  TReadReport report;
  ImportSonFile(ReaderData("son/anisotropic_sapphire.son"), matl, memo, report);
  EXPECT_FALSE(memo.failed);
  ASSERT_EQ(matl.DielectricCount(), 2);
  const TDielectric& sapphire = *matl.GetDielectric(1);
  EXPECT_EQ(sapphire.name, "Sapphire");
  EXPECT_DOUBLE_EQ(sapphire.thickness, 450);
  EXPECT_DOUBLE_EQ(sapphire.erel, 9.3);
  EXPECT_DOUBLE_EQ(sapphire.tane, 0.0001);
  ASSERT_EQ(report.diagnostics.size(), 3u) << report.Message();
  EXPECT_EQ(report.diagnostics[0].severity, TDiagnosticSeverity::Warning);
  EXPECT_EQ(report.diagnostics[0].line, 12);
  EXPECT_EQ(report.diagnostics[0].text,
            "Dielectric \"Sapphire\" is anisotropic: the stack-up keeps its x-y values "
            "(permittivity 9.3) and drops its z values (permittivity 11.5, permeability 1, loss "
            "tangent 0, magnetic loss tangent 0, conductivity 0).");
  // An isotropic layer has no warning.
  Tmatl plain;
  EXPECT_EQ(ImportText("BOX 0 1 1 1 1 20 0\n450 9.3 1 0 0 0 0 \"Sapphire\"\n", plain), kImported);
}

// A file with no stack-up fails the read and says why: a netlist project,
// or text that is no project at all.
TEST(SonImport, NoStackupFailsTheRead) {
  Tmatl matl;
  TImportMemo memo;
  TReadReport report;
  ImportSonFile(ReaderData("son/netlist_project.son"), matl, memo, report);
  EXPECT_TRUE(memo.failed);
  ASSERT_EQ(report.diagnostics.size(), 1u) << report.Message();
  EXPECT_EQ(report.diagnostics[0].severity, TDiagnosticSeverity::Error);
  EXPECT_EQ(report.diagnostics[0].line, 1);
  EXPECT_EQ(report.diagnostics[0].text,
            "This is a Sonnet netlist project: it connects other projects and data files and "
            "holds no stack-up (no box with dielectric layers) to read.");
  for (const char* text : {"", "\r\n", "FTYP SONPROJ 16 ! Sonnet Project File\nGEO\nEND GEO\n",
                           "<?xml version=\"1.0\"?>\n<Stackup/>\n"}) {
    Tmatl empty;
    TImportMemo failed;
    std::string bytes = text;
    EXPECT_EQ(ImportSonBytes(bytes, empty, failed),
              "The file holds no Sonnet stack-up: it has no box (BOX line), no dielectric layers "
              "and no metal types.")
        << text;
    EXPECT_TRUE(failed.failed) << text;
  }
}

// The stack-up holds no box covers: a cover other than the ones a Sonnet
// export writes (a free-space top, a lossless bottom) is named as lost.
TEST(SonImport, CoversAnExportWouldChangeAreNamed) {
  Tmatl matl;
  TImportMemo memo;
  TReadReport report;
  ImportSonFile(ReaderData("son/lossless_covers.son"), matl, memo, report);
  EXPECT_FALSE(memo.failed);
  EXPECT_EQ(matl.MetalCount(), 1);  // a cover is no metal type
  ASSERT_EQ(report.diagnostics.size(), 4u) << report.Message();
  EXPECT_EQ(report.diagnostics[0].text,
            "The top cover \"Lossless\" (SUP 0 0 0 0) is not kept: the stack-up holds no box "
            "covers, and a Sonnet export writes a free-space top cover.");
  EXPECT_EQ(report.diagnostics[0].line, 7);
  EXPECT_EQ(report.diagnostics[0].severity, TDiagnosticSeverity::Warning);
  EXPECT_EQ(report.diagnostics[1].text,
            "The bottom cover \"Copper cover\" (NOR 58000000 0 17) is not kept: the stack-up "
            "holds no box covers, and a Sonnet export writes a lossless bottom cover.");
  EXPECT_EQ(report.diagnostics[1].line, 8);

  // The covers an export writes pass without a word, whatever their names.
  for (const char* covers : {"TMET \"Free Space\" 0 FREESPACE 376.7303136 0 0 0\n"
                             "BMET \"Lossless\" 0 SUP 0 0 0 0\n",
                             "TMET \"Open\" 0 FREESPACE 376.7303136 0 0 0\n"
                             "BMET \"Gnd\" 0 SUP 0 0 0 0\n"}) {
    Tmatl quiet;
    EXPECT_EQ(ImportText(std::string(covers) + "BOX 0 1 1 1 1 20 0\n1 1 1 0 0 0 0 \"A\"\n", quiet),
              kImported);
  }
}

TEST(SonImport, BoxLayerLinesIncludeBlankOnes) {
  Tmatl matl;
  EXPECT_EQ(ImportText("BOX 2 1 1 1 1 20 0\n"
                       "1 1 1 0 0 0 0 \"A\"\n"
                       "\n"
                       "3 4 1 0.01 0.02 0.5 0 \"Bottom layer\"\n"
                       "4 4 1 0 0 0 0 \"NotALayer\"\n",
                       matl),
            kImported);
  ASSERT_EQ(matl.DielectricCount(), 3);
  EXPECT_DOUBLE_EQ(matl.GetDielectric(1)->thickness, 0);
  EXPECT_EQ(matl.GetDielectric(1)->name, "");
  const TDielectric& bottom = *matl.GetDielectric(2);
  EXPECT_EQ(bottom.name, "Bottom layer");
  EXPECT_DOUBLE_EQ(bottom.tane, 0.01);
  EXPECT_DOUBLE_EQ(bottom.tanm, 0.02);
  EXPECT_DOUBLE_EQ(bottom.sigma, 0.5);
}

TEST(SonImport, MetalTypeLines) {
  struct Case {
    const char* line;
    bool via;
    const char* type;
    double sigma, thickness;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"MET \"Cu\" 1 NOR 5e7 0.5 2",              false, "Normal",          5e7, 2},
      {"MET \"ViaFill\" 1 NOR 5e7 0 2",           true,  "Normal",          5e7, 2},
      {"MET \"M1\" 1 VOL 5e7 SOLID 7",            true,  "Volume",          5e7, 0},
      {"MET \"M1\" 1 VOL 5e7 3",                  true,  "Normal",          5e7, 3},
      {"MET \"Ar\" 1 ARR 5e7 40",                 true,  "Array",           5e7, 0},
      {"MET \"S\" 1 SFC 1 2 3",                   true,  "Surface",         0,   0},
      {"MET \"T\" 1 TMM 5e7 0 2 5",               false, "ThickMetalModel", 5e7, 2},
      {"MET \"R\" 1 RESISTOR 50",                 false, "Resistor",        0,   0},
      {"MET \"R\" 1 RES 50",                      false, "Resistor",        0,   0},
      {"MET \"N\" 1 NAT 1 2",                     false, "Rdc/Rrf",         0,   0},
      {"MET \"G\" 1 SUP 1 2 3 4",                 false, "General",         0,   0},
      {"MET \"Ru\" 1 RUF Gaussian 5e7 2 0.1 0.2 1", false, "RoughMetal",    5e7, 2},
      {"MET \"Se\" 1 SEN 9",                      false, "SenseMetal",      0,   0},
      {"MET \"X\" 1 XYZ 5e7 1 1",                 false, "",                0,   0},
  };
  // clang-format on
  for (const auto& c : cases) {
    Tmatl matl;
    ParseSONString(matl, c.line);
    EXPECT_EQ(matl.son_metal_index, 0);
    if (c.via) {
      ASSERT_EQ(matl.ViaCount(), 1) << c.line;
      ASSERT_EQ(matl.MetalCount(), 0) << c.line;
      const TVia& v = *matl.GetVia(0);
      EXPECT_EQ(v.SonMetalType, c.type) << c.line;
      EXPECT_DOUBLE_EQ(v.sigma, c.sigma) << c.line;
      EXPECT_DOUBLE_EQ(v.thickness, c.thickness) << c.line;
      EXPECT_EQ(v.son_index, 0);
    } else {
      ASSERT_EQ(matl.MetalCount(), 1) << c.line;
      ASSERT_EQ(matl.ViaCount(), 0) << c.line;
      const TMetal& m = *matl.GetMetal(0);
      EXPECT_EQ(m.SonMetalType, c.type) << c.line;
      EXPECT_DOUBLE_EQ(m.sigma, c.sigma) << c.line;
      EXPECT_DOUBLE_EQ(m.thickness, c.thickness) << c.line;
      EXPECT_EQ(m.son_index, 0);
    }
  }
  // Field details the table does not show.
  Tmatl matl;
  for (const char* line :
       {"MET \"T\" 3 TMM 5e7 0.3 2 5", "MET \"R\" 1 RES 50", "MET \"G\" 1 SUP 1 2 3 4",
        "MET \"Ru\" 1 RUF Gaussian 5e7 2 0.1 0.2 1", "MET \"Ar\" 1 ARR 5e7 40",
        "TMET \"Free Space\" 0 FREESPACE 376 0 0 0", "BMET \"Lossless\" 0 SUP 0 0 0 0"})
    ParseSONString(matl, line);
  ASSERT_EQ(matl.MetalCount(), 4);
  EXPECT_EQ(matl.GetMetal(0)->color, 3);
  EXPECT_EQ(matl.GetMetal(0)->numSheets, 5);
  EXPECT_DOUBLE_EQ(matl.GetMetal(0)->currentRatio, 0.3);
  EXPECT_EQ(matl.GetMetal(1)->numSheets, 0);  // only TMM reads a sheet count
  EXPECT_DOUBLE_EQ(matl.GetMetal(1)->Rdc, 50);
  EXPECT_DOUBLE_EQ(matl.GetMetal(2)->Ls, 4);
  EXPECT_EQ(matl.GetMetal(3)->crossSection, "Gaussian");
  EXPECT_DOUBLE_EQ(matl.GetMetal(3)->botRough, 0.2);
  EXPECT_EQ(matl.GetMetal(3)->son_index, 3);
  EXPECT_DOUBLE_EQ(matl.GetVia(0)->fillfactor, 40);
  EXPECT_EQ(matl.GetVia(0)->son_index, 4);
  EXPECT_EQ(matl.son_metal_index, 4);  // the covers are no metal types
}

const char* const kTwoTypes =
    "LNG UM\n"
    "MET \"Copper\" 1 NOR 5e7 0 2\n"
    "MET \"Via\" 2 VOL 4e7 SOLID\n"
    "BOX 2 1 1 1 1 20 0\n"
    "1 1 1 0 0 0 0 \"A\"\n"
    "1 1 1 0 0 0 0 \"B\"\n"
    "1 1 1 0 0 0 0 \"C\"\n";

TEST(SonImport, PolygonsBindTypesToLevels) {
  Tmatl matl;
  EXPECT_EQ(ImportText(std::string(kTwoTypes) +
                           "NUM 9\n"
                           "0 4 0 N 1 1 1 100 100 0 0 0 Y\n1 1\nEND\n"
                           "0 4 0 N 2 1 1 100 100 0 0 0 Y\nEND\n"
                           "MET POL 1 4 \"x\"\n2 4 0 N 3 1 1 100 100 0 0 0 Y\nEND\n"
                           "1 4 -1 N 4 1 1 100 100 0 0 0 Y\nEND\n"
                           "1 4 -1 N 5 1 1 100 100 0 0 0 Y\nEND\n"
                           "VIA POLYGON\n0 4 0 N 6 1 1 100 100 0 0 0 Y\nTOLEVEL GND RING\nEND\n"
                           "VIA POLYGON\n0 4 0 N 7 1 1 100 100 0 0 0 Y\nTOLEVEL GND RING\nEND\n"
                           "VIA POLYGON\n1 4 1 N 8 1 1 100 100 0 0 0 Y\nTOLEVEL 2 RING\nEND\n"
                           "BRI POLY 1 4 0\n2 4 0 N 9\nEND\n"
                           "END GEO\n",
                       matl),
            kImported);
  ASSERT_EQ(matl.MetalCount(), 3);
  EXPECT_EQ(matl.GetMetal(0)->MetalName, "Copper");
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "0");
  EXPECT_EQ(matl.GetMetal(1)->MetalName, "Copper_2");
  EXPECT_EQ(matl.GetMetal(1)->SonLevel, "2");
  EXPECT_EQ(matl.GetMetal(1)->son_index, 0);
  EXPECT_EQ(matl.GetMetal(2)->MetalName, "Lossless_1");
  ASSERT_EQ(matl.ViaCount(), 2);
  // A planar type used as a via gives a via with the values of the last
  // metal of that type, once.
  const TVia& planar = *matl.GetVia(1);
  EXPECT_EQ(planar.MetalName, "Copper_2_0");  // the last metal of that type
  EXPECT_EQ(planar.SonMetalType, "Normal");
  EXPECT_DOUBLE_EQ(planar.sigma, 5e7);
  EXPECT_DOUBLE_EQ(planar.thickness, 2);
  EXPECT_EQ(planar.SonLevel, "0");
  EXPECT_EQ(planar.SonToLevel, "GND");
  EXPECT_EQ(matl.GetVia(0)->SonLevel, "1");
  EXPECT_EQ(matl.GetVia(0)->SonToLevel, "2");
}

TEST(SonImport, MappingEdgeCases) {
  Tmatl matl;
  MapMetal(matl, -1, "1");  // nothing while there is no metal
  EXPECT_EQ(matl.MetalCount(), 0);
  ParseSONString(matl, "MET \"Cu\" 1 NOR 5e7 0 2");
  ParseSONString(matl, "MET \"V\" 1 VOL 5e7 SOLID");
  MapMetal(matl, 7, "0");  // an index of no type
  MapVia(matl, 7, "0", "1");
  EXPECT_EQ(matl.MetalCount(), 1);
  EXPECT_EQ(matl.ViaCount(), 1);
  MapVia(matl, 1, "0", "1");
  MapVia(matl, 1, "1", "2");
  MapVia(matl, 1, "1", "2");
  MapVia(matl, -1, "2", "GND");
  ASSERT_EQ(matl.ViaCount(), 3);
  EXPECT_EQ(matl.GetVia(1)->MetalName, "V_1");
  EXPECT_EQ(matl.GetVia(1)->SonToLevel, "2");
  EXPECT_EQ(matl.GetVia(2)->MetalName, "Lossless_2");
  EXPECT_EQ(matl.GetVia(2)->SonToLevel, "GND");
  EXPECT_EQ(matl.GetVia(2)->SonMetalType, "Volume");
}

TEST(SonImport, PolygonListEdges) {
  struct Case {
    const char* tail;  // after two metal types and three box layers
    const char* message;
    int metals;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // NUM 0 passes over the next line, which therefore adds no metal type
      {"NUM 0\nMET \"Skipped\" 1 NOR 1 0 1\nMET \"Read\" 1 NOR 1 0 1\n", kImported, 2},
      // a count beyond the end of the text stops there
      {"NUM 1000000\n0 4 0 N 1\nEND\n0 4 0 N 1\n",                         kImported, 1},
      {"NUM 2147483647\nVIA POLYGON\n",                                    kImported, 1},
      {"NUM 2\nVIA POLYGON\n0 4 1 N 1\n",                                  kImported, 1},
      // strict integers: a bad count or index stops the import with its message
      {"NUM x\n",                                                  "Cannot convert \"x\"", 1},
      {"NUM 1\n0 4 1.5 N 1\nEND\nEND GEO\nMET \"Late\" 1 NOR 1 0 1\n",
                                                                "Cannot convert \"1.5\"", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    Tmatl matl;
    EXPECT_EQ(ImportText(std::string(kTwoTypes) + c.tail, matl), c.message) << c.tail;
    EXPECT_EQ(matl.MetalCount(), c.metals) << c.tail;
    EXPECT_EQ(matl.DielectricCount(), 3) << c.tail;  // what was read before an error stays
  }
  Tmatl matl;
  EXPECT_EQ(ImportText("BOX two\n1 1 1 0 0 0 0 \"A\"\n", matl), "Cannot convert \"two\"");
  EXPECT_EQ(matl.DielectricCount(), 0);
}

TEST(SonImport, EncodingsAndLineEndsReadAlike) {
  // Windows-1252 bytes, CR LF, a lone CR and a last line without an ending.
  Tmatl matl;
  ImportText(
      "LNG UM\r\nMET \"K\xfchl\" 1 NOR 5e7 0 2\rBOX 0 1 1 1 1 20 0\r\n"
      "1 1 1 0 0 0 0 \"Luft\"\r\nNUM 1\n0 4 0 N\nEND",
      matl);
  ASSERT_EQ(matl.MetalCount(), 1);
  EXPECT_EQ(matl.GetMetal(0)->MetalName, "K\xc3\xbchl");
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "0");
  ASSERT_EQ(matl.DielectricCount(), 1);

  // A byte that is no UTF-8 in a polygon point makes the whole project
  // Windows-1252, also for a name read before it.
  Tmatl mixed;
  ImportText("MET \"Caf\xc3\xa9\" 1 NOR 1 0 1\nNUM 1\n0 4 0 N\n\xff 1\nEND\n", mixed);
  ASSERT_EQ(mixed.MetalCount(), 1);
  EXPECT_EQ(mixed.GetMetal(0)->MetalName, "Caf\xc3\x83\xc2\xa9");

  // The first byte above 127 in a polygon's level: the level is converted
  // however the buffer cuts the header.
  Tmatl level;
  ImportText("MET \"Cu\" 1 NOR 1 0 1\nNUM 2\n0 4 0 N\nEND\n1\xf3 4 0 N\nEND\n", level);
  ASSERT_EQ(level.MetalCount(), 2);
  EXPECT_EQ(level.GetMetal(1)->MetalName, "Cu_1\xc3\xb3");

  // UTF-16 with a byte-order mark.
  std::string utf16 = "\xff\xfe";
  for (char c : std::string("MET \"Cu\" 1 NOR 5e7 0 2\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  Tmatl wide;
  Tmatl streamed;
  TImportMemo memo;
  memo.keepLines = false;
  std::string bytes = utf16;
  ImportSonBytes(bytes, streamed, memo);
  EXPECT_EQ(memo.encoding, TextEncoding::Utf16LE);
  ImportText(utf16, wide);
  ASSERT_EQ(wide.MetalCount(), 1);
  EXPECT_EQ(wide.GetMetal(0)->MetalName, "Cu");

  // UTF-16 without a mark is told by its NUL bytes, streamed or kept.
  for (const bool keep : {false, true}) {
    Tmatl unmarked;
    TImportMemo plain;
    plain.keepLines = keep;
    std::string rest = utf16.substr(2);
    ImportSonBytes(rest, unmarked, plain);
    ASSERT_EQ(unmarked.MetalCount(), 1) << keep;
    EXPECT_EQ(unmarked.GetMetal(0)->MetalName, "Cu");
    EXPECT_EQ(plain.encoding, TextEncoding::Utf16LE);
  }
}

// Header words are read in place from the bytes where they lie; words that
// reach past the first 16 bytes of a header, or a line of blanks there, read
// as anywhere else.
TEST(SonImport, HeaderWordsReachingPastSixteenBytes) {
  Tmatl matl;
  EXPECT_EQ(ImportText("MET \"Cu\" 1 NOR 5e7 0 2\nMET \"Au\" 1 NOR 4e7 0 2\nNUM 4\n"
                       "               7 4 0 N\nEND\n"
                       "12345678901234567 4 0 N\nEND\n"
                       "2 4 0000000000000000001 N\nEND\n"
                       "\t3\t4\t1\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n1 1\nEND\nEND GEO\n",
                       matl),
            kImported);
  ASSERT_EQ(matl.MetalCount(), 4);
  EXPECT_EQ(matl.GetMetal(0)->SonLevel, "7");
  EXPECT_EQ(matl.GetMetal(1)->SonLevel, "2");
  EXPECT_EQ(matl.GetMetal(1)->MetalName, "Au");
  EXPECT_EQ(matl.GetMetal(2)->MetalName, "Cu_12345678901234567");
  EXPECT_EQ(matl.GetMetal(3)->MetalName, "Au_3");
}

// A path that is no readable file fails with the reason, whether the text
// is kept or streamed; nothing is reported as imported.
TEST(SonImport, UnreadablePathsFail) {
  const auto dir = ReaderTempDir();
  std::filesystem::create_directory(dir / "folder.son");
  for (const bool keep : {false, true}) {
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {(dir / "folder.son").string(), "folder"},
             {(dir / "missing.son").string(), "No such file"}}) {
      Tmatl matl;
      TImportMemo memo;
      memo.keepLines = keep;
      const std::string message = ImportSonFile(path, matl, memo);
      EXPECT_TRUE(memo.failed) << path << keep;
      EXPECT_NE(message.find("Cannot open file"), std::string::npos) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
      EXPECT_FALSE(memo.text);
    }
  }
  std::filesystem::remove_all(dir);
}

// The editor keeps the project once, as UTF-8 text with a line index, and
// the stack-up is read from that same text.
TEST(SonImport, KeptTextIsTheDecodedInput) {
  struct Case {
    std::string bytes;
    std::string text;
    TextEncoding encoding;
  };
  const std::string body = "MET \"K\xc3\xbchl\" 1 NOR 5e7 0 2\r\nNUM 1\n0 4 0 N\nEND\n";
  std::string wide = "\xff\xfe";
  for (char c : std::string("MET \"Cu\" 1 NOR 5e7 0 2\r\n")) {
    wide += c;
    wide += '\0';
  }
  const std::vector<Case> cases = {
      {body, body, TextEncoding::Ansi},
      {"\xef\xbb\xbf" + body, body, TextEncoding::Utf8Bom},
      {"MET \"K\xfchl\" 1 NOR 5e7 0 2\r\nNUM 1\n0 4 0 N\nEND\n", body, TextEncoding::Ansi},
      {wide, "MET \"Cu\" 1 NOR 5e7 0 2\r\n", TextEncoding::Utf16LE},
  };
  for (const auto& c : cases) {
    Tmatl matl;
    TImportMemo memo;
    std::string bytes = c.bytes;
    EXPECT_EQ(ImportSonBytes(bytes, matl, memo), kImported);
    ASSERT_TRUE(memo.text) << c.bytes;
    EXPECT_EQ(memo.text->text(), c.text) << c.bytes;
    EXPECT_EQ(memo.encoding, c.encoding) << c.bytes;
    EXPECT_TRUE(memo.set);
    EXPECT_TRUE(memo.lines.empty());
    ASSERT_EQ(matl.MetalCount(), 1) << c.bytes;
    EXPECT_EQ(memo.text->line(0).substr(0, 5), "MET \"");
  }
}

}  // namespace

namespace {

// One index kept over a whole run of bindings must decide exactly as a fresh
// look at the lists does for every single binding.
TEST(SonImport, KeptMapIndexAgreesWithAFreshLookEveryTime) {
  const char* const types[] = {"MET \"Cu\" 1 NOR 5e7 0 2", "MET \"V\" 2 VOL 5e7 SOLID",
                               "MET \"Au\" 3 NOR 4e7 0 1", "MET \"Via2\" 4 NOR 3e7 0 1"};
  Tmatl kept, fresh;
  TSonMapIndex index;
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 4000; ++step) {
    const unsigned what = next(20);
    if (what == 0) {  // now and then a new metal type line between the polygons
      const char* line = types[next(4)];
      ParseSONString(kept, line);
      ParseSONString(fresh, line);
      continue;
    }
    const int type = static_cast<int>(next(7)) - 1;
    const std::string level = std::to_string(next(5));
    const std::string to = next(2) ? "GND" : std::to_string(next(5));
    if (what % 2) {
      MapMetal(kept, type, level, index);
      MapMetal(fresh, type, level);
    } else {
      MapVia(kept, type, level, to, index);
      MapVia(fresh, type, level, to);
    }
  }
  EXPECT_GT(kept.MetalCount() + kept.ViaCount(), 20);
  EXPECT_EQ(MatlLines(kept), MatlLines(fresh));
  ASSERT_EQ(kept.MetalCount(), fresh.MetalCount());
  for (int i = 0; i < kept.MetalCount(); ++i)
    EXPECT_EQ(kept.GetMetal(i)->son_index, fresh.GetMetal(i)->son_index);
}

TEST(SonImport, ThousandsOfLevelsOfOneType) {
  std::string text = "MET \"Cu\" 1 NOR 5e7 0 2\nNUM 20000\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + " 4 0 N\nEND\n";
  Tmatl matl;
  EXPECT_EQ(ImportText(text, matl), kImported);
  ASSERT_EQ(matl.MetalCount(), 20000);
  EXPECT_EQ(matl.GetMetal(19999)->MetalName, "Cu_19999");
}

}  // namespace
