// plystack-cli with the XML stack-up of the open RFIC flows and KiCad boards:
// conversions through the material file and the Sonnet project, and a board
// converted to every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "CliTestUtil.h"
#include "export/ExportTestUtil.h"
#include "formats/registry/Export.h"
#include "formats/registry/OpenFile.h"

using clitest::Cli;
using clitest::Data;
using exporttest::TempDir;

namespace {

std::unique_ptr<Tmatl> Read(const std::string& path) {
  TOpenResult r = OpenStackupFile(path, Preferences(), false);
  EXPECT_TRUE(r.fileRead) << r.error;
  r.matl->SetDependencies();
  return std::move(r.matl);
}

bool Near(double a, double b) {
  return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

TEST(CliOpenFormats, ProcessFileThroughMaterialFileAndSonnetKeepsEveryConductor) {
  TempDir dir;
  const std::string xml = Data("formats/rfic_backend.xml");
  const auto direct = Read(xml);
  ASSERT_EQ(direct->MetalCount(), 6);

  // Into a material file: levels, thicknesses, conductivities and GDSII
  // layers of every conductor and via stay.
  auto r = Cli({"convert", xml, dir.File("process.matl")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("BacksideEtch"), std::string::npos);  // the reader's report is shown
  const auto matl = Read(dir.File("process.matl"));
  ASSERT_EQ(matl->MetalCount(), direct->MetalCount());
  for (const auto& m : direct->MetalList) {
    SCOPED_TRACE(m->LayerName);
    const TMetal* back = matl->GetMetalByLayerName(m->LayerName);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SonLevel, m->SonLevel);
    EXPECT_TRUE(Near(back->thickness, m->thickness));
    EXPECT_TRUE(Near(back->zmin, m->zmin));
    EXPECT_TRUE(Near(back->sigma, m->sigma));
    EXPECT_EQ(back->GDSLayer, m->GDSLayer);
  }
  for (const auto& v : direct->ViaList) {
    SCOPED_TRACE(v->LayerName);
    const TVia* back = matl->GetViaByLayerName(v->LayerName);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SonLevel, v->SonLevel);
    EXPECT_EQ(back->SonToLevel, v->SonToLevel);
    EXPECT_TRUE(Near(back->sigma, v->sigma));
  }

  // Into a Sonnet project and back into a material file: the project holds
  // no polygons, so metal types keep their thickness and conductivity in
  // metal-list order, and the dielectric layers stay as they were.
  r = Cli({"convert", dir.File("process.matl"), dir.File("process.son")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Cli({"convert", dir.File("process.son"), dir.File("from_son.matl")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fromSon = Read(dir.File("from_son.matl"));
  ASSERT_EQ(fromSon->DielectricCount(), direct->DielectricCount());
  for (int i = 0; i < direct->DielectricCount(); ++i) {
    EXPECT_TRUE(Near(fromSon->GetDielectric(i)->thickness, direct->GetDielectric(i)->thickness));
    EXPECT_EQ(fromSon->GetDielectric(i)->sigma, direct->GetDielectric(i)->sigma);
  }
  ASSERT_EQ(fromSon->MetalCount(), direct->MetalCount());
  for (int i = 0; i < direct->MetalCount(); ++i) {
    SCOPED_TRACE(direct->GetMetal(i)->LayerName);
    EXPECT_EQ(fromSon->GetMetal(i)->MetalName, direct->GetMetal(i)->MetalName);
    EXPECT_TRUE(Near(fromSon->GetMetal(i)->thickness, direct->GetMetal(i)->thickness));
    EXPECT_TRUE(Near(fromSon->GetMetal(i)->sigma, direct->GetMetal(i)->sigma));
  }

  // And back into the XML form, where every height is what the file said.
  r = Cli({"convert", "--to", "stackxml", dir.File("process.matl"), dir.File("again")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto again = Read(dir.File("again.xml"));
  for (const auto& m : direct->MetalList) {
    const TMetal* back = again->GetMetalByLayerName(m->LayerName);
    ASSERT_NE(back, nullptr) << m->LayerName;
    EXPECT_TRUE(Near(back->zmin, m->zmin)) << m->LayerName;
    EXPECT_TRUE(Near(back->zmax, m->zmax)) << m->LayerName;
  }
}

TEST(CliOpenFormats, FourLayerBoardConvertsToEveryKind) {
  TempDir dir;
  const std::string board = Data("formats/four_layer.kicad_pcb");
  std::vector<std::string> kinds = {"matl"};
  for (const auto& k : ExportKinds()) kinds.push_back(k.cliName);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind);
    const auto r = Cli({"convert", "--to", kind, board, dir.File("board_" + kind)});
    if (kind == "lay" || kind == "lyr") {
      // A board carries no GDSII numbers or DXF names: those maps are refused.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("are defined"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const auto matl = Read(dir.File("board_matl.matl"));
  EXPECT_EQ(matl->DielectricCount(), 11);
  EXPECT_EQ(matl->MetalCount(), 4);
  EXPECT_NE(matl->GetMetalByLayerName("Top Layer"), nullptr);
}

TEST(CliOpenFormats, ReaderChoiceAndFailedReads) {
  TempDir dir;
  const std::string other = dir.File("other.xml");
  std::ofstream(other) << "<?xml version=\"1.0\"?><Library/>";
  auto r = Cli({"show", other});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No reader"), std::string::npos) << r.err;

  // The classic names come first; the open formats go by the ending, in any case.
  EXPECT_EQ(ChooseReader("/boards/Main.KICAD_PCB"), TReaderKind::KicadBoard);
  EXPECT_EQ(ChooseReader("/a.son/main.kicad_pcb"), TReaderKind::Son);
  EXPECT_EQ(ChooseReader("/boards/main.kicad_pcb.bak"), TReaderKind::None);
  EXPECT_EQ(ChooseReader(Data("formats/rfic_backend.xml")), TReaderKind::StackXml);
  EXPECT_EQ(ChooseReader(other), TReaderKind::None);

  const std::string bare = dir.File("bare.kicad_pcb");
  std::ofstream(bare) << "(kicad_pcb (version 20240108) (setup (pad_to_mask_clearance 0)))";
  r = Cli({"show", bare});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no stack-up"), std::string::npos) << r.err;

  r = Cli({"show", Data("formats/four_layer.kicad_pcb")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("METAL \"Top Layer\""), std::string::npos) << r.out;

  // The editor shows the input on the Import/Export tab.
  const TOpenResult board =
      OpenStackupFile(Data("formats/four_layer.kicad_pcb"), Preferences(), true);
  ASSERT_TRUE(board.fileRead);
  EXPECT_TRUE(board.importMemo.set);
  ASSERT_FALSE(board.importMemo.lines.empty());
  EXPECT_EQ(board.importMemo.lines.front(), "(kicad_pcb");
}

TEST(CliOpenFormats, FilesThatHoldNoStackupFailAndBackupsReadByContent) {
  TempDir dir;
  // Binary data, and an ADS material database alone, are failed reads.
  std::ofstream(dir.File("materials.matdb"), std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<Materials/>\n";
  // clang-format off
  const struct { std::string file; const char* error; } failures[] = {
      {Data("matl/picture_renamed.matl"),   "is not a material file: it holds binary data"},
      {Data("procfile/encrypted/procfile"), "is not an Assura procfile: it holds binary data"},
      {dir.File("materials.matdb"),         "holds an ADS material database"},
  };
  // clang-format on
  for (const auto& c : failures) {
    SCOPED_TRACE(c.file);
    const auto r = Cli({"show", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("imported"), std::string::npos) << r.err;
  }

  // A Sonnet backup reads as the project it copies.
  std::ifstream in(Data("son/worked_example.son"), std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  for (const char* name : {"worked_example.bck", "worked_example.son"})
    std::ofstream(dir.File(name), std::ios::binary) << "FTYP SONPROJ 10 ! Sonnet Project File\n"
                                                    << body.str();
  const auto backup = Cli({"show", dir.File("worked_example.bck")});
  const auto project = Cli({"show", dir.File("worked_example.son")});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out, "");
  EXPECT_EQ(backup.out, project.out);

  // The Assura note names the command line's own options.
  const auto assura = Cli({"show", Data("procfile/demo/procfile")});
  EXPECT_EQ(assura.status, 0) << assura.err;
  EXPECT_NE(assura.err.find("--assura-substrate and --assura-via-sigma"), std::string::npos)
      << assura.err;
}

}  // namespace
