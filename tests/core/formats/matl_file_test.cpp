// The material file: reading records into the stack-up and writing them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"
#include "model/TextFile.h"
#include "model/matl.h"

namespace {

std::string Fixture(const std::string& name) {
  std::string bytes, error;
  EXPECT_TRUE(ReadFileBytes(std::string(PLYSTACK_TEST_DATA) + "/matl/" + name, bytes, error))
      << error;
  return bytes;
}

Tmatl Read(const std::string& text) {
  Tmatl m;
  ReadMatlText(text, m);
  return m;
}

TEST(MaterialFile, ExampleReadsIntoTheStackUpItDescribes) {
  Tmatl m = Read(Fixture("example.matl"));
  ASSERT_EQ(m.DielectricCount(), 3);
  EXPECT_EQ(m.GetDielectric(0)->name, "Air");
  EXPECT_EQ(m.GetDielectric(1)->erel, 4.1);
  EXPECT_EQ(m.GetDielectric(1)->tane, 0.001);
  EXPECT_EQ(m.GetDielectric(2)->name, "Silicon");
  EXPECT_EQ(m.GetDielectric(2)->sigma, 10);
  ASSERT_EQ(m.MetalCount(), 2);
  const TMetal& alu = *m.GetMetal(0);
  EXPECT_EQ(alu.MetalName, "Alu");
  EXPECT_EQ(alu.SonLevel, "1");
  EXPECT_EQ(alu.LayerName, "M1");
  EXPECT_EQ(alu.GDSLayer, "31");
  EXPECT_EQ(alu.DXFLayer, "METAL1");
  EXPECT_EQ(alu.sigma, 35000000);
  EXPECT_EQ(alu.thickness, 1.2);
  EXPECT_EQ(alu.color, 3);
  // Without the optional tail the meshing limits read as 0, not the defaults.
  EXPECT_EQ(alu.xmax, 0);
  EXPECT_EQ(alu.useEdgeMesh, "");
  const TMetal& gold = *m.GetMetal(1);
  EXPECT_EQ(gold.MetalName, "Gold");
  EXPECT_TRUE(gold.SonLevel.empty());
  EXPECT_EQ(gold.filltype, "Default");
  EXPECT_EQ(gold.xmax, 100);
  ASSERT_EQ(m.ViaCount(), 2);
  const TVia& w = *m.GetVia(0);
  EXPECT_EQ(w.MetalName, "W");
  EXPECT_EQ(w.SonLevel, "1");
  EXPECT_EQ(w.SonToLevel, "GND");
  EXPECT_EQ(w.pads, "PadsOff");
  EXPECT_EQ(w.voltype, "Solid");
  const TVia& poly = *m.GetVia(1);
  EXPECT_EQ(poly.MetalName, "Poly");
  EXPECT_EQ(poly.sigma, 1e20);
  EXPECT_TRUE(poly.LayerName.empty());
  EXPECT_EQ(m.GetMetal(0)->son_index, -1);
}

TEST(MaterialFile, ExampleIsWrittenBackByteForByte) {
  const std::string bytes = Fixture("example.matl");
  Tmatl m = Read(bytes);
  EXPECT_EQ(EncodeLines(MatlLines(m), TextEncoding::Ansi), bytes);
}

TEST(MaterialFile, RecordEdgeCases) {
  // clang-format off
  const struct { const char* line; const char* written; } cases[] = {
      // keywords in any letter case
      {"diel 2 3.9 1 0 0 0 \"Ox\"",            "DIEL 2 3.9 1 0 0 0 \"Ox\""},
      // a decimal comma reads as 0
      {"DIEL 4,1 3.9 1 0 0 0 \"Ox\"",          "DIEL 0 3.9 1 0 0 0 \"Ox\""},
      // sigma 1e19 is infinite and written as INF
      {"MATERIAL \"G\" 0 0 0 0 5 \"Normal\" 1e19 2 0 2", "MATERIAL \"G\" 0 0 0 0 5 \"Normal\" INF 2 0 2"},
      {"MATERIAL \"G\" 0 0 0 0 5 \"Normal\" inf 2 0 2",  "MATERIAL \"G\" 0 0 0 0 5 \"Normal\" INF 2 0 2"},
      // a placed metal without a layer name becomes a MATERIAL record
      {"METAL \"\" 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 1 1 0 2 \"Default\"", "MATERIAL \"Alu\" 0 0 0 0 3 \"Normal\" 1 1 0 2"},
      // the rough-metal tail
      {"METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"RoughMetal\" 1 1 0 2 \"Default\" 1 100 1 100 \"EdgeMeshOn\" \"Thick\" 0.5 0.25",
       "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"RoughMetal\" 1 1 0 2 \"Default\" 1 100 1 100 \"EdgeMeshOn\" \"Thick\" 0.5 0.25 "},
      {"MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2 \"Thin\" 1 2", "MATERIAL \"R\" 0 0 0 0 5 \"RoughMetal\" 1 2 0 2 \"Thin\" 1 2 "},
      // a normal via has no pads tail; its fill factor reads as 100
      {"VIA V 0 0 0 0 0 1 \"W\" 0 1 \"Normal\" 1 10 0 2 \"Default\"", "VIA V 0 0 0 0 0 1 \"W\" 0 1 \"Normal\" 1 10 0 2 \"Default\""},
      // a volume via without pads gets PadsOff and a fill factor of 100
      {"VIA V 0 0 0 0 0 1 \"W\" 0 1 \"Volume\" 1 10 0 2 \"Default\"", "VIA V 0 0 0 0 0 1 \"W\" 0 1 \"Volume\" 1 10 0 2 \"Default\" \"PadsOff\" 100 \"\" "},
      // an unplaced via becomes VMATERIAL
      {"VIA V 0 0 0 0 0 1 \"W\" 0 \"\" \"Volume\" 1 10 0 2 \"Default\"", "VMATERIAL \"W\" 0 0 0 1 \"Volume\" 1 10 100 \"\" "},
  };
  // clang-format on
  for (const auto& c : cases) {
    Tmatl m;
    TMatlReader reader(m);
    reader.ParseLine(c.line);
    const auto lines = MatlLines(m);
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0], c.written) << c.line;
  }
}

// Level words are written back exactly as read, whatever interface they name
// (or none); the stack-up reads what they name when a record is read.
TEST(MaterialFile, LevelWordsAreWrittenBackAsRead) {
  // clang-format off
  const struct { const char* from; const char* to; std::optional<int> number; } cases[] = {
      {"03",      "GND",    3},
      {"-1",      "TOP",    -1},
      {"x",       "3x",     std::nullopt},
      {"\" 2\"", "GND",     2},            // quoted: the blank is kept
      {"+0",      "0x1",    0},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::string metal =
        std::string("METAL M 0 0 0 0 0 3 \"Alu\" ") + c.from + " \"Normal\" 1 1 0 2 \"Default\"";
    const std::string via = std::string("VIA V 0 0 0 0 0 1 \"W\" ") + c.from + " " + c.to +
                            " \"Normal\" 1 10 0 2 \"Default\"";
    Tmatl m;
    TMatlReader reader(m);
    for (const char* d : {"DIEL 1 1 1 0 0 0 \"A\"", "DIEL 1 1 1 0 0 0 \"B\""}) reader.ParseLine(d);
    reader.ParseLine(metal);
    reader.ParseLine(via);
    const auto lines = MatlLines(m);
    ASSERT_EQ(lines.size(), 4u) << c.from;
    EXPECT_EQ(lines[2], metal);
    EXPECT_EQ(lines[3], via);
    EXPECT_EQ(m.LevelNumber(m.GetMetal(0)->SonLevel), c.number) << c.from;
  }
}

TEST(MaterialFile, IgnoredLinesAndMappingRules) {
  Tmatl m;
  TMatlReader reader(m);
  for (const char* line : {"", "# comment", "FOO 1 2", "GDSLAYER M1 5",
                           "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"Normal\" 1 1 0 2 \"Default\"",
                           "gdslayer M1 6", "DXFLAYER M1 \"D1\"",
                           "METAL M1 0 0 0 0 0 3 \"Cu\" 1 "
                           "\"Normal\" 1 1 0 2 \"Default\""})
    reader.ParseLine(line);
  ASSERT_EQ(m.MetalCount(), 2);
  // The mapping before the metal and the lower-case one map nothing; quotes are kept.
  EXPECT_EQ(m.GetMetal(0)->GDSLayer, "");
  EXPECT_EQ(m.GetMetal(0)->DXFLayer, "\"D1\"");
  EXPECT_EQ(m.GetMetal(1)->DXFLayer, "");
}

TEST(MaterialFile, MappingLinesCalledDirectlyMatchLikeTheReader) {
  Tmatl m;
  TMatlReader reader(m);
  reader.ParseLine("METAL \"Metal 1\" 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 1 1 0 2 \"Default\"");
  reader.ParseLine("METAL M2 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"");
  AddMapping(m, "GDSLAYER \"Metal 1\" 31");
  AddMapping(m, "DXFLAYER M2 \"D 2\"");
  AddMapping(m, "DXFLAYER \"M2\" X");  // a quoted plain name is not the same text
  EXPECT_EQ(m.GetMetal(0)->GDSLayer, "31");
  EXPECT_EQ(m.GetMetal(1)->DXFLayer, "D 2");
  // Objects appended after a run of mapping lines are seen by the next mapping.
  reader.ParseLine("GDSLAYER M2 5");
  m.MetalList.push_back(TMetal::CreateFromScratch());
  m.MetalList.back()->LayerName = "M2";
  reader.ParseLine("GDSLAYER M2 6");
  EXPECT_EQ(m.GetMetal(1)->GDSLayer, "6");
  EXPECT_EQ(m.GetMetal(2)->GDSLayer, "6");
}

TEST(MaterialFile, MappingLinesAfterEachRecordReadLikeTheWritersOrder) {
  struct Record {
    std::string line;
    std::vector<std::string> mappings;  // the record's mapping lines
  };
  const std::vector<Record> records = {
      {"DIEL 5 4 1 0 0 0 \"D0\"", {}},
      {"DIEL 300 11.9 1 0 0 10 \"Sub\"", {}},
      {"METAL M1 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 1 1 0 2 \"Default\"",
       {"GDSLAYER M1 31", "DXFLAYER M1 METAL1"}},
      {"MATERIAL \"Loose\" 0 0 0 0 1 \"Normal\" 1 1 0 2", {}},
      {"METAL \"Metal 2\" 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"",
       {"GDSLAYER \"Metal 2\" 32;1"}},
      {"VIA V1 0 0 0 0 0 40 \"W\" 0 GND \"Volume\" 1 10 0 2 \"Default\" \"PadsOff\" 100 "
       "\"Solid\" ",
       {"GDSLAYER V1 40", "DXFLAYER V1 \"VIA 1\""}},
  };
  std::string writerOrder, interleaved, mappings;
  for (const Record& r : records) {
    writerOrder += r.line + "\r\n";
    interleaved += r.line + "\r\n";
    for (const std::string& mapping : r.mappings) {
      mappings += mapping + "\r\n";
      interleaved += mapping + "\r\n";
    }
  }
  writerOrder += mappings;
  Tmatl a = Read(writerOrder);
  Tmatl b = Read(interleaved);
  ASSERT_EQ(b.MetalCount(), 3);
  ASSERT_EQ(b.ViaCount(), 1);
  EXPECT_EQ(b.GetMetal(0)->GDSLayer, "31");
  EXPECT_EQ(b.GetMetal(0)->DXFLayer, "METAL1");
  EXPECT_EQ(b.GetMetal(2)->GDSLayer, "32;1");
  EXPECT_EQ(b.GetVia(0)->DXFLayer, "VIA 1");
  EXPECT_EQ(MatlLines(b), MatlLines(a));
}

TEST(MaterialFile, MappingLinesSeeObjectsChangedBetweenLines) {
  Tmatl m;
  TMatlReader reader(m);
  reader.ParseLine("METAL M1 0 0 0 0 0 3 \"Alu\" 0 \"Normal\" 1 1 0 2 \"Default\"");
  reader.ParseLine("METAL M2 0 0 0 0 0 3 \"Cu\" 0 \"Normal\" 1 1 0 2 \"Default\"");
  reader.ParseLine("GDSLAYER M1 5");
  // Renamed between mapping lines: no longer mapped under the old name, and
  // mapped under the new one.
  m.GetMetal(0)->LayerName = "M9";
  reader.ParseLine("GDSLAYER M1 7");
  reader.ParseLine("GDSLAYER M9 6");
  EXPECT_EQ(m.GetMetal(0)->GDSLayer, "6");
  EXPECT_EQ(m.GetMetal(1)->GDSLayer, "");
  // Replaced in place, the count unchanged.
  m.MetalList[1] = TMetal::CreateFromScratch();
  m.MetalList[1]->LayerName = "M1";
  reader.ParseLine("DXFLAYER M1 D1");
  EXPECT_EQ(m.GetMetal(1)->DXFLayer, "D1");
  EXPECT_EQ(m.GetMetal(0)->DXFLayer, "");
  // Removed: the objects behind it moved up.
  m.MetalList.erase(m.MetalList.begin());
  reader.ParseLine("GDSLAYER M1 10");
  ASSERT_EQ(m.MetalCount(), 1);
  EXPECT_EQ(m.GetMetal(0)->GDSLayer, "10");
}

TEST(MaterialFile, NamesWithBlanksSurviveSaveAndReload) {
  const std::string bytes = Fixture("layer_name_with_blank.matl");
  Tmatl m = Read(bytes);
  ASSERT_EQ(m.MetalCount(), 2);
  EXPECT_EQ(m.GetMetal(0)->LayerName, "Metal 1");
  EXPECT_EQ(m.GetMetal(0)->MetalName, "Alu");
  EXPECT_EQ(m.GetMetal(0)->SonMetalType, "ThickMetalModel");
  EXPECT_EQ(m.GetMetal(0)->GDSLayer, "31");
  EXPECT_EQ(m.GetMetal(0)->DXFLayer, "METAL ONE");
  EXPECT_EQ(m.GetVia(0)->LayerName, "Via 1");
  EXPECT_EQ(m.GetVia(0)->SonToLevel, "GND");
  EXPECT_EQ(m.GetVia(0)->GDSLayer, "40");
  EXPECT_EQ(m.GetMetal(1)->GDSLayer, "7 0");

  // Names given in the model (as an importer or a dialog does) write and read back whole.
  m.GetMetal(1)->LayerName = "M 2";
  m.GetMetal(1)->SonLevel = "0";
  const std::string written = EncodeLines(MatlLines(m), TextEncoding::Ansi);
  Tmatl again = Read(written);
  ASSERT_EQ(again.MetalCount(), 2);
  EXPECT_EQ(again.GetMetal(1)->LayerName, "M 2");
  EXPECT_EQ(again.GetMetal(1)->MetalName, "Cu");
  EXPECT_EQ(again.GetMetal(1)->sigma, 58000000);
  EXPECT_EQ(again.GetMetal(1)->GDSLayer, "7 0");
  EXPECT_EQ(again.GetMetal(0)->DXFLayer, "METAL ONE");
  EXPECT_EQ(EncodeLines(MatlLines(again), TextEncoding::Ansi), written);
}

TEST(MaterialFile, EveryPrefixReadsWithoutCrashing) {
  const std::string bytes = Fixture("example.matl");
  int lastRecords = 0;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    Tmatl m = Read(bytes.substr(0, n));
    m.SetDependencies();
    const int records = m.DielectricCount() + m.MetalCount() + m.ViaCount();
    EXPECT_GE(records, lastRecords) << "prefix " << n;
    EXPECT_LE(MatlLines(m).size(), 9u);
    lastRecords = records;
  }
  EXPECT_EQ(lastRecords, 7);
}

}  // namespace

TEST(MaterialFile, NewMetalIsWrittenAsAMaterialDefinition) {
  EXPECT_EQ(MetalRecord(*TMetal::CreateFromScratch()),
            "MATERIAL \"NewMetal\" 0 0 0 0 1 \"ThickMetalModel\" INF 0 0 2");
}

TEST(MaterialFile, FilesThatAreNoMaterialFileFailToRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "plystack_matl_no_material_file";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  Tmatl empty;
  std::string saved;
  for (const auto& line : MatlLines(empty)) saved += line + "\r\n";
  const std::string picture = std::string(PLYSTACK_TEST_DATA) + "/matl/picture_renamed.matl";
  // clang-format off
  const struct { std::string path; const char* error; int dielectrics; } cases[] = {
      {picture,                                  "is not a material file: it holds binary data", 0},
      {put("notes.matl", "Stack-up notes\r\nOxide 5 um\r\n"),  "is not a material file: no line", 0},
      {put("project.matl", "FTYP SONPROJ 10 ! Sonnet Project File\r\nDIM\r\n"),
                                                 "is not a material file: no line", 0},
      // What an empty stack-up is saved as, and blank lines, read as empty.
      {put("saved_empty.matl", saved),           nullptr, 0},
      {put("blank.matl", "\r\n  \t\r\n"),         nullptr, 0},
      // One line of the format is enough; other lines are ignored as before.
      {put("commented.matl", "# exported\r\ndiel 5 4 1 0 0 0 \"Ox\"\r\n"), nullptr, 1},
      {put("bad_numbers.matl", "notes\r\nDIEL x\r\n"), nullptr, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TFormatReadResult r = ReadMatlFile(c.path, TReadOptions());
    EXPECT_EQ(r.failed, c.error != nullptr) << r.Message();
    if (c.error) {
      EXPECT_EQ(r.Message().find("\"" + c.path + "\" " + c.error), 0u) << r.Message();
    }
    EXPECT_EQ(r.matl->DielectricCount(), c.dielectrics);
  }
  EXPECT_TRUE(saved.empty());  // so a zero-byte file must open
  fs::remove_all(dir);
}
