// ADS 2011 export: the substrate document, the material database with its
// merge, and the export of both files with the backup of the old database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "formats/ads2011/ImportSubst.h"
#include "formats/ads2011/XML_node.h"
#include "formats/ads2011/write_ADS2011.h"
#include "model/TextFile.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TDielectric> Dielectric(const std::string& name, double thickness, double erel,
                                        double tane = 0, double sigma = 0) {
  auto d = TDielectric::CreateFromScratch();
  d->name = name;
  d->thickness = thickness;
  d->erel = erel;
  d->tane = tane;
  d->sigma = sigma;
  return d;
}

std::unique_ptr<TMetal> Metal(const std::string& name, const std::string& level,
                              const std::string& type = "Normal", double sigma = 58000000,
                              const std::string& gds = "") {
  auto m = TMetal::CreateFromScratch();
  m->MetalName = name;
  m->SonLevel = level;
  m->SonMetalType = type;
  m->sigma = sigma;
  m->thickness = 3;
  m->GDSLayer = gds;
  return m;
}

std::unique_ptr<TVia> Via(const std::string& name, const std::string& from, const std::string& to,
                          double sigma = 58000000) {
  auto v = TVia::CreateFromScratch();
  v->MetalName = name;
  v->SonLevel = from;
  v->SonToLevel = to;
  v->sigma = sigma;
  return v;
}

// Air over Alumina with a copper strip and a via to the ground.
Tmatl ChipStackup() {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Air", 100, 1));
  m.DielectricList.push_back(Dielectric("Alumina", 25, 9.8, 0.0001));
  m.MetalList.push_back(Metal("Copper", "0", "Normal", 58000000, "17;0"));
  m.ViaList.push_back(Via("ViaCu", "0", "GND"));
  return m;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::string text, error;
  TextEncoding enc;
  EXPECT_TRUE(ReadTextFile(path, text, enc, error)) << error;
  return SplitLines(text);
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The line of the element whose text contains key.
std::string LineWith(const std::vector<std::string>& lines, const std::string& key) {
  for (const auto& l : lines)
    if (l.find(key) != std::string::npos) return l;
  return {};
}

int CountWith(const std::vector<std::string>& lines, const std::string& key) {
  int n = 0;
  for (const auto& l : lines) n += l.find(key) != std::string::npos;
  return n;
}

class Ads2011 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("plystack_ads_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(Ads2011, WorkedExampleWritesBothFilesLineForLine) {
  const Tmatl m = ChipStackup();
  TImportMemo memo;
  // The text of an earlier import gives way to the written database.
  memo.text = std::make_shared<const TTextLines>("FTYP SONPROJ\n");
  EXPECT_EQ(ExportADS2011(m, Path("chip.txt"), memo), Path("materials.matdb"));
  const std::string data = std::string(PLYSTACK_TEST_DATA) + "/subst/";
  // Whole files, CR LF included.
  EXPECT_EQ(FileBytes(Path("chip.subst")), FileBytes(data + "chip.expected.subst"));
  EXPECT_EQ(FileBytes(Path("materials.matdb")), FileBytes(data + "chip.expected.matdb"));
  EXPECT_EQ(memo.lines, FileLines(data + "chip.expected.matdb"));
  EXPECT_FALSE(memo.text);
  EXPECT_FALSE(fs::exists(Path("materials.matdb.bak")));
  EXPECT_FALSE(fs::exists(Path("chip.txt")));
}

TEST_F(Ads2011, SubstrateCoversLevelsAndLayerNumbers) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Top", 5, 2.2));
  m.DielectricList.push_back(Dielectric("Mid", 7, 3));
  m.DielectricList.push_back(Dielectric("Bot", 9, 1.0005));
  m.MetalList.push_back(Metal("A", "TOP", "ThickMetalModel", 1e20, "17"));
  m.MetalList.push_back(Metal("B", "GND", "ThickMetalModelUp", 5e7, " 18 ;2"));
  m.MetalList.push_back(Metal("C", "1", "ThickMetalModelDown", 5e7, "M1"));
  m.MetalList.push_back(Metal("D", "", "Normal", 1e19, ""));
  m.ViaList.push_back(Via("V", "TOP", "GND", 1e20));
  std::vector<std::string> lines;
  WriteADS2011Substrate(m, lines, "_s");
  const std::vector<std::string> expected = {
      "<!DOCTYPE Substrate>",
      "<SubstrateModel>",
      "  <stack>",
      "    <material materialname=\"AIR\" />",
      "    <interface materialname=\"\" thick=\"0\" thickunit=\"micron\" />",
      "    <material materialname=\"Bot_s\" thick=\"9\" thickunit=\"micron\" />",
      "    <interface materialname=\"\" thick=\"0\" thickunit=\"micron\" />",
      "    <material materialname=\"Mid_s\" thick=\"7\" thickunit=\"micron\" />",
      "    <interface materialname=\"\" thick=\"0\" thickunit=\"micron\" />",
      "    <material materialname=\"Top_s\" thick=\"5\" thickunit=\"micron\" />",
      "    <interface materialname=\"PERFECT_CONDUCTOR\" thick=\"0\" thickunit=\"micron\" "
      "groundplane=\"1\" />",
      "    <material materialname=\"AIR\" />",
      "  </stack>",
      "  <layers>",
      "    <layer materialname=\"PERFECT_CONDUCTOR\" thick=\"3\" thickunit=\"micron\" "
      "precedence=\"0\" negative=\"0\" subtype=\"0\" expand=\"0\" sheet=\"0\" layer=\"17\" "
      "index=\"3\" />",
      "    <layer materialname=\"B_s\" thick=\"3\" thickunit=\"micron\" precedence=\"0\" "
      "negative=\"0\" subtype=\"0\" expand=\"0\" sheet=\"1\" layer=\"18\" index=\"-1\" />",
      "    <layer materialname=\"C_s\" thick=\"3\" thickunit=\"micron\" precedence=\"0\" "
      "negative=\"0\" subtype=\"0\" expand=\"0\" sheet=\"1\" layer=\"0\" index=\"1\" />",
      "    <layer materialname=\"D_s\" thick=\"3\" thickunit=\"micron\" precedence=\"0\" "
      "negative=\"0\" subtype=\"0\" expand=\"0\" sheet=\"1\" layer=\"0\" index=\"4\" />",
      "  </layers>",
      "  <vias>",
      "    <via materialname=\"PERFECT_CONDUCTOR\" precedence=\"0\" subtype=\"0\" layer=\"0\" "
      "index2=\"3\" index1=\"-1\" />",
      "  </vias>",
      "</SubstrateModel>",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Ads2011, CoverThresholds) {
  struct Case {
    double bottomErel, topErel;
    bool groundBelow;
    bool topWritten;
  };
  const Case cases[] = {
      {1.0005, 1, false, false}, {1.001, 1.0009, true, false}, {4, 2.2, true, true}};
  for (const auto& c : cases) {
    Tmatl m;
    m.DielectricList.push_back(Dielectric("T", 5, c.topErel));
    m.DielectricList.push_back(Dielectric("B", 5, c.bottomErel));
    std::vector<std::string> lines;
    WriteADS2011Substrate(m, lines, "_x");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4].find("groundplane=\"1\"") != std::string::npos, c.groundBelow) << lines[4];
    EXPECT_EQ(CountWith(lines, "T_x"), c.topWritten ? 1 : 0);
    EXPECT_EQ(CountWith(lines, "groundplane"), (c.groundBelow ? 1 : 0) + (c.topWritten ? 1 : 0));
    EXPECT_EQ(lines[lines.size() - 3], "    <material materialname=\"AIR\" />");
  }
}

TEST_F(Ads2011, OneDielectricGivesTheBareRootButAFullDatabase) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Only", 5, 4));
  m.MetalList.push_back(Metal("Cu", "0"));
  m.ViaList.push_back(Via("V", "0", "TOP"));
  std::vector<std::string> lines;
  WriteADS2011Substrate(m, lines, "_x");
  EXPECT_EQ(lines, (std::vector<std::string>{"<!DOCTYPE Substrate>", "<SubstrateModel />"}));
  WriteADS2011Materials(m, lines, Path("materials.matdb"), "_x");
  EXPECT_EQ(CountWith(lines, "<Dielectric "), 1);
  EXPECT_EQ(CountWith(lines, "<Conductor name=\"Cu_x\""), 1);
  EXPECT_EQ(CountWith(lines, "<Conductor name=\"V_x\""), 1);
}

TEST_F(Ads2011, DatabaseEntriesAndOrder) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Si", 5, 11.9, 0, 10));
  m.DielectricList.push_back(Dielectric("Low", 5, 3, 0, 1e-21));
  m.MetalList.push_back(Metal("First", "0"));
  m.MetalList.push_back(Metal("Pec", "0", "Normal", 1e20));
  m.MetalList.push_back(Metal("First", "0"));
  m.ViaList.push_back(Via("Via", "0", "1", 4.1e7));
  std::vector<std::string> lines;
  WriteADS2011Materials(m, lines, Path("materials.matdb"), "_x");
  const std::vector<std::string> expected = {
      "<!DOCTYPE Materials>",
      "<Materials>",
      "  <Dielectrics>",
      "    <Dielectric loss_type=\"1\" mur_real=\"1\" lowfreq=\"1 KHz\" valuefreq=\"1 GHz\" "
      "er_imag=\"\" highfreq=\"1 THz\" er_loss=\"0\" name=\"Low_x\" er_real=\"3\" mur_imag=\"\" />",
      "  </Dielectrics>",
      "  <Semiconductors>",
      "    <Semiconductor mur_real=\"1\" resistivity=\"10\" name=\"Si_x\" er_real=\"11.9\" "
      "mur_imag=\"\" />",
      "  </Semiconductors>",
      "  <Conductors>",
      // Metals last to first, then vias; same names stay separate in a new database.
      "    <Conductor name=\"First_x\" parmtype=\"1\" real=\"58000000 Siemens/m\" />",
      "    <Conductor name=\"Pec_x\" parmtype=\"1\" real=\"1E20 Siemens/m\" />",
      "    <Conductor name=\"First_x\" parmtype=\"1\" real=\"58000000 Siemens/m\" />",
      "    <Conductor name=\"Via_x\" parmtype=\"1\" real=\"41000000 Siemens/m\" />",
      "  </Conductors>",
      "</Materials>",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Ads2011, MergeUpdatesInPlaceAndKeepsTheRest) {
  const std::string db =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE Materials>\r\n<Materials>\r\n"
      "<!-- kept -->\r\n<Conductors>\r\n"
      "<Conductor name=\"Copper_chip\" imag=\"0\" real=\"1 Siemens/m\" parmtype=\"0\"/>\r\n"
      "<Conductor name=\"Gold_other\" real=\"4.1e7 Siemens/m\"/>\r\n"
      "<Conductor name=\"ViaCu_chip\" real=\"1\"/>\r\n"
      "<Conductor name=\"ViaCu_chip\" real=\"2\"/>\r\n"
      "</Conductors>\r\n<Dielectrics><Dielectric name=\"Alumina_chip\" extra=\"yes\" "
      "er_real=\"1\"/>"
      "</Dielectrics></Materials>\r\n";
  std::ofstream(Path("materials.matdb"), std::ios::binary) << db;
  std::vector<std::string> lines;
  WriteADS2011Materials(ChipStackup(), lines, Path("materials.matdb"), "_chip");
  const std::vector<std::string> expected = {
      "<!DOCTYPE Materials>",
      "<Materials>",
      "  <!-- kept -->",
      "  <Conductors>",
      "    <Conductor name=\"Copper_chip\" imag=\"0\" real=\"58000000 Siemens/m\" parmtype=\"1\" "
      "/>",
      "    <Conductor name=\"Gold_other\" real=\"4.1e7 Siemens/m\" />",
      "    <Conductor name=\"ViaCu_chip\" real=\"1\" />",
      "    <Conductor name=\"ViaCu_chip\" real=\"58000000 Siemens/m\" parmtype=\"1\" />",
      "  </Conductors>",
      "  <Dielectrics>",
      "    <Dielectric name=\"Alumina_chip\" extra=\"yes\" er_real=\"9.8\" loss_type=\"1\" "
      "mur_real=\"1\" lowfreq=\"1 KHz\" valuefreq=\"1 GHz\" er_imag=\"\" highfreq=\"1 THz\" "
      "er_loss=\"0.0001\" mur_imag=\"\" />",
      "    <Dielectric loss_type=\"1\" mur_real=\"1\" lowfreq=\"1 KHz\" valuefreq=\"1 GHz\" "
      "er_imag=\"\" highfreq=\"1 THz\" er_loss=\"0\" name=\"Air_chip\" er_real=\"1\" mur_imag=\"\" "
      "/>",
      "  </Dielectrics>",
      "</Materials>",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Ads2011, ExportTwiceAndUnderAnotherName) {
  const Tmatl m = ChipStackup();
  TImportMemo memo;
  ExportADS2011(m, Path("chip.subst"), memo);
  const std::string first = FileBytes(Path("materials.matdb"));
  Tmatl changed = ChipStackup();
  changed.GetMetal(0)->sigma = 4.1e7;
  ExportADS2011(changed, Path("chip.subst"), memo);
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak")), first);
  std::vector<std::string> lines = FileLines(Path("materials.matdb"));
  EXPECT_EQ(CountWith(lines, "Copper_chip"), 1);
  EXPECT_NE(LineWith(lines, "Copper_chip").find("41000000 Siemens/m"), std::string::npos);

  ExportADS2011(m, Path("board"), memo);
  lines = FileLines(Path("materials.matdb"));
  EXPECT_TRUE(fs::exists(Path("board.subst")));
  for (const char* name : {"Alumina", "Air", "Copper", "ViaCu"}) {
    EXPECT_EQ(CountWith(lines, std::string("\"") + name + "_chip\""), 1) << name;
    EXPECT_EQ(CountWith(lines, std::string("\"") + name + "_board\""), 1) << name;
  }
  EXPECT_EQ(memo.lines, lines);
  // A suffix keeps its blank.
  ExportADS2011(m, Path("Board A.subst"), memo);
  EXPECT_EQ(CountWith(FileLines(Path("Board A.subst")), "Alumina_Board A"), 1);
}

TEST_F(Ads2011, TheUsersOwnDatabaseStaysInTheFirstBackup) {
  const std::string original =
      "<!DOCTYPE Materials>\r\n<Materials>\r\n  <Conductors>\r\n"
      "    <Conductor name=\"Mine\" real=\"1 Siemens/m\"/>\r\n  </Conductors>\r\n</Materials>\r\n";
  std::ofstream(Path("materials.matdb"), std::ios::binary) << original;
  TImportMemo memo;
  Tmatl m = ChipStackup();
  std::vector<std::string> written;  // the database after each export
  for (int run = 0; run < 5; ++run) {
    m.GetMetal(0)->sigma = 1e7 * (run + 1);
    ExportADS2011(m, Path("chip.subst"), memo);
    written.push_back(FileBytes(Path("materials.matdb")));
  }
  // ".bak" keeps the database as it was before the first export; ".bak.1"
  // to ".bak.3" the databases before the latest exports, newest first.
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak")), original);
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak.1")), written[3]);
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak.2")), written[2]);
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak.3")), written[1]);
  EXPECT_FALSE(fs::exists(Path("materials.matdb.bak.4")));
}

TEST_F(Ads2011, ConcurrentExportsIntoOneFolderLoseNothing) {
  // Each round starts without a database; every export must find the
  // entries of the others in the end.
  for (int round = 0; round < 20; ++round) {
    fs::remove(Path("materials.matdb"));
    std::vector<std::thread> threads;
    std::vector<std::string> errors(4);
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        try {
          TImportMemo memo;
          ExportADS2011(ChipStackup(), Path("s" + std::to_string(t) + ".subst"), memo);
        } catch (const std::exception& e) {
          errors[static_cast<size_t>(t)] = e.what();
        }
      });
    for (auto& th : threads) th.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");
    const std::vector<std::string> lines = FileLines(Path("materials.matdb"));
    for (int t = 0; t < 4; ++t)
      ASSERT_EQ(CountWith(lines, "\"Copper_s" + std::to_string(t) + "\""), 1)
          << "round " << round << ", export " << t;
  }
}

TEST_F(Ads2011, TheDatabasesOwnDoctypeAndEntityReferencesAreKept) {
  const std::string doctype = "<!DOCTYPE Materials [\r\n<!ENTITY co \"Company &amp; Co\">\r\n]>";
  std::ofstream(Path("materials.matdb"), std::ios::binary)
      << doctype << "\r\n<Materials>\r\n  <Conductors>\r\n"
      << "    <Conductor name=\"Theirs\" vendor=\"&co; &amp; sons\"/>\r\n"
      << "  </Conductors>\r\n</Materials>\r\n";
  TImportMemo memo;
  ExportADS2011(ChipStackup(), Path("chip.subst"), memo);
  const std::string db = FileBytes(Path("materials.matdb"));
  EXPECT_EQ(db.rfind(doctype + "\r\n<Materials>\r\n", 0), 0u) << db;
  EXPECT_NE(db.find("vendor=\"&co; &amp; sons\""), std::string::npos) << db;
  EXPECT_NE(db.find("\"Copper_chip\""), std::string::npos);
}

TEST_F(Ads2011, BrokenDatabaseStopsTheExportWithNothingTouched) {
  const std::string broken = "<?xml version=\"1.0\"?>\r\n<Materials><Conductors></Materials>\r\n";
  std::ofstream(Path("materials.matdb"), std::ios::binary) << broken;
  std::ofstream(Path("chip.subst"), std::ios::binary) << "old substrate";
  std::ofstream(Path("materials.matdb.bak"), std::ios::binary) << "old backup";
  TImportMemo memo;
  try {
    ExportADS2011(ChipStackup(), Path("chip.subst"), memo);
    ADD_FAILURE() << "export of a broken database succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Start-end tags mismatch"), std::string::npos) << e.what();
  }
  EXPECT_EQ(FileBytes(Path("materials.matdb")), broken);
  EXPECT_EQ(FileBytes(Path("chip.subst")), "old substrate");
  EXPECT_EQ(FileBytes(Path("materials.matdb.bak")), "old backup");
  // Nothing else beside them but the lock file every export takes.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"chip.subst", "materials.matdb", "materials.matdb.bak",
                                          "materials.matdb.lock"}));
}

TEST_F(Ads2011, ExportedStackupComesBackOnImport) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("AIR", 1000, 1));
  m.DielectricList.push_back(Dielectric("Poly", 10.16, 3.2, 0.002));
  m.DielectricList.push_back(Dielectric("Si", 300, 11.9, 0, 10));
  m.DielectricList.push_back(Dielectric("Alumina", 254, 9.8, 0.0001));
  m.MetalList.push_back(Metal("Gold", "1", "ThickMetalModel", 4.1e7, "31"));
  m.MetalList.push_back(Metal("Cu", "2", "Normal", 5.8e7, "32"));
  m.MetalList.push_back(Metal("Top", "TOP", "Normal", 1e7, "33"));
  m.ViaList.push_back(Via("ViaAu", "1", "GND", 4.1e7));
  m.ViaList.back()->GDSLayer = "40";
  TImportMemo memo;
  ExportADS2011(m, Path("rt.subst"), memo);
  Tmatl back;
  EXPECT_EQ(ImportSubstFile(Path("rt.subst"), back, memo), "");

  ASSERT_EQ(back.DielectricCount(), m.DielectricCount());
  for (int i = 0; i < m.DielectricCount(); ++i) {
    const TDielectric& a = *m.GetDielectric(i);
    const TDielectric& b = *back.GetDielectric(i);
    EXPECT_EQ(b.name, a.name);
    EXPECT_DOUBLE_EQ(b.thickness, a.thickness) << a.name;
    EXPECT_DOUBLE_EQ(b.erel, a.erel) << a.name;
    EXPECT_DOUBLE_EQ(b.mrel, a.mrel) << a.name;
    EXPECT_DOUBLE_EQ(b.tane, a.tane) << a.name;
    EXPECT_DOUBLE_EQ(b.sigma, a.sigma) << a.name;
  }
  ASSERT_EQ(back.MetalCount(), m.MetalCount());
  for (int i = 0; i < m.MetalCount(); ++i) {
    const TMetal& a = *m.GetMetal(i);
    const TMetal& b = *back.GetMetal(i);
    EXPECT_EQ(b.MetalName, a.MetalName);
    EXPECT_EQ(b.SonMetalType, a.SonMetalType) << a.MetalName;
    EXPECT_EQ(b.SonLevel, a.SonLevel) << a.MetalName;
    EXPECT_EQ(b.GDSLayer, a.GDSLayer) << a.MetalName;
    EXPECT_DOUBLE_EQ(b.thickness, a.thickness) << a.MetalName;
    EXPECT_DOUBLE_EQ(b.sigma, a.sigma) << a.MetalName;
  }
  ASSERT_EQ(back.ViaCount(), 1);
  const TVia& v = *back.GetVia(0);
  EXPECT_EQ(v.MetalName, "ViaAu");
  EXPECT_EQ(v.GDSLayer, "40");
  EXPECT_DOUBLE_EQ(v.sigma, 4.1e7);
  // The document names the via's ends the other way round, and writes the
  // ground as one below the lowest interface (number D, read as "GND").
  EXPECT_EQ(back.LevelNumber(v.SonLevel), m.LevelNumber("GND"));
  EXPECT_EQ(v.SonToLevel, "1");
}

}  // namespace

namespace {

// XML without a declaration is UTF-8: a name outside ASCII is written in
// UTF-8 (not the 8-bit code page), and reads back unchanged.
TEST_F(Ads2011, NonAsciiNamesAreWrittenAsUtf8) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("AIR", 1000, 1));
  m.DielectricList.push_back(Dielectric("Glas\xC3\xA4", 10, 4.5));
  TImportMemo memo;
  ExportADS2011(m, Path("u.subst"), memo);
  const std::string bytes = FileBytes(dir_ / "u.subst");
  EXPECT_NE(bytes.find("Glas\xC3\xA4"), std::string::npos);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(FileBytes(dir_ / "materials.matdb").find("Glas\xC3\xA4"), std::string::npos);
  Tmatl back;
  EXPECT_EQ(ImportSubstFile(Path("u.subst"), back, memo), "");
  ASSERT_EQ(back.DielectricCount(), 2);
  EXPECT_EQ(back.GetDielectric(1)->name, "Glas\xC3\xA4");
}

}  // namespace
