// The stack-up model: defaults, clones, lookups, levels and the derived data.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/matl.h"

namespace {

void AddDielectric(Tmatl& m, double thickness, double erel, double tane, double sigma,
                   const std::string& name) {
  auto d = TDielectric::CreateFromScratch();
  d->thickness = thickness;
  d->erel = erel;
  d->tane = tane;
  d->sigma = sigma;
  d->name = name;
  m.DielectricList.push_back(std::move(d));
}

// Three layers of 1000 um (top), 5 um and 200 um (bottom).
Tmatl ThreeLayers() {
  Tmatl m;
  AddDielectric(m, 1000, 1, 0, 0, "Air");
  AddDielectric(m, 5, 4.1, 0.001, 0, "Oxide");
  AddDielectric(m, 200, 11.9, 0, 10, "Silicon");
  return m;
}

TMetal& AddMetal(Tmatl& m, const std::string& level, const std::string& type, double t) {
  auto metal = TMetal::CreateFromScratch();
  metal->SonLevel = level;
  metal->SonMetalType = type;
  metal->thickness = t;
  m.MetalList.push_back(std::move(metal));
  return *m.MetalList.back();
}

TVia& AddVia(Tmatl& m, const std::string& a, const std::string& b) {
  auto via = TVia::CreateFromScratch();
  via->SonLevel = a;
  via->SonToLevel = b;
  m.ViaList.push_back(std::move(via));
  return *m.ViaList.back();
}

TEST(Model, DefaultsOfTheConstructors) {
  auto metal = TMetal::CreateFromScratch();
  EXPECT_EQ(metal->sigma, 1e20);
  EXPECT_EQ(metal->MetalName, "NewMetal");
  EXPECT_EQ(metal->SonMetalType, "ThickMetalModel");
  EXPECT_EQ(TMetal::CreateLossLess()->SonMetalType, "Normal");
  auto via = TVia::CreateLossLess();
  EXPECT_EQ(via->MetalName, "Lossless");
  EXPECT_EQ(via->thickness, 10.0);
  EXPECT_EQ(via->son_index, -1);
  EXPECT_EQ(TDielectric::CreateFromScratch()->name, "new");
  Tmatl m;
  EXPECT_EQ(m.FreeSpaceHeight, 1000.0);
  EXPECT_EQ(m.son_metal_index, -1);
}

TEST(Model, ClonesCopyMaterialButNotPlacementOrMappings) {
  Tmatl m = ThreeLayers();
  TMetal& src = AddMetal(m, "1", "RoughMetal", 2.5);
  src.LayerName = "M1";
  src.GDSLayer = "31";
  src.DXFLayer = "D";
  src.AssuraLayer = "met1";
  src.sigma = 3e7;
  src.crossSection = "Thick";
  src.son_index = 4;
  auto c = TMetal::Clone(src);
  EXPECT_TRUE(c->LayerName.empty() && c->SonLevel.empty() && c->GDSLayer.empty() &&
              c->DXFLayer.empty() && c->AssuraLayer.empty());
  EXPECT_EQ(c->sigma, 3e7);
  EXPECT_EQ(c->thickness, 2.5);
  EXPECT_EQ(c->crossSection, "Thick");
  EXPECT_EQ(c->son_index, 4);

  TVia& v = AddVia(m, "0", "GND");
  v.LayerName = "V1";
  v.GDSLayer = "40";
  v.fillfactor = 30;
  v.voltype = "Wall";
  auto cv = TVia::Clone(v);
  EXPECT_TRUE(cv->LayerName.empty() && cv->SonLevel.empty() && cv->SonToLevel.empty() &&
              cv->GDSLayer.empty());
  EXPECT_EQ(cv->fillfactor, 30);
  EXPECT_EQ(cv->voltype, "Wall");

  auto d = TDielectric::Clone(*m.GetDielectric(1));
  EXPECT_EQ(d->erel, 4.1);
  EXPECT_EQ(d->name, "Oxide");
  EXPECT_TRUE(d->MetalsOnLevel.empty());
}

TEST(Model, ClonesKeepEveryFieldButPlacementMappingsAndHeights) {
  // Every field away from its default: a clone must carry each one over,
  // except the levels, layer mappings and computed positions, which start empty.
  TMetal m;
  m.MetalName = "Cu";
  m.Rdc = 1;
  m.Rrf = 2;
  m.Xdc = 3;
  m.Ls = 4;
  m.color = 7;
  m.SonMetalType = "Normal";
  m.sigma = 5e7;
  m.thickness = 2;
  m.currentRatio = 0.5;
  m.numSheets = 3;
  m.crossSection = "Thick";
  m.topRough = 0.1;
  m.botRough = 0.2;
  m.slm_zpos = 9;
  m.son_index = 4;
  m.displayThickness = 8;
  m.LayerName = "M1";
  m.growth = 0.3;
  m.SonLevel = "1";
  m.filltype = "Staircase";
  m.xmin = 2;
  m.xmax = 3;
  m.ymin = 4;
  m.ymax = 5;
  m.useEdgeMesh = "EdgeMeshOff";
  m.zmin = 6;
  m.zmax = 7;
  m.DXFLayer = "D";
  m.GDSLayer = "31";
  m.AssuraLayer = "met1";
  TMetal mExpected = m;
  mExpected.LayerName = "";
  mExpected.SonLevel = "";
  mExpected.DXFLayer = mExpected.GDSLayer = mExpected.AssuraLayer = "";
  mExpected.slm_zpos = mExpected.displayThickness = mExpected.zmin = mExpected.zmax = 0;
  EXPECT_TRUE(*TMetal::Clone(m) == mExpected);

  TVia v;
  v.LayerName = "V1";
  v.growth = 0.3;
  v.Rdc = 1;
  v.Rrf = 2;
  v.Xdc = 3;
  v.Ls = 4;
  v.color = 9;
  v.MetalName = "W";
  v.SonLevel = "0";
  v.SonToLevel = "GND";
  v.SonMetalType = "Array";
  v.sigma = 2e7;
  v.thickness = 3;
  v.currentRatio = 0.5;
  v.numSheets = 4;
  v.filltype = "Conformal";
  v.pads = "PadsOn";
  v.fillfactor = 30;
  v.voltype = "N/A";
  v.slm_zpos = 5;
  v.son_index = 6;
  v.zmin = 7;
  v.zmax = 8;
  v.DXFLayer = "D";
  v.GDSLayer = "40";
  v.AssuraLayer = "via1";
  TVia vExpected = v;
  vExpected.LayerName = "";
  vExpected.SonLevel = vExpected.SonToLevel = "";
  vExpected.DXFLayer = vExpected.GDSLayer = vExpected.AssuraLayer = "";
  vExpected.slm_zpos = vExpected.zmin = vExpected.zmax = 0;
  EXPECT_TRUE(*TVia::Clone(v) == vExpected);

  TDielectric d;
  d.thickness = 5;
  d.erel = 4;
  d.mrel = 2;
  d.tane = 0.01;
  d.tanm = 0.02;
  d.sigma = 3;
  d.name = "Ox";
  d.MetalsOnLevel.push_back(&m);
  d.display_zmin = 1;
  d.display_zmax = 2;
  d.zmin = 3;
  d.zmax = 4;
  d.slm_zpos = 5;
  d.AssuraStep = "step";
  TDielectric dExpected = d;
  dExpected.MetalsOnLevel.clear();
  dExpected.zmin = dExpected.zmax = 0;
  EXPECT_TRUE(*TDielectric::Clone(d) == dExpected);
}

TEST(Model, ListAccessAndLookups) {
  Tmatl m = ThreeLayers();
  EXPECT_EQ(m.GetDielectric(3), nullptr);
  EXPECT_THROW(m.GetDielectric(-1), std::out_of_range);
  EXPECT_THROW(m.GetMetal(-1), std::out_of_range);
  TMetal& a = AddMetal(m, "1", "Normal", 1);
  TMetal& b = AddMetal(m, "1", "Normal", 1);
  a.LayerName = b.LayerName = "M1";
  a.MetalName = b.MetalName = "Alu";
  b.AssuraLayer = "met1";
  EXPECT_EQ(m.GetMetalByLayerName("M1"), &b);
  EXPECT_EQ(m.GetMetalByAssuraLayer("met1"), &b);
  EXPECT_EQ(m.GetMetalByLayerName("m1"), nullptr);
  auto alu = m.GetMetalByMaterialName("Alu");
  ASSERT_TRUE(alu);
  EXPECT_EQ(alu->size(), 2u);
  EXPECT_EQ(m.GetDielectricByMaterialName("Glass"), nullptr);
  EXPECT_EQ(m.GetDielectricByMaterialName("Oxide")->size(), 1u);
  EXPECT_FALSE(m.ExistGDSMappings());
  AddVia(m, "0", "1").GDSLayer = "5";
  EXPECT_TRUE(m.ExistGDSMappings());
  EXPECT_FALSE(m.ExistDXFMappings());
}

TEST(Model, LevelNames) {
  Tmatl m = ThreeLayers();
  // clang-format off
  const struct { const char* text; int number; } toNumber[] = {
      {"GND", 3}, {"TOP", -1}, {"3", 3}, {"0", 0}, {"gnd", -2}, {"", -2}, {"x", -2}, {"1.5", -2},
  };
  // clang-format on
  for (const auto& c : toNumber) EXPECT_EQ(m.LevelNumber(c.text).value_or(-2), c.number) << c.text;
  EXPECT_EQ(m.LayerNumberToString(2), "GND");
  EXPECT_EQ(m.LayerNumberToString(-1), "TOP");
  EXPECT_EQ(m.LayerNumberToString(1), "1");
  EXPECT_EQ(m.LayerNumberToString(3), "3");
}

TEST(Model, InsertDielectricKeepsObjectsOnTheirInterfaces) {
  Tmatl m = ThreeLayers();
  TMetal& m0 = AddMetal(m, "0", "Normal", 0);
  TMetal& m2 = AddMetal(m, "2", "Normal", 0);
  TMetal& top = AddMetal(m, "TOP", "Normal", 0);
  TMetal& gnd = AddMetal(m, "GND", "Normal", 0);
  TMetal& odd = AddMetal(m, "x", "Normal", 0);
  TVia& v = AddVia(m, "0", "1");
  m.InsertDielectric(0, TDielectric::CreateFromScratch());
  EXPECT_EQ(m.DielectricCount(), 4);
  EXPECT_EQ(m0.SonLevel, "1");
  EXPECT_EQ(m2.SonLevel, "3");  // the numbered bottom interface stays a number
  EXPECT_EQ(top.SonLevel, "TOP");
  EXPECT_EQ(gnd.SonLevel, "GND");
  EXPECT_EQ(odd.SonLevel, "x");
  EXPECT_EQ(v.SonLevel, "1");
  EXPECT_EQ(v.SonToLevel, "2");
  // Out of range and null are no-ops.
  m.InsertDielectric(9, TDielectric::CreateFromScratch());
  m.InsertDielectric(-1, TDielectric::CreateFromScratch());
  m.InsertDielectric(0, nullptr);
  EXPECT_EQ(m.DielectricCount(), 4);
}

TEST(Model, RemoveDielectricRenumbersOrClearsLevels) {
  Tmatl m = ThreeLayers();
  TMetal& m0 = AddMetal(m, "0", "Normal", 0);
  TMetal& m1 = AddMetal(m, "1", "Normal", 0);
  TMetal& gnd = AddMetal(m, "GND", "Normal", 0);
  TVia& v = AddVia(m, "1", "GND");
  auto removed = m.RemoveDielectric(0);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->name, "Air");
  EXPECT_TRUE(m0.SonLevel.empty());  // the metal stays as an unplaced definition
  EXPECT_EQ(m.MetalCount(), 3);
  EXPECT_EQ(m1.SonLevel, "0");
  EXPECT_EQ(gnd.SonLevel, "GND");
  EXPECT_EQ(v.SonLevel, "0");
  EXPECT_EQ(v.SonToLevel, "GND");
  // Removing the bottom layer clears a GND level.
  m.RemoveDielectric(m.DielectricCount() - 1);
  EXPECT_TRUE(gnd.SonLevel.empty());
  EXPECT_EQ(m.RemoveDielectric(5), nullptr);
  EXPECT_EQ(m.RemoveDielectric(-1), nullptr);
}

// Five layers, a metal on every numbered interface including the bottom one
// (4 = N-1), a metal on "GND" and two vias. After each insert or removal every
// object must lie at the same height as before (plus or minus the layer when
// it is above the change), and a metal on a numbered interface must stay on
// its layer's level list.
TEST(Model, RenumberingKeepsEveryLevelOnItsFace) {
  const double thickness[5] = {10, 20, 30, 40, 50};
  struct Case {
    bool insert;
    int index;
  };
  std::vector<Case> cases;
  for (int i = 0; i <= 5; ++i) cases.push_back({true, i});
  for (int i = 0; i < 5; ++i) cases.push_back({false, i});
  for (const Case& c : cases) {
    SCOPED_TRACE((c.insert ? "insert at " : "remove ") + std::to_string(c.index));
    Tmatl m;
    for (int i = 0; i < 5; ++i) AddDielectric(m, thickness[i], 1, 0, 0, "d" + std::to_string(i));
    for (const char* level : {"0", "1", "2", "3", "4"}) AddMetal(m, level, "Normal", 0);
    TMetal& gnd = AddMetal(m, "GND", "Normal", 0);
    TVia& via = AddVia(m, "1", "4");
    TVia& ground = AddVia(m, "TOP", "GND");
    m.SetDependencies();
    std::vector<double> before;
    for (int k = 0; k < 5; ++k) before.push_back(m.GetMetal(k)->zmin);
    const double viaTop = via.zmax;

    if (c.insert) {
      auto d = TDielectric::CreateFromScratch();
      d->thickness = 7;
      m.InsertDielectric(c.index, std::move(d));
    } else {
      m.RemoveDielectric(c.index);
    }
    m.SetDependencies();

    // The metal on level k lies above the change when k < index.
    const double shift = c.insert ? 7 : -thickness[c.index];
    for (int k = 0; k < 5; ++k) {
      const TMetal& metal = *m.GetMetal(k);
      SCOPED_TRACE("metal on level " + std::to_string(k) + " now " + metal.SonLevel.Text());
      if (!c.insert && k == c.index) {
        EXPECT_TRUE(metal.SonLevel.empty());  // its interface is gone
        continue;
      }
      ASSERT_EQ(metal.SonLevel.Kind(), TLevelKind::Number);
      EXPECT_DOUBLE_EQ(metal.zmin, before[k] + (k < c.index ? shift : 0));
      const auto& list = m.GetDielectric(metal.SonLevel.Value())->MetalsOnLevel;
      EXPECT_NE(std::find(list.begin(), list.end(), &metal), list.end());
    }
    // "GND" keeps naming the ground plane; it goes only with the bottom layer.
    const bool bottomRemoved = !c.insert && c.index == 4;
    EXPECT_EQ(gnd.SonLevel, bottomRemoved ? "" : "GND");
    EXPECT_EQ(ground.SonLevel, "TOP");
    EXPECT_EQ(ground.SonToLevel, bottomRemoved ? "" : "GND");
    if (bottomRemoved) {
      EXPECT_TRUE(via.SonToLevel.empty());
    } else if (!(!c.insert && c.index == 1)) {
      EXPECT_EQ(via.SonToLevel.Kind(), TLevelKind::Number);
      EXPECT_DOUBLE_EQ(via.zmin, 4 < c.index ? shift : 0);
      EXPECT_DOUBLE_EQ(via.zmax, viaTop + (1 < c.index ? shift : 0));
    }
  }
}

TEST(Levels, PositionsOfLayersMetalsAndVias) {
  Tmatl m = ThreeLayers();
  TMetal& thick = AddMetal(m, "1", "ThickMetalModel", 1.2);
  TMetal& sheet = AddMetal(m, "1", "Normal", 1.2);
  TMetal& top = AddMetal(m, "TOP", "Normal", 0);
  top.zmin = top.zmax = 77;
  TVia& down = AddVia(m, "1", "GND");
  TVia& up = AddVia(m, "TOP", "0");
  TVia& same = AddVia(m, "1", "1");
  same.zmin = same.zmax = 5;
  TVia& far = AddVia(m, "0", "7");
  far.zmin = far.zmax = 6;
  m.SetDependencies();
  const double z[3][2] = {{205, 1205}, {200, 205}, {0, 200}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.GetDielectric(i)->zmin, z[i][0]);
    EXPECT_EQ(m.GetDielectric(i)->zmax, z[i][1]);
  }
  EXPECT_EQ(thick.zmin, 200);
  EXPECT_DOUBLE_EQ(thick.zmax, 201.2);
  EXPECT_EQ(sheet.zmax, 200);
  EXPECT_EQ(top.zmax, 77);  // on no level: kept
  EXPECT_EQ(down.zmax, 200);
  EXPECT_EQ(down.zmin, 0);
  EXPECT_EQ(up.zmax, 1205);
  EXPECT_EQ(up.zmin, 205);
  EXPECT_EQ(same.zmin, 5);
  EXPECT_EQ(far.zmax, 6);
  EXPECT_EQ(m.GetDielectric(1)->GetMetalCountOnLevel(), 2);
  EXPECT_EQ(m.GetMetalCountAtLevel("1"), 2);
  EXPECT_EQ(m.GetMetalAtLevel("1", 1), &sheet);
  EXPECT_EQ(m.GetMetalAtLevel("1", 2), nullptr);
  EXPECT_EQ(m.GetMetalAtLevel("1", -1), nullptr);
}

TEST(Levels, DrawnHeightsFollowTheClamps) {
  Tmatl m = ThreeLayers();
  AddDielectric(m, 0.001, 1, 0, 0, "Thin");
  m.SetDependencies();  // 0.01 .. 5
  EXPECT_DOUBLE_EQ(m.GetDielectric(3)->display_zmax, 0.01);
  EXPECT_DOUBLE_EQ(m.GetDielectric(0)->display_zmax, 15.01);
  m.MinDisplayThick = m.MaxDisplayThick = 1.0;
  m.SetDependencies();
  EXPECT_EQ(m.GetDielectric(0)->display_zmax, 4);
  m.MinDisplayThick = 2;  // crossing clamps: the minimum wins
  m.MaxDisplayThick = 1;
  m.SetDependencies();
  EXPECT_EQ(m.GetDielectric(0)->display_zmax, 8);
}

TEST(Levels, GroundLevelFormsDiffer) {
  Tmatl m = ThreeLayers();
  TMetal& numbered = AddMetal(m, "2", "Normal", 0);
  AddMetal(m, "GND", "Normal", 0);
  m.SetDependencies();
  ASSERT_EQ(m.GetDielectric(2)->GetMetalCountOnLevel(), 1);
  EXPECT_EQ(m.GetDielectric(2)->GetMetalOnLevel(0), &numbered);
  EXPECT_EQ(m.GetMetalCountAtLevel("2"), 0);
  EXPECT_EQ(m.GetMetalCountAtLevel("GND"), 0);
  EXPECT_EQ(m.GetMetalAtLevel("TOP", 0), nullptr);
}

TEST(Levels, EffectiveViaLength) {
  Tmatl m;
  AddDielectric(m, 100, 1, 0, 0, "a");
  AddDielectric(m, 10, 1, 0, 0, "b");
  AddDielectric(m, 20, 1, 0, 0, "c");
  AddDielectric(m, 300, 1, 0, 0, "d");
  TVia& v = AddVia(m, "0", "2");
  TMetal& lower = AddMetal(m, "2", "ThickMetalModel", 2);
  m.SetDependencies();
  EXPECT_EQ(m.GetEffectiveViaLength(v), 28);  // layers 1 and 2 minus the thick metal
  lower.SonMetalType = "Normal";
  m.SetDependencies();
  EXPECT_EQ(m.GetEffectiveViaLength(v), 30);
  lower.SonMetalType = "ThickMetalModel";
  AddMetal(m, "2", "ThickMetalModel", 2);
  m.SetDependencies();
  EXPECT_EQ(m.GetEffectiveViaLength(v), 30);  // two metals: no correction
  EXPECT_EQ(m.GetViaDielectric(v), m.GetDielectric(2));

  // Cases the model decides: GND and beyond reach the ground plane; equal
  // levels and unknown levels give 0.
  // clang-format off
  const struct { const char* a; const char* b; double length; int dielectric; } cases[] = {
      {"2",   "GND", 300, -1}, {"GND", "2", 300, -1}, {"1", "9", 320, -1},
      {"1",   "1",   0,   1},  {"TOP", "0", 100, 0},  {"x", "1", 0,   1},
      {"",    "1",   0,   -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    TVia& w = AddVia(m, c.a, c.b);
    EXPECT_EQ(m.GetEffectiveViaLength(w), c.length) << c.a << "-" << c.b;
    EXPECT_EQ(m.GetViaDielectric(w), c.dielectric < 0 ? nullptr : m.GetDielectric(c.dielectric))
        << c.a << "-" << c.b;
  }
  Tmatl empty;
  TVia& lone = AddVia(empty, "0", "GND");
  empty.SetDependencies();
  EXPECT_EQ(empty.GetEffectiveViaLength(lone), 0);
  EXPECT_EQ(empty.GetViaDielectric(lone), nullptr);
}

}  // namespace
