// Empire layer files: numbering, names, box size from the preferences, and a
// stack-up without dielectrics.
#include "formats/empire/write_Empire.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/ExportTestUtil.h"
#include "formats/matl/MatlRecords.h"
#include "model/Str_util.h"

using namespace exporttest;

namespace {

std::vector<std::string> Lines(const Tmatl& matl, const Preferences& prefs = Preferences()) {
  std::vector<std::string> lines;
  WriteEmpireModel(matl, lines, prefs);
  return lines;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  return found;
}

TEST(Empire, NoDielectricsNoBoxesAndNoPreferencesRead) {
  auto matl = StackupFromLines({"MATERIAL \"Gold\" 0 0 0 0 1 \"Normal\" INF 2 0 2",
                                "VMATERIAL \"Plug\" 0 0 0 1 \"Volume\" 1000 10 100 \"Solid\" "});
  Preferences prefs;
  prefs.CellSizeX = "abc";  // never read
  const auto lines = Lines(*matl, prefs);
  ASSERT_EQ(lines.size(), 5u + 2 * 13u + 1u);
  EXPECT_EQ(lines[5], "LAYER 2");
  // A lossless metal writes its conductivity as a number.
  EXPECT_EQ(lines[6], "texts     ['name Gold','material 1 1E20 200 ']");
  EXPECT_EQ(lines[18], "LAYER 3");
  EXPECT_EQ(lines[19], "texts     ['name Plug','material 1 1000 250 ']");
  EXPECT_EQ(lines.back(), "CURRENT_LAYER 2");
}

TEST(Empire, BoxesFollowTheDielectricsAndThePreferences) {
  auto matl = StackupFromLines(
      {"DIEL 1 1 1 0 0 0 \"A\"", "DIEL 2 3 1 0 0 0.5 \"B\"", "DIEL 4 5 1 0 0 0 \"C\""});
  Preferences prefs;
  prefs.CellSizeX = "0.5";
  prefs.NumCellsX = "300";
  prefs.CellSizeY = "2";
  prefs.NumCellsY = "100";
  const auto lines = Lines(*matl, prefs);
  EXPECT_EQ(Matching(lines, "BOX "),
            (std::vector<std::string>{"BOX 5001", "BOX 5002", "BOX 5003"}));
  EXPECT_EQ(Matching(lines, " layer_"),
            (std::vector<std::string>{" layer_\t2", " layer_\t3", " layer_\t4"}));
  EXPECT_EQ(Matching(lines, " points"),
            (std::vector<std::string>{" points\t[0,150,0,200,6,7]", " points\t[0,150,0,200,4,6]",
                                      " points\t[0,150,0,200,0,4]"}));
  EXPECT_EQ(Matching(lines, "texts     ['name B"),
            (std::vector<std::string>{"texts     ['name B','material 3 0.5 100 ']"}));
  EXPECT_EQ(lines.back(), "END BOX");
}

TEST(Empire, MetalsNamedByTheirGDSIIMappingWithoutChangingTheStackup) {
  auto matl = StackupFromFixture("air_alumina.matl");
  const auto before = MatlLines(*matl);
  const auto lines = Lines(*matl);
  EXPECT_EQ(Matching(lines, "texts     ['name 17;0'").size(), 1u);
  EXPECT_EQ(Matching(lines, "texts     ['name Copper'").size(), 0u);
  EXPECT_EQ(matl->MetalList[0]->GDSLayer, "17;0");
  EXPECT_EQ(matl->MetalList[0]->LayerName, "M1");
  EXPECT_EQ(MatlLines(*matl), before);
}

TEST(Empire, BadBoxPreferenceThrowsAfterTheLayerBlocks) {
  auto matl = StackupFromFixture("air_alumina.matl");
  for (std::string Preferences::*field : {&Preferences::CellSizeX, &Preferences::CellSizeY,
                                          &Preferences::NumCellsX, &Preferences::NumCellsY}) {
    Preferences prefs;
    prefs.*field = "abc";
    std::vector<std::string> lines;
    try {
      WriteEmpireModel(*matl, lines, prefs);
      ADD_FAILURE() << "abc did not fail";
    } catch (const ECannotConvert& e) {
      EXPECT_STREQ(e.what(), "Cannot convert \"abc\"");
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "CURRENT_LAYER 2");
  }
}

TEST(Empire, NoticeText) {
  EXPECT_EQ(EmpireExportNotice(),
            "Empire XCcell export is not fully implemented yet, check results carefully!\n\n"
            "Empire dielectric x/y dimensions are set based on settings in File > Preferences > "
            "Box Size and Cell Size");
}

}  // namespace
