// Sonnet project lines by metal and via type and version, the box line, and
// the GDSII and DXF layer maps.
#include "formats/son/write_son.h"

#include <gtest/gtest.h>

#include "export/ExportTestUtil.h"
#include "formats/layermap/write_layermap.h"
#include "formats/son/ImportSon.h"

using namespace exporttest;

namespace {

// The project lines between the two box covers and the BOX line.
std::vector<std::string> TypeLines(const Tmatl& matl, int version) {
  std::vector<std::string> lines;
  WriteSonProject(matl, lines, version, Preferences());
  std::vector<std::string> types;
  bool inside = false;
  for (const auto& line : lines) {
    if (line.rfind("BOX ", 0) == 0) break;
    if (inside) types.push_back(line);
    if (line.rfind("BMET ", 0) == 0) inside = true;
  }
  return types;
}

std::string BoxLine(const Tmatl& matl, const Preferences& prefs) {
  std::vector<std::string> lines;
  WriteSonProject(matl, lines, 13, prefs);
  for (const auto& line : lines)
    if (line.rfind("BOX ", 0) == 0) return line;
  return {};
}

struct TypeCase {
  const char* record;  // one METAL, MATERIAL, VIA or VMATERIAL line
  const char* v13;     // the project line, empty for none
  const char* v12;
};

class SonTypeLine : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SonTypeLine, ByVersion) {
  const TypeCase& c = GetParam();
  auto matl =
      StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"", "DIEL 25 9.8 1 0 0 0 \"Sub\"", c.record});
  const auto expect = [](const char* line) {
    return *line ? std::vector<std::string>{line} : std::vector<std::string>{};
  };
  EXPECT_EQ(TypeLines(*matl, 13), expect(c.v13));
  EXPECT_EQ(TypeLines(*matl, 12), expect(c.v12));
}

INSTANTIATE_TEST_SUITE_P(
    MetalsAndVias, SonTypeLine,
    ::testing::Values(
        // Perfect conductor as INF; exactly 1e19 stays a number.
        TypeCase{"MATERIAL \"Gold\" 0 0 0 0 4 \"Normal\" INF 2 0.5 2",
                 "MET \"Gold\" 4 NOR INF 0.5 2", "MET \"Gold\" 4 NOR INF 0.5 2"},
        TypeCase{"MATERIAL \"Gold\" 0 0 0 0 4 \"Normal\" 1e19 2 0 2", "MET \"Gold\" 4 NOR 1E19 0 2",
                 "MET \"Gold\" 4 NOR 1E19 0 2"},
        // The thick-metal model always has two sheets.
        TypeCase{"MATERIAL \"Alu\" 0 0 0 0 3 \"ThickMetalModel\" 35000000 1.2 0 5",
                 "MET \"Alu\" 3 TMM 35000000 0 1.2 2", "MET \"Alu\" 3 TMM 35000000 0 1.2 2"},
        TypeCase{"MATERIAL \"R\" 25 0 0 0 5 \"Resistor\" 0 0 0 2", "MET \"R\" 5 RES 25",
                 "MET \"R\" 5 RES 25"},
        TypeCase{"MATERIAL \"N\" 0.5 0.01 0 0 6 \"Rdc/Rrf\" 0 0 0 2", "MET \"N\" 6 NAT 0.5 0.01",
                 "MET \"N\" 6 NAT 0.5 0.01"},
        TypeCase{"MATERIAL \"S\" 0 0 7 0 7 \"SenseMetal\" 0 0 0 2", "MET \"S\" 7 SEN 7",
                 "MET \"S\" 7 SEN 7"},
        // Rough metals exist only in version 13.
        TypeCase{"MATERIAL \"Cu\" 0 0 0 0 1 \"RoughMetal\" 58000000 3 0 2 \"Thin\" 1.5 0.5 ",
                 "MET \"Cu\" 1 RUF Thin 58000000 3 1.5 0.5 0", ""},
        TypeCase{"MATERIAL \"T\" 0 0 0 0 1 \"ThickMetalModelUp\" 1 1 0 2", "", ""},
        TypeCase{"MATERIAL \"G\" 0 0 0 0 1 \"General\" 1 1 0 2", "", ""},
        // Vias: version 12 writes every via as a planar metal.
        TypeCase{"VMATERIAL \"A\" 0 0 0 8 \"Array\" INF 10 40 \"Solid\" ", "MET \"A\" 8 ARR INF 40",
                 "MET \"A\" 8 NOR INF 0 10"},
        TypeCase{"VMATERIAL \"S\" 0 0 0 8 \"Surface\" 1000 10 100 \"Solid\" ", "",
                 "MET \"S\" 8 NOR 1000 0 10"},
        TypeCase{"VMATERIAL \"H\" 0 0 0 8 \"Volume\" 1000 2 100 \"Wall\" ",
                 "MET \"H\" 8 VOL 1000 2", "MET \"H\" 8 NOR 1000 0 2"},
        TypeCase{"VIA V1 0 0 0 0 0 2 \"W\" 0 GND \"Normal\" 1000 3 0.5 2 \"Default\"",
                 "MET \"W\" 2 VOL 1000 3", "MET \"W\" 2 NOR 1000 0.5 3"},
        TypeCase{"VIA V1 0 0 0 0 0 2 \"R\" 0 GND \"Resistor\" 1000 3 0 2 \"Default\"", "",
                 "MET \"R\" 2 NOR 1000 0 3"}));

TEST(SonProject, MetalsComeBeforeVias) {
  auto matl = StackupFromLines({"VMATERIAL \"V\" 0 0 0 1 \"Volume\" 1 1 100 \"Solid\" ",
                                "MATERIAL \"M\" 0 0 0 0 1 \"Normal\" 1 1 0 2"});
  EXPECT_EQ(TypeLines(*matl, 13),
            (std::vector<std::string>{"MET \"M\" 1 NOR 1 0 1", "MET \"V\" 1 VOL 1 SOLID 1"}));
}

TEST(SonProject, DielectricNameKeepsItsBlanks) {
  auto matl = StackupFromLines({"DIEL 1.5 3.9 1 0.001 0 0.5 \"Silicon Dioxide\""});
  std::vector<std::string> lines;
  WriteSonProject(*matl, lines, 13, Preferences());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "1.5 3.9 1 0.001 0 0.5 2 \"Silicon Dioxide\"");
}

TEST(SonProject, EmptyStackupIsACompleteProject) {
  Tmatl matl;
  std::vector<std::string> lines{"old text"};
  WriteSonProject(matl, lines, 12, Preferences());
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[0], "FTYP SONPROJ 4 ! Sonnet Project File");
  EXPECT_EQ(lines[26], "BOX -1 256 256 512 512 20 0");
  EXPECT_EQ(lines[27], "NUM 0");
  EXPECT_EQ(lines[28], "END GEO");
}

TEST(SonProject, BoxLineFromThePreferences) {
  auto matl = StackupFromFixture("air_alumina.matl");
  struct Case {
    const char *cx, *cy, *nx, *ny, *box;
  };
  const Case cases[] = {
      {"0.5", "1", "300", "256", "BOX 1 150 256 600 512 20 0"},
      {"0.1", "0.2", "3", "7", "BOX 1 0.3 1.4 6 14 20 0"},
      // Any preference that is not a number gives the default box.
      {"1", "1", "abc", "256", "BOX 1 256 256 512 512 20 0"},
      {"0,5", "1", "300", "300", "BOX 1 256 256 512 512 20 0"},
      {"1", "1", "256", "12 ", "BOX 1 256 256 512 512 20 0"},
  };
  for (const Case& c : cases) {
    Preferences prefs;
    prefs.CellSizeX = c.cx;
    prefs.CellSizeY = c.cy;
    prefs.NumCellsX = c.nx;
    prefs.NumCellsY = c.ny;
    EXPECT_EQ(BoxLine(*matl, prefs), c.box) << c.cx << " " << c.cy << " " << c.nx << " " << c.ny;
  }
}

TEST(SonProject, DielectricNamesWithBlanksReadBackWhole) {
  auto matl =
      StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"", "DIEL 2 3.9 1 0 0 0 \"Silicon Dioxide\"",
                        "DIEL 5 4 1 0 0 0 \"a\tb\"", "DIEL 25 11.9 1 0 0 0 \"Si\""});
  std::vector<std::string> lines;
  WriteSonProject(*matl, lines, 13, Preferences());
  const auto box = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("BOX ", 0) == 0; });
  ASSERT_LE(box + 5, lines.end());
  // Names without a blank stay bare.
  EXPECT_EQ(box[1], "100 1 1 0 0 0 2 Air");
  EXPECT_EQ(box[2], "2 3.9 1 0 0 0 2 \"Silicon Dioxide\"");
  EXPECT_EQ(box[3], "5 4 1 0 0 0 2 \"a\tb\"");
  EXPECT_EQ(box[4], "25 11.9 1 0 0 0 2 Si");

  std::string project;
  for (const auto& line : lines) project += line + "\r\n";
  Tmatl back;
  TImportMemo memo;
  ImportSonBytes(project, back, memo);
  ASSERT_EQ(back.DielectricCount(), 4);
  const char* names[] = {"Air", "Silicon Dioxide", "a\tb", "Si"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.GetDielectric(i)->name, names[i]);
}

// A project read in mils is written in micrometres (the unit the writer
// declares), and reads back with the same lengths.
TEST(SonProject, LengthsOfAMilsProjectAreWrittenConverted) {
  Tmatl matl;
  TImportMemo memo;
  ImportSonFile(std::string(PLYSTACK_TEST_DATA) + "/son/mils_units.son", matl, memo);
  ASSERT_FALSE(memo.failed);
  std::vector<std::string> lines;
  WriteSonProject(matl, lines, 13, Preferences());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LNG UM"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MET \"Copper\" 1 NOR 58000000 0 16.9926"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1397 3.38 1 0.0027 0 0 2 RO4003C"), lines.end());

  std::string project;
  for (const auto& line : lines) project += line + "\r\n";
  Tmatl back;
  TImportMemo backMemo;
  ImportSonBytes(project, back, backMemo);
  ASSERT_EQ(back.DielectricCount(), 2);
  EXPECT_DOUBLE_EQ(back.GetDielectric(0)->thickness, 5080);
  EXPECT_DOUBLE_EQ(back.GetDielectric(1)->thickness, 1397);
  ASSERT_EQ(back.MetalCount(), 1);
  EXPECT_DOUBLE_EQ(back.GetMetal(0)->thickness, 16.9926);
}

// A project has no way to hold a double quote inside a name: each is
// written as an apostrophe, so that no name is cut where its quote was.
TEST(SonProject, DoubleQuotesInNamesBecomeApostrophes) {
  auto matl = StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"", "DIEL 25 9.8 1 0 0 0 \"Sub\"",
                                "MATERIAL \"Cu\" 0 0 0 0 1 \"Normal\" 1 1 0 2",
                                "VMATERIAL \"V\" 0 0 0 1 \"Volume\" 1 1 100 \"Solid\" "});
  ASSERT_EQ(matl->MetalCount(), 1);
  matl->GetMetal(0)->MetalName = "Cu\"2";
  matl->GetVia(0)->MetalName = "V\"1 top";
  matl->GetDielectric(1)->name = "Sub \"A\"";
  std::vector<std::string> lines;
  WriteSonProject(*matl, lines, 13, Preferences());
  EXPECT_EQ(TypeLines(*matl, 13), (std::vector<std::string>{"MET \"Cu'2\" 1 NOR 1 0 1",
                                                            "MET \"V'1 top\" 1 VOL 1 SOLID 1"}));
  std::string project;
  for (const auto& line : lines) project += line + "\r\n";
  Tmatl back;
  TImportMemo memo;
  ImportSonBytes(project, back, memo);
  ASSERT_EQ(back.MetalCount(), 1);
  EXPECT_EQ(back.GetMetal(0)->MetalName, "Cu'2");
  ASSERT_EQ(back.ViaCount(), 1);
  EXPECT_EQ(back.GetVia(0)->MetalName, "V'1 top");
  ASSERT_EQ(back.DielectricCount(), 2);
  EXPECT_EQ(back.GetDielectric(1)->name, "Sub 'A'");
}

TEST(LayerMapParts, LayerAndDataType) {
  struct Case {
    const char *mapping, *layer, *type;
  };
  const Case cases[] = {{"17", "17", "0"},
                        {"17;5", "17", "5"},
                        {"17;12345678901", "17", "1234567890"},
                        {"17;5;6", "17", "5;6"},
                        {";3", "", "3"},
                        {"", "", ""},
                        // Ten characters, not ten bytes: the e-acute is kept whole.
                        {"17;123456789\xC3\xA9x", "17", "123456789\xC3\xA9"}};
  for (const Case& c : cases) {
    EXPECT_EQ(GDSLayerPart(c.mapping), c.layer) << c.mapping;
    EXPECT_EQ(GDSDataTypePart(c.mapping), c.type) << c.mapping;
  }
}

TEST(LayerMaps, OnlyMappedObjectsMetalsFirst) {
  Tmatl matl;
  auto via = TVia::CreateFromScratch();
  via->MetalName = "V";
  via->SonLevel = "1";
  via->SonToLevel = "TOP";
  via->GDSLayer = "40;2";
  via->DXFLayer = "\"VIA 1\"";  // kept with its own quotes, as a quoted mapping is stored
  matl.ViaList.push_back(std::move(via));
  auto gdsOnly = TMetal::CreateFromScratch();
  gdsOnly->MetalName = "G";
  gdsOnly->GDSLayer = "31";  // mapped but without a level
  matl.MetalList.push_back(std::move(gdsOnly));
  auto dxfOnly = TMetal::CreateFromScratch();
  dxfOnly->MetalName = "D";
  dxfOnly->SonLevel = "GND";
  dxfOnly->DXFLayer = "M2";
  matl.MetalList.push_back(std::move(dxfOnly));

  std::vector<std::string> lines{"old"};
  WriteGDSLayerMap(matl, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Not_defined metal_boundary 31 0  \"G\" on ",
                                             "Not_defined via 40 2 1 \"V\" on TOP"}));
  WriteDXFLayerMap(matl, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Not_defined metal_boundary \"M2\" GND \"D\" on GND",
                                             "Not_defined via \"\"VIA 1\"\" 1 \"V\" on TOP"}));
}

}  // namespace
