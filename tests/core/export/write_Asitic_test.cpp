// ASITIC technology files: chip lines, layers from the bottom, metals in
// reverse list order, vias between metals, and the vias that cannot be
// written as ASITIC expects them.
#include "formats/asitic/write_Asitic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/ExportTestUtil.h"
#include "model/Str_util.h"

using namespace exporttest;

namespace {

const std::string kBaseNotice =
    "Asitic tech file export is not fully implemented yet, check results carefully!\n\n"
    "Asitic box size and cell size are set based on settings in File > Preferences > Box Size "
    "and Cell Size";

std::vector<std::string> Lines(const Tmatl& matl, const Preferences& prefs = Preferences()) {
  std::vector<std::string> lines;
  WriteAsiticTechFile(matl, lines, "/home/u/work/my chip.tek", prefs);
  return lines;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  return found;
}

// The lines of the section that starts with `head`, without the empty line before it.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& head) {
  auto it = std::find(lines.begin(), lines.end(), head);
  std::vector<std::string> section;
  for (; it != lines.end() && !it->empty(); ++it) section.push_back(*it);
  return section;
}

const std::string K = std::string(17, ' ') + "; ";

// Four layers: D0 (top) .. D3 (bottom), so levels 0..2 can carry metals.
std::vector<std::string> FourLayers() {
  return {"DIEL 5 4 1 0 0 0 \"D0\"", "DIEL 1 4 1 0 0 0 \"D1\"", "DIEL 2 4 1 0 0 0 \"D2\"",
          "DIEL 300 11.9 1 0 0 0 \"D3\""};
}

std::unique_ptr<Tmatl> Stack(std::vector<std::string> extra) {
  std::vector<std::string> lines = FourLayers();
  lines.insert(lines.end(), extra.begin(), extra.end());
  return StackupFromLines(lines);
}

std::string Metal(const std::string& layer, const std::string& level, const std::string& type,
                  const std::string& sigma, const std::string& thickness) {
  return "METAL " + layer + " 0 0 0 0 0 1 \"" + layer + "\" " + level + " \"" + type + "\" " +
         sigma + " " + thickness + " 0 2 \"Default\"";
}

std::string Via(const std::string& layer, const std::string& from, const std::string& to,
                const std::string& sigma = "20000000") {
  return "VIA " + layer + " 0 0 0 0 0 1 \"" + layer + "\" " + from + " " + to + " \"Volume\" " +
         sigma + " 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\" ";
}

TEST(Asitic, ChipLinesFromThePreferencesAndTheFileName) {
  auto matl = Stack({});
  Preferences prefs;
  prefs.CellSizeX = "0.5";
  prefs.NumCellsX = "300";
  prefs.CellSizeY = "2";
  prefs.NumCellsY = "64";
  const auto lines = Lines(*matl, prefs);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], "  chipx = 150; dimensions of the chip in x direction in microns");
  EXPECT_EQ(lines[2], "  chipy = 128; dimensions of the chip in y direction");
  EXPECT_EQ(lines[3], "  fftx = 300; x-fft size (must be a power of 2)");
  EXPECT_EQ(lines[4], "  ffty = 64; y-fft size");
  EXPECT_EQ(lines[5], "  TechFile = my chip.tek; the name of this file");
}

TEST(Asitic, BadPreferenceStopsBeforeTheChipLinesAreComplete) {
  auto matl = Stack({});
  for (std::string Preferences::*field : {&Preferences::CellSizeX, &Preferences::CellSizeY,
                                          &Preferences::NumCellsX, &Preferences::NumCellsY}) {
    Preferences prefs;
    prefs.*field = "1,5";
    std::vector<std::string> lines;
    EXPECT_THROW(WriteAsiticTechFile(*matl, lines, "x.tek", prefs), ECannotConvert);
    EXPECT_LT(lines.size(), 4u);
  }
}

TEST(Asitic, DielectricConductivityGivesResistivityAndEddyLines) {
  auto matl = StackupFromLines({"DIEL 5 4 1 0 0 2 \"Top\"", "DIEL 1 4 1 0 0 1e-21 \"Mid\"",
                                "DIEL 300 11.9 1 0 0 10 \"Sub\""});
  const auto lines = Lines(*matl);
  EXPECT_EQ(Matching(lines, "  eddy"),
            (std::vector<std::string>{"  eddy =0; Layer 0 defined below is conductive",
                                      "  eddy =2; Layer 2 defined below is conductive"}));
  EXPECT_EQ(Section(lines, "<layer> 1 ;Mid")[1], "  rho = 1e10" + K + "ohm-cm ");
  EXPECT_EQ(Section(lines, "<layer> 2 ;Top")[1], "  rho =50" + K + "ohm-cm ");
}

TEST(Asitic, MetalsInReverseOrderWithColoursAndSheetResistance) {
  std::vector<std::string> extra;
  for (int i = 0; i < 8; ++i)
    extra.push_back(Metal("M" + IntToStr(i), IntToStr(i % 3), "Normal", "30000000", "2"));
  extra.push_back("MATERIAL \"Loose\" 0 0 0 0 1 \"Normal\" 1 1 0 2");  // no level: no section
  extra.push_back(Metal("ZeroT", "1", "Normal", "30000000", "0"));
  extra.push_back(Metal("Ideal", "2", "Normal", "INF", "1"));
  auto matl = Stack(extra);
  const auto lines = Lines(*matl);
  EXPECT_EQ(
      Matching(lines, "<metal>"),
      (std::vector<std::string>{"<metal> 0 ;Ideal", "<metal> 1 ;ZeroT", "<metal> 2 ;M7",
                                "<metal> 3 ;M6", "<metal> 4 ;M5", "<metal> 5 ;M4", "<metal> 6 ;M3",
                                "<metal> 7 ;M2", "<metal> 8 ;M1", "<metal> 9 ;M0"}));
  std::vector<std::string> colours;
  for (const auto& l : Matching(lines, "  color = "))
    colours.push_back(l.substr(10, l.find(K) - 10));
  EXPECT_EQ(colours, (std::vector<std::string>{"green", "blue", "yellow", "purple", "light green",
                                               "white", "red", "green", "blue", "yellow"}));
  EXPECT_EQ(Section(lines, "<metal> 0 ;Ideal"),
            (std::vector<std::string>{"<metal> 0 ;Ideal", "  layer = 1",
                                      "  rsh = 10.000 p" + K + "Sheet resistance mOhm/square",
                                      "  t = 1" + K + "Metal thickness (microns)",
                                      "  d = 0" + K + "Distance from bottom of layer (microns)",
                                      "  name = Ideal" + K + "name used in ASITIC",
                                      "  color = green" + K + "color used in ASITIC"}));
  EXPECT_EQ(Section(lines, "<metal> 1 ;ZeroT")[2], "  rsh = 0" + K + "lossless metal");
  EXPECT_EQ(Section(lines, "<metal> 9 ;M0")[1], "  layer = 3");
}

struct ViaCase {
  const char* name;
  std::vector<std::string> objects;
  std::vector<std::string> viaSection;  // the section of via 0, empty when none is written
  const char* note;                     // the notice's addition, empty for none
};

class AsiticVia : public ::testing::TestWithParam<ViaCase> {};

TEST_P(AsiticVia, SectionAndNotice) {
  const ViaCase& c = GetParam();
  auto matl = Stack(c.objects);
  const auto lines = Lines(*matl);
  const auto vias = Matching(lines, "<via>");
  if (c.viaSection.empty()) {
    EXPECT_TRUE(vias.empty());
  } else {
    ASSERT_EQ(vias.size(), 1u);
    const auto section = Section(lines, vias[0]);
    EXPECT_EQ(std::vector<std::string>(section.begin(), section.begin() + 4), c.viaSection);
  }
  const std::string notice = AsiticExportNotice(*matl);
  EXPECT_EQ(notice, *c.note ? kBaseNotice + "\n\n" + c.note : kBaseNotice);
}

INSTANTIATE_TEST_SUITE_P(
    Vias, AsiticVia,
    ::testing::Values(
        // Two metals on level 1: the via names the first one of the level's list.
        ViaCase{"FirstMetalOfTheLevel",
                {Metal("A", "0", "Normal", "1e7", "1"), Metal("B", "1", "Normal", "1e7", "1"),
                 Metal("C", "1", "Normal", "1e7", "1"), Via("V", "1", "0")},
                {"<via> 0 ;V", "  top = 2", "  bottom = 1",
                 "  r = 200.00 m" + K + "resistance per square via with size 0.5 microns"},
                ""},
        // Layer names are compared ignoring case: the smallest register number wins.
        ViaCase{"LayerNameIgnoringCase",
                {Metal("m1", "1", "Normal", "1e7", "1"), Metal("M1", "0", "Normal", "1e7", "1"),
                 Via("V", "0", "1")},
                {"<via> 0 ;V", "  top = 0", "  bottom = 0",
                 "  r = 200.00 m" + K + "resistance per square via with size 0.5 microns"},
                ""},
        // Through two layers onto a thick metal: 1 + 2 - 0.5 um.
        ViaCase{"LandsOnAThickMetal",
                {Metal("A", "0", "Normal", "1e7", "1"),
                 Metal("T", "2", "ThickMetalModel", "1e7", "0.5"), Via("V", "0", "2", "1e7")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0",
                 "  r = 1.00 " + K + "resistance per square via with size 0.5 microns"},
                ""},
        ViaCase{"Lossless",
                {Metal("A", "0", "Normal", "1e7", "1"), Metal("B", "1", "Normal", "1e7", "1"),
                 Via("V", "0", "1", "0")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0", "  r = 0" + K + "lossless via"},
                ""},
        // No metal on the lower level (GND, a bare level): skipped.
        ViaCase{"ToGND",
                {Metal("A", "0", "Normal", "1e7", "1"), Via("V", "0", "GND")},
                {},
                "Via V (0 to GND) is not written: there is no metal on level GND."},
        ViaCase{"FromTOP",
                {Metal("A", "0", "Normal", "1e7", "1"), Via("V", "TOP", "0")},
                {},
                "Via V (TOP to 0) is not written: there is no metal on level TOP."},
        // The bottom level (3 of four layers) and "GND" are the same plane: a
        // metal there under either name is the via's lower end. The via
        // crosses D1, D2 and D3: 303 um.
        ViaCase{"ToTheBottomLevel",
                {Metal("A", "0", "Normal", "1e7", "1"), Metal("B", "3", "Normal", "1e7", "1"),
                 Via("V", "3", "0")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0",
                 "  r = 60.60 " + K + "resistance per square via with size 0.5 microns"},
                ""},
        ViaCase{"ToGNDOntoAMetalOnTheBottomLevel",
                {Metal("A", "0", "Normal", "1e7", "1"), Metal("B", "3", "Normal", "1e7", "1"),
                 Via("V", "0", "GND")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0",
                 "  r = 60.60 " + K + "resistance per square via with size 0.5 microns"},
                ""},
        ViaCase{"ToTheBottomLevelOntoAMetalOnGND",
                {Metal("A", "0", "Normal", "1e7", "1"), Metal("G", "GND", "Normal", "1e7", "1"),
                 Via("V", "0", "3")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0",
                 "  r = 60.60 " + K + "resistance per square via with size 0.5 microns"},
                ""},
        ViaCase{"BetweenTheTwoNamesOfTheBottom",
                {Metal("B", "3", "Normal", "1e7", "1"), Via("V", "3", "GND")},
                {"<via> 0 ;V", "  top = 0", "  bottom = 0",
                 "  r = 0" + K + "via length could not be resolved"},
                "Via V (3 to GND) is written with r = 0: its length could not be resolved."},
        ViaCase{"BareLevel",
                {Metal("A", "0", "Normal", "1e7", "1"), Via("V", "0", "1")},
                {},
                "Via V (0 to 1) is not written: there is no metal on level 1."},
        // Levels that give no length: written with r = 0 and reported.
        ViaCase{"EqualLevels",
                {Metal("A", "1", "Normal", "1e7", "1"), Via("V", "1", "1")},
                {"<via> 0 ;V", "  top = 0", "  bottom = 0",
                 "  r = 0" + K + "via length could not be resolved"},
                "Via V (1 to 1) is written with r = 0: its length could not be resolved."},
        ViaCase{"ThickMetalTallerThanTheGap",
                {Metal("A", "0", "Normal", "1e7", "1"),
                 Metal("T", "1", "ThickMetalModel", "1e7", "3"), Via("V", "0", "1")},
                {"<via> 0 ;V", "  top = 1", "  bottom = 0",
                 "  r = 0" + K + "via length could not be resolved"},
                "Via V (0 to 1) is written with r = 0: its length could not be resolved."},
        // A via material without levels is skipped silently.
        ViaCase{"Unplaced",
                {Metal("A", "0", "Normal", "1e7", "1"),
                 "VMATERIAL \"P\" 0 0 0 1 \"Volume\" 1 10 100 \"Solid\" "},
                {},
                ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Asitic, AMetalOnGNDLiesAtTheBottomOfLayerZero) {
  auto matl =
      Stack({Metal("B", "3", "Normal", "1e7", "1"), Metal("G", "GND", "Normal", "1e7", "1")});
  const auto lines = Lines(*matl);
  EXPECT_EQ(Section(lines, "<metal> 0 ;G")[1], "  layer = 0");
  EXPECT_EQ(Section(lines, "<metal> 1 ;B")[1], "  layer = 0");
}

// A level that names no interface is still written: a number outside the
// stack-up as its own layer number (also at the ends of the 32-bit range,
// without overflow), a text that is no number as the layer two above the top.
TEST(Asitic, MetalsOnLevelsOutsideTheStackupKeepTheirNumber) {
  // clang-format off
  const struct { const char* level; const char* layer; } cases[] = {
      {"9",           "  layer = -6"},
      {"-5",          "  layer = 8"},
      {"x",           "  layer = 5"},
      {"-2147483648", "  layer = 2147483651"},
      {"2147483647",  "  layer = -2147483644"},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto matl = Stack({Metal("M", c.level, "Normal", "1e7", "1")});
    EXPECT_EQ(Section(Lines(*matl), "<metal> 0 ;M")[1], c.layer) << c.level;
  }
}

TEST(Asitic, SkippedViasDoNotTakeANumber) {
  auto matl = Stack({Metal("A", "0", "Normal", "1e7", "1"), Metal("B", "1", "Normal", "1e7", "1"),
                     Via("V1", "0", "GND"), Via("V2", "0", "1"), Via("V3", "TOP", "1"),
                     Via("V4", "1", "0")});
  const auto lines = Lines(*matl);
  EXPECT_EQ(Matching(lines, "<via>"), (std::vector<std::string>{"<via> 0 ;V2", "<via> 1 ;V4"}));
  EXPECT_EQ(Section(lines, "<via> 1 ;V4").back(), "  color = blue" + K + "color used in ASITIC");
  EXPECT_EQ(AsiticExportNotice(*matl),
            kBaseNotice +
                "\n\nVia V1 (0 to GND) is not written: there is no metal on level GND."
                "\nVia V3 (TOP to 1) is not written: there is no metal on level TOP.");
}

}  // namespace
