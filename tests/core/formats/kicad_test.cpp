#include <gtest/gtest.h>

#include "FormatsTestUtil.h"
#include "MemoryLimitTestUtil.h"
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
  const char* model = "ThickMetalModel";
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
    EXPECT_EQ(metal.SonMetalType, coppers[i].model);
    EXPECT_EQ(metal.MetalName, "Copper");
    EXPECT_EQ(metal.sigma, 5.8e7);
  }
}

// Each copper fills a layer of its own thickness: of the mask outside, of the
// prepreg pressed around an inner copper (here the one away from the core).
TEST(KicadRead, FourLayerBoardGivesEachCopperALayerOfItsOwn) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("four_layer.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  // clang-format off
  ExpectStackup(*r.matl,
                {{"Air",    1000,   1,   0},
                 {"LPI",    10,     3.3, 0.025},
                 {"LPI",    35,     3.3, 0.025},
                 {"FR4",    210.4,  4.4, 0.02},
                 {"FR4",    17.5,   4.4, 0.02},
                 {"FR4",    1065,   4.6, 0.018},
                 {"FR4",    17.5,   4.4, 0.02},
                 {"FR4",    210.4,  4.4, 0.02},
                 {"B.Mask", 35,     3.3, 0.025},
                 {"B.Mask", 10,     3.3, 0.025},
                 {"Air",    1000,   1,   0}},
                {{"Top Layer",           "2", 35},
                 {"GND Plane",           "4", 17.5},
                 {"In2.Cu",              "6", 17.5},
                 {"Bottom \"B\" Layer",  "8", 35}});
  // clang-format on
  EXPECT_FALSE(HasDiagnostic(r, TDiagnosticSeverity::Warning, ""));
  EXPECT_TRUE(r.matl->ViaList.empty());  // the board has no via
}

// Heights above the bottom of the lower air: the bottom copper hangs below the
// prepreg into the mask side, the top copper sits on the prepreg, and the
// board between the air layers is as thick as KiCad's stack-up (1610.8 um).
TEST(KicadRead, CoppersLieWhereTheBoardHasThem) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("four_layer.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  Tmatl& m = *r.matl;
  m.SetDependencies();
  struct Case {
    const char* layer;
    double zmin, zmax;
  };
  const Case cases[] = {{"Top Layer", 2565.8, 2600.8},
                        {"GND Plane", 2337.9, 2355.4},
                        {"In2.Cu", 1255.4, 1272.9},
                        {"Bottom \"B\" Layer", 1010, 1045}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    const TMetal* metal = m.GetMetalByLayerName(c.layer);
    ASSERT_NE(metal, nullptr);
    EXPECT_NEAR(metal->zmin, c.zmin, 1e-9);
    EXPECT_NEAR(metal->zmax, c.zmax, 1e-9);
  }
  EXPECT_NEAR(m.GetDielectric(0)->zmin - m.GetDielectric(m.DielectricCount() - 1)->zmax, 1610.8,
              1e-9);
}

// The layer table's entry is (ordinal name type [user-name]) with flags such
// as hide as bare words: only a quoted word that is no flag names a layer.
// A solder mask without epsilon_r gets the permittivity of a solder mask,
// with a note naming it.
TEST(KicadRead, LayerTableFlagsAreNoNamesAndAMaskWithoutPermittivityIsNoted) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("layer_flags.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  // clang-format off
  ExpectStackup(*r.matl,
                {{"Air",    1000, 1,   0},
                 {"F.Mask", 10,   3.3, 0},
                 {"F.Mask", 35,   3.3, 0},
                 {"FR4",    200,  4.4, 0.02},
                 {"FR4",    35,   4.4, 0.02},
                 {"FR4",    900,  4.6, 0.018},
                 {"FR4",    35,   4.4, 0.02},
                 {"FR4",    200,  4.4, 0.02},
                 {"Epoxy",  35,   3.8, 0.01},
                 {"Epoxy",  12,   3.8, 0.01},
                 {"Air",    1000, 1,   0}},
                {{"Top",    "2", 35},
                 {"In1.Cu", "4", 35},
                 {"In2.Cu", "6", 35},
                 {"B.Cu",   "8", 35}});
  // clang-format on
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note,
                            "Solder mask \"F.Mask\" gives no epsilon_r; 3.3", 13));
  EXPECT_TRUE(
      HasDiagnostic(r, TDiagnosticSeverity::Note, "no loss_tangent: it is read as lossless", 13));
  EXPECT_FALSE(HasDiagnostic(r, TDiagnosticSeverity::Note, "\"B.Mask\""));
  int maskNotes = 0;
  for (const auto& d : r.diagnostics) maskNotes += d.text.find("gives no epsilon_r") != d.text.npos;
  EXPECT_EQ(maskNotes, 1) << r.Message();
}

// One via per distinct span of the board's vias, whatever their order of
// layers or their kind; a via reaching a layer the stack-up lacks is named.
TEST(KicadRead, ViasGiveOneViaPerSpan) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("via_spans.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  const Tmatl& m = *r.matl;
  // Layers: air, mask, F.Cu, prepreg, In1.Cu, core, In2.Cu, prepreg, B.Cu, mask, air.
  ASSERT_EQ(m.DielectricCount(), 11);
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"F.Cu-In1.Cu", "2", "4"}, {"F.Cu-B.Cu", "2", "8"}, {"In1.Cu-In2.Cu", "4", "6"}};
  ASSERT_EQ(m.ViaCount(), 3) << r.Message();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TVia& v = *m.GetVia(static_cast<int>(i));
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(v.LayerName, cases[i].name);
    EXPECT_EQ(v.SonLevel, cases[i].from);
    EXPECT_EQ(v.SonToLevel, cases[i].to);
    EXPECT_EQ(v.MetalName, "Copper");
    EXPECT_EQ(v.sigma, kKicadCopperSigma);
  }
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "\"In5.Cu\""));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note, "F.Cu-B.Cu (3)"));
}

// A copper layer listed twice and vias of a kind without (layers ...): read
// without harm, the latter named.
TEST(KicadRead, OddViasAndCoppers) {
  const std::string board =
      "(kicad_pcb (setup (stackup\n"
      "(layer F.Cu (type copper) (thickness 0.035))\n"
      "(layer d (type core) (thickness 1) (epsilon_r 4))\n"
      "(layer F.Cu (type copper) (thickness 0.035))\n"
      "(layer e (type core) (thickness 1) (epsilon_r 4))\n"
      "(layer B.Cu (type copper) (thickness 0.035))))\n"
      "(via (at 1 1) (layers F.Cu B.Cu))\n"
      "(via micro (at 2 2) (size 0.3))\n"
      "(via (at 3 3)))";
  const TFormatReadResult r = ReadKicadBoard(board);
  ASSERT_FALSE(r.failed) << r.Message();
  ASSERT_EQ(r.matl->ViaCount(), 1);
  EXPECT_EQ(r.matl->GetVia(0)->LayerName, "F.Cu-B.Cu");
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "1 blind or micro vias", 8));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note, "F.Cu-B.Cu (2)"));
}

TEST(KicadRead, SubLayersFollowEachOtherAndInheritMissingValues) {
  const TFormatReadResult r = ReadKicadBoard(FormatsText("sublayers_kicad9.kicad_pcb"));
  ASSERT_FALSE(r.failed) << r.Message();
  // clang-format off
  ExpectStackup(*r.matl,
                {{"Air",    1000, 1,   0},
                 {"F.Mask", 10,   3.3, 0},
                 {"F.Mask", 35,   3.3, 0},
                 {"2116",   100,  4.2, 0.02},
                 {"1080",   80,   3.9, 0.021},
                 {"1080",   35,   3.9, 0.021},
                 {"FR4",    600,  4.5, 0.02},
                 {"2116",   35,   4.2, 0.02},
                 {"2116",   100,  4.2, 0.02},
                 {"2116",   50,   4.2, 0.02},
                 {"B.Mask", 35,   3.3, 0},
                 {"B.Mask", 10,   3.3, 0},
                 {"Air",    1000, 1,   0}},
                {{"F.Cu",   "2",  35},
                 {"In1.Cu", "5",  35},
                 {"In2.Cu", "7",  35},
                 {"B.Cu",   "10", 35}});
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
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Note, "gives no loss_tangent", 5));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "lists 3 copper layers", 2));
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Warning, "\"F.Cu\" has no thickness", 4));
  // Air, core, the layer of B.Cu (of the air outside), air.
  ASSERT_EQ(r.matl->DielectricCount(), 4);
  ASSERT_EQ(r.matl->MetalCount(), 2);
  EXPECT_EQ(r.matl->GetMetal(0)->thickness, 0);
  EXPECT_EQ(r.matl->GetMetal(0)->SonMetalType, "Normal");
  EXPECT_EQ(r.matl->GetMetal(0)->SonLevel, "0");
  EXPECT_EQ(r.matl->GetMetal(1)->SonLevel, "2");
  EXPECT_EQ(r.matl->GetDielectric(2)->name, "Air");
  EXPECT_EQ(r.matl->GetDielectric(2)->thickness, 35);
}

TEST(KicadRead, EveryPrefixOfTheFixtureReadsWithoutCrashing) {
  const std::string text = FormatsText("four_layer.kicad_pcb");
  int failed = 0;
  for (size_t n = 0; n < text.size(); ++n) failed += ReadKicadBoard(text.substr(0, n)).failed;
  // Every list closes only with the board's last parenthesis.
  EXPECT_EQ(failed, static_cast<int>(text.rfind(')') + 1));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(KicadRead, RunningOutOfMemoryIsSaidSo) {
  // A setup is kept whole: two million words in it need far more than 24 MB.
  std::string board = "(kicad_pcb (setup (stackup";
  for (int i = 0; i < 2000000; ++i) board += " w";
  board += ")))";
  TFormatReadResult r;
  {
    TDataGrowthLimit limit(size_t{24} << 20);
    r = ReadKicadBoard(board);
  }
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(HasDiagnostic(r, TDiagnosticSeverity::Error, "not enough memory")) << r.Message();
}
#endif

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
  TSExprFilter filter;
  filter.root = "a";
  filter.keep = {"d", "e"};
  const TSExprParse p =
      ParseSExpr("(x (d 1)) (a (b 1 (c \")\")) (d 2) (\"s\") () (e (f))) (a (d 3))", filter);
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
  filter.keep = {"d"};
  EXPECT_FALSE(ParseSExpr("(a (b (c)", filter).ok);
  EXPECT_FALSE(ParseSExpr("(a (b \"x)))", filter).ok);
  EXPECT_FALSE(ParseSExpr("(a " + std::string(300, '(') + std::string(301, ')'), filter).ok);
  EXPECT_FALSE(ParseSExpr("(x \"open)", filter).ok);
}

TEST(SExpr, VisitedListsAreHandedOverAndBareWordsOfTheRootDropped) {
  std::vector<std::string> seen;
  TSExprFilter filter;
  filter.root = "a";
  filter.keep = {"k"};
  filter.visit = {"v"};
  filter.onVisit = [&](const TSExpr& v) {
    std::string text;
    for (const auto& item : v.items) text += (item.IsList() ? item.Head() : item.text) + " ";
    seen.push_back(text);
  };
  const TSExprParse p = ParseSExpr("(a word (v 1 (l x)) \"s\" (k) (v 2) (w (v 3)))", filter);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(seen, (std::vector<std::string>{"v 1 l ", "v 2 "}));
  ASSERT_EQ(p.roots.size(), 1u);
  ASSERT_EQ(p.roots[0].items.size(), 2u);
  EXPECT_EQ(p.roots[0].items[1].Head(), "k");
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
