// XML stack-up export: what is written for metals and vias of models the
// format has no conductivity for, the names that read back, and the notices
// that name each object whose values change.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/stackxml/StackXml.h"
#include "model/Str_util.h"

namespace {

std::unique_ptr<TDielectric> Dielectric(const std::string& name, double thickness, double erel) {
  auto d = TDielectric::CreateFromScratch();
  d->name = name;
  d->thickness = thickness;
  d->erel = erel;
  return d;
}

std::unique_ptr<TMetal> Metal(const std::string& name, const std::string& layer,
                              const std::string& level, const std::string& type, double sigma,
                              double thickness) {
  auto m = TMetal::CreateFromScratch();
  m->MetalName = name;
  m->LayerName = layer;
  m->SonLevel = level;
  m->SonMetalType = type;
  m->sigma = sigma;
  m->thickness = thickness;
  return m;
}

Tmatl TwoLayers() {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Ox", 10, 4));
  m.DielectricList.push_back(Dielectric("Si", 200, 11.9));
  return m;
}

struct TWritten {
  std::string text;
  std::vector<std::string> notices;
};

TWritten Write(Tmatl& m) {
  m.SetDependencies();
  TWritten w;
  std::vector<std::string> lines;
  WriteStackXml(m, lines, w.notices);
  for (const auto& l : lines) w.text += l + "\n";
  return w;
}

bool HasNotice(const TWritten& w, const std::string& text) {
  for (const auto& n : w.notices)
    if (n.find(text) != std::string::npos) return true;
  return false;
}

// Resistors are written in the format's sheet-resistance form and lossless
// superconductors as perfect conductors, never as insulators; what no
// value of the format holds is named per object.
TEST(StackXmlExport, ResistorsAndSuperconductorsAreNoInsulators) {
  struct Case {
    const char* type;
    double rdc, ls;
    std::string material, notice;
  };
  const Case cases[] = {
      {"Resistor", 7, 0, "Type=\"Resistor\" Rs=\"7\"", "is written as a resistor of 7 ohm/sq"},
      {"Rdc/Rrf", 0.5, 0, "Type=\"Resistor\" Rs=\"0.5\"", "written as a resistor of 0.5 ohm/sq"},
      {"General", 0, 0.2, "Type=\"Conductor\" Conductivity=\"1E20\"",
       "its kinetic inductance 0.2 pH/sq cannot be written and is lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Tmatl m = TwoLayers();
    auto r = Metal("Res", "RSIL", "0", c.type, 0, 0);
    r->Rdc = c.rdc;
    r->Ls = c.ls;
    m.MetalList.push_back(std::move(r));
    const TWritten w = Write(m);
    EXPECT_NE(w.text.find("<Material Name=\"Res\" " + c.material + " />"), std::string::npos)
        << w.text;
    EXPECT_TRUE(HasNotice(w, "warning: Metal \"Res\" (row 0, layer \"RSIL\"): ")) << w.notices[0];
    EXPECT_TRUE(HasNotice(w, c.notice)) << w.notices[0];
  }
}

// An array via has no fill factor in the format: it is written with the
// conductivity that carries the same current through its whole area.
TEST(StackXmlExport, ArrayViaConductivityIsScaledByItsFillFactor) {
  Tmatl m = TwoLayers();
  m.MetalList.push_back(Metal("Al", "M1", "0", "ThickMetalModel", 3e7, 1));
  auto v = TVia::CreateFromScratch();
  v->MetalName = "W";
  v->LayerName = "Cont";
  v->SonLevel = "0";
  v->SonToLevel = "1";
  v->SonMetalType = "Array";
  v->sigma = 5e7;
  v->fillfactor = 16;
  m.ViaList.push_back(std::move(v));
  const TWritten w = Write(m);
  EXPECT_NE(w.text.find("<Material Name=\"W\" Type=\"Conductor\" Conductivity=\"8000000\" />"),
            std::string::npos)
      << w.text;
  EXPECT_TRUE(HasNotice(w,
                        "Via \"W\" (row 0, layer \"Cont\"): the model Array is written as a "
                        "solid via of 8000000 S/m"));
  TFormatReadResult back = ReadStackXml(w.text);
  ASSERT_FALSE(back.failed) << back.Message();
  ASSERT_EQ(back.matl->ViaCount(), 1);
  EXPECT_DOUBLE_EQ(back.matl->GetVia(0)->sigma, 8e6);
}

// A metal named like a dielectric keeps its name: the dielectric's
// material, whose name nothing reads back, is the one renamed.
TEST(StackXmlExport, MetalsReadBackUnderTheirOwnNames) {
  Tmatl m;
  m.DielectricList.push_back(Dielectric("Metal6", 3, 4.1));
  m.DielectricList.push_back(Dielectric("Si", 200, 11.9));
  m.MetalList.push_back(Metal("Metal6", "Metal6", "0", "ThickMetalModel", 2e7, 2));
  const TWritten w = Write(m);
  TFormatReadResult back = ReadStackXml(w.text);
  ASSERT_FALSE(back.failed) << back.Message();
  ASSERT_EQ(back.matl->MetalCount(), 1);
  EXPECT_EQ(back.matl->GetMetal(0)->MetalName, "Metal6");
  EXPECT_DOUBLE_EQ(back.matl->GetMetal(0)->sigma, 2e7);
  EXPECT_EQ(back.matl->GetDielectric(0)->name.rfind("Metal6", 0), 0u);
  EXPECT_DOUBLE_EQ(back.matl->GetDielectric(0)->erel, 4.1);
  EXPECT_TRUE(w.notices.empty()) << w.notices[0];

  // Two metals of one name and other values cannot both keep it: said so.
  m.MetalList.push_back(Metal("Metal6", "Top", "TOP", "ThickMetalModel", 3e7, 2));
  const TWritten twice = Write(m);
  EXPECT_TRUE(HasNotice(twice,
                        "warning: Metal \"Metal6\" (row 1, layer \"Top\"): its material "
                        "is written as \"Metal6_2\""));
}

// Metals of one material on several layers give one notice each, named by
// row and layer, with their severity.
TEST(StackXmlExport, NoticesNameEachObjectByRowAndLayer) {
  Tmatl m = TwoLayers();
  m.MetalList.push_back(Metal("Copper", "F.Cu", "TOP", "Normal", 5.8e7, 35));
  m.MetalList.push_back(Metal("Copper", "B.Cu", "0", "Normal", 5.8e7, 35));
  m.MetalList.push_back(Metal("Copper", "Spare", "", "ThickMetalModel", 5.8e7, 35));
  const TWritten w = Write(m);
  const std::vector<std::string> expected = {
      "warning: Metal \"Copper\" (row 0, layer \"F.Cu\"): the model Normal is written as a sheet "
      "of no height (it is 35 um thick)",
      "warning: Metal \"Copper\" (row 1, layer \"B.Cu\"): the model Normal is written as a sheet "
      "of no height (it is 35 um thick)",
      "warning: Metal \"Copper\" (row 2, layer \"Spare\"): is on no level, so it has no height to "
      "be written at: it is left out and only its material is written",
  };
  EXPECT_EQ(w.notices, expected);
}

TEST(StackXmlExport, NamesXmlCannotCarryAreRefused) {
  Tmatl m = TwoLayers();
  m.MetalList.push_back(Metal("ok", "M\x01", "0", "ThickMetalModel", 5.8e7, 1));
  m.SetDependencies();
  std::vector<std::string> lines, notices;
  try {
    WriteStackXml(m, lines, notices);
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Metal \"ok\" (row 0, layer \"M\x01\"): the layer name holds U+0001, which XML "
              "cannot carry; the XML stack-up is not written");
  }
  EXPECT_TRUE(lines.empty());
}

}  // namespace
