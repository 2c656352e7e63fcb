#include <gtest/gtest.h>

#include "FormatsTestUtil.h"
#include "formats/kicad/KicadBoard.h"
#include "formats/kicad/SExpr.h"

namespace {

struct TLayerCase {
  const char* name;
  double thickness, erel, tane;
};

struct TCopperCase {
  const char* layerName;
  const char* level;
  double thickness;
};

void ExpectStackup(const Tmatl& m, const std::vector<TLayerCase>& layers,
                   const std::vector<TCopperCase>& coppers) {
  ASSERT_EQ(m.DielectricCount(), static_cast<int>(layers.size()));
  for (size_t i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(i);
    const TDielectric& d = *m.GetDielectric(static_cast<int>(i));
    EXPECT_EQ(d.name, layers[i].name);
    EXPECT_NEAR_REL(d.thickness, layers[i].thickness);
    EXPECT_EQ(d.erel, layers[i].erel);
    EXPECT_EQ(d.tane, layers[i].tane);
  }
  ASSERT_EQ(m.MetalCount(), static_cast<int>(coppers.size()));
  for (size_t i = 0; i < coppers.size(); ++i) {
    const TMetal& metal = *m.GetMetal(static_cast<int>(i));
    SCOPED_TRACE(metal.LayerName);
    EXPECT_EQ(metal.LayerName, coppers[i].layerName);
    EXPECT_EQ(metal.SonLevel, coppers[i].level);
    EXPECT_NEAR_REL(metal.thickness, coppers[i].thickness);
    EXPECT_EQ(metal.SonMetalType, "ThickMetalModel");
    EXPECT_EQ(metal.MetalName, "Copper");
    EXPECT_EQ(metal.sigma, 5.8e7);
  }
}

TEST(KicadRead, FourLayerBoardGivesSevenLayersAndFourCoppers) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("four_layer.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  // clang-format off
  ExpectStackup(*r.matl,
                {{"Air",    1000,   1,   0},
                 {"LPI",    10,     3.3, 0.025},
                 {"FR4",    210.4,  4.4, 0.02},
                 {"FR4",    1065,   4.6, 0.018},
                 {"FR4",    210.4,  4.4, 0.02},
                 {"B.Mask", 10,     3.3, 0.025},
                 {"Air",    1000,   1,   0}},
                {{"Top Layer",           "1", 35},
                 {"GND Plane",           "2", 17.5},
                 {"In2.Cu",              "3", 17.5},
                 {"Bottom \"B\" Layer",  "4", 35}});
  // clang-format on
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note, "105 um thinner"));
  EXPECT_FALSE(HasDiagnostic(r, TDiagnosticSeverity::Warning, ""));
}

TEST(KicadRead, SubLayersFollowEachOtherAndInheritMissingValues) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("sublayers_kicad9.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  // clang-format off
  ExpectStackup(*r.matl,
                {{"Air",    1000, 1,   0},
                 {"F.Mask", 10,   1,   0},
                 {"2116",   100,  4.2, 0.02},
                 {"1080",   80,   3.9, 0.021},
                 {"FR4",    600,  4.5, 0.02},
                 {"2116",   100,  4.2, 0.02},
                 {"2116",   50,   4.2, 0.02},
                 {"B.Mask", 10,   1,   0},
                 {"Air",    1000, 1,   0}},
                {{"F.Cu",   "1", 35},
                 {"In1.Cu", "3", 35},
                 {"In2.Cu", "4", 35},
                 {"B.Cu",   "6", 35}});
  // clang-format on
}

TEST(KicadRead, FailedReads) {
  struct Case {
    std::string text;
    std::string message;
    int line;
  };
  const Case cases[] = {
      {"(kicad_pcb (version 20240108)\n (setup (pad_to_mask_clearance 0)))", "no stack-up", 2},
      {"(kicad_pcb (version 4))", "no stack-up", 1},
      {"(module x)", "not a KiCad board", -1},
      {"(kicad_pcb\n (setup\n", "a list is not closed", 2},
      {"(kicad_pcb))", "without a matching", 1},
      {"(kicad_pcb (layers (0 \"F.Cu\n signal)))", "string is not closed", 1},
      {std::string(300, '(') + std::string(300, ')'), "nested deeper", 1},
      {"", "not a KiCad board", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const TFormatReadResult r = ReadKicadBoard(c.text);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Error, c.message, c.line)) << r.Message();
  }
}

TEST(KicadRead, FaultsInTheStackupAreReportedAndTheRestIsRead) {
  const std::string board =
      "(kicad_pcb (layers (0 F.Cu signal) (31 B.Cu signal) (2 In1.Cu signal))\n"
      "(setup (stackup\n"
      "(layer F.Mask (type \"Top Solder Mask\"))\n"
      "(layer F.Cu (type copper) (thickness abc))\n"
      "(layer \"dielectric 1\" (type core) (thickness 1.5))\n"
      "(layer B.Cu (type copper) (thickness 0.035))\n"
      ")))";
  const TFormatReadResult r = ReadKicadBoard(board);
  ASSERT_FALSE(r.failed) << r.Message();
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note, "no thickness and is left out", 3));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "\"abc\" is not a number", 4));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "gives no epsilon_r", 5));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "lists 3 copper layers", 2));
  ASSERT_EQ(r.matl->DielectricCount(), 3);
  ASSERT_EQ(r.matl->MetalCount(), 2);
  EXPECT_EQ(r.matl->GetMetal(0)->thickness, 0);
  EXPECT_EQ(r.matl->GetMetal(0)->SonLevel, "0");
  EXPECT_EQ(r.matl->GetMetal(1)->SonLevel, "1");
}

TEST(KicadRead, EveryPrefixOfTheFixtureReadsWithoutCrashing) {
  const std::string text = FormatsText("four_layer.kicad_pcb");
  int failed = 0;
  for (size_t n = 0; n < text.size(); ++n) failed += ReadKicadBoard(text.substr(0, n)).failed;
  // Every list closes only with the board's last parenthesis.
  EXPECT_EQ(failed, static_cast<int>(text.rfind(')') + 1));
}

TEST(SExpr, AtomsStringsAndEscapes) {
  const TSExprParse p = ParseSExpr("(a \"b c\" \"q\\\"\\\\\\n\" (d) e)\n(f)");
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.roots.size(), 2u);
  const TSExpr& a = p.roots[0];
  ASSERT_EQ(a.items.size(), 5u);
  EXPECT_EQ(a.Head(), "a");
  EXPECT_EQ(a.TextAt(1), "b c");
  EXPECT_EQ(a.items[1].kind, TSExpr::Kind::String);
  EXPECT_EQ(a.TextAt(2), "q\"\\\n");
  EXPECT_EQ(a.items[3].Head(), "d");
  EXPECT_EQ(a.TextAt(3), "");
  EXPECT_EQ(a.TextAt(4), "e");
  EXPECT_EQ(p.roots[1].line, 2);
  EXPECT_NE(a.Find("d"), nullptr);
  EXPECT_EQ(a.Find("f"), nullptr);
}

TEST(SExpr, KeepsOnlyTheWantedSecondLevelListsButChecksTheOthers) {
  const TSExprParse p = ParseSExpr("(a (b 1 (c \")\")) (d 2) (\"s\") () (e (f)))", {"d", "e"});
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.roots.size(), 1u);
  const TSExpr& a = p.roots[0];
  ASSERT_EQ(a.items.size(), 4u);
  EXPECT_EQ(a.items[1].Head(), "d");
  EXPECT_TRUE(a.items[2].items.empty());
  EXPECT_EQ(a.items[3].Head(), "e");
  ASSERT_EQ(a.items[3].items.size(), 2u);  // below the second level everything is kept
  EXPECT_EQ(a.items[3].items[1].Head(), "f");

  // A skipped list is still checked for its closing and its depth.
  EXPECT_FALSE(ParseSExpr("(a (b (c)", {"d"}).ok);
  EXPECT_FALSE(ParseSExpr("(a (b \"x)))", {"d"}).ok);
  EXPECT_FALSE(ParseSExpr("(a " + std::string(300, '(') + std::string(301, ')'), {"d"}).ok);
}

TEST(SExpr, NestingUpToTheBoundIsRead) {
  const int depth = kMaxSExprDepth;
  const TSExprParse ok = ParseSExpr(std::string(depth, '(') + std::string(depth, ')'));
  EXPECT_TRUE(ok.ok) << ok.error;
  const TSExprParse deep = ParseSExpr(
      std::string(100000, '(') + std::string(100000, ')'));  // would overflow a recursive reader
  EXPECT_FALSE(deep.ok);
}

}  // namespace
