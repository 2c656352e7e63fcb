#include "edit/Editing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"

namespace {

// A stack-up built in code.
struct Stack {
  Tmatl matl;

  TDielectric* Diel(double thickness, double erel = 1, const std::string& name = "d") {
    auto d = TDielectric::CreateFromScratch();
    d->thickness = thickness;
    d->erel = erel;
    d->name = name;
    matl.DielectricList.push_back(std::move(d));
    return matl.DielectricList.back().get();
  }
  TMetal* Metal(const std::string& level, const std::string& name = "m", bool thick = false,
                double thickness = 1) {
    auto m = TMetal::CreateFromScratch();
    m->SonLevel = level;
    m->MetalName = name;
    m->LayerName = name;
    m->SonMetalType = thick ? "ThickMetalModel" : "Normal";
    m->thickness = thickness;
    matl.MetalList.push_back(std::move(m));
    return matl.MetalList.back().get();
  }
  TVia* Via(const std::string& from, const std::string& to, const std::string& name = "v") {
    auto v = TVia::CreateFromScratch();
    v->SonLevel = from;
    v->SonToLevel = to;
    v->MetalName = name;
    matl.ViaList.push_back(std::move(v));
    return matl.ViaList.back().get();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const auto& d : matl.DielectricList) n.push_back(d->name);
    return n;
  }
};

// Dialogs that answer from a script and count how often they were shown.
struct Dialogs {
  bool answer = true;
  int shown = 0;
  TEditDialogs Get() {
    TEditDialogs d;
    d.editDielectric = [this](TDielectric& x) {
      ++shown;
      if (answer) x.name = "added";
      return answer;
    };
    d.editMetal = [this](TMetal& x) {
      ++shown;
      if (answer) x.LayerName = "added";
      return answer;
    };
    d.editVia = [this](TVia& x) {
      ++shown;
      if (answer) x.LayerName = "added";
      return answer;
    };
    return d;
  }
};

TSplitRequest Split(TSplitChoice choice, const std::string& value = {}) {
  return {true, choice, value};
}

}  // namespace

TEST(Editing, NewColorIndexWrapsAt54) {
  // clang-format off
  struct { int metals, vias, metalColor, viaColor; } cases[] = {
      { 0,  0,  1, 37},
      {52, 16, 53, 53},
      {53, 17,  0,  0},
      {60, 20,  7,  3},
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    for (int i = 0; i < c.metals; ++i) s.Metal("");
    for (int i = 0; i < c.vias; ++i) s.Via("", "");
    Dialogs dlg;
    ASSERT_EQ(AddMetal(s.matl, dlg.Get()).status, TEditStatus::Done);
    ASSERT_EQ(AddVia(s.matl, dlg.Get()).status, TEditStatus::Done);
    EXPECT_EQ(s.matl.MetalList.back()->color, c.metalColor) << c.metals;
    EXPECT_EQ(s.matl.ViaList.back()->color, c.viaColor) << c.vias;
  }
}

TEST(Editing, AddDielectricPlacesTheNewLayer) {
  // clang-format off
  struct { int count; int position; bool above; int expectIndex; } cases[] = {
      {3, 0, true,   0},  // above the top layer: new top
      {3, 1, true,   1},
      {3, 1, false,  2},
      {3, 2, false,  3},  // below the last layer: new bottom
      {3, 3, true,   3},  // above the first empty row: also the new bottom
      {0, 5, true,   0},  // an empty stack-up takes it as layer 0 either way
      {0, 5, false,  0},
      {3, 3, false, -1},  // below an empty row: no place, refused before the dialog
      {3, 9, false, -1},
      {3, 9, true,  -1},
      {3, -1, true, -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    for (int i = 0; i < c.count; ++i) s.Diel(10, 1, "d" + std::to_string(i));
    Dialogs dlg;
    const TSelection sel = TSelection::Row(c.position);
    const TEditResult r = c.above ? AddDielectricAbove(s.matl, sel, dlg.Get())
                                  : AddDielectricBelow(s.matl, sel, dlg.Get());
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.position));
    if (c.expectIndex < 0) {
      EXPECT_EQ(r.status, TEditStatus::Failed);
      // The refusal names a row to select that would work for this command.
      EXPECT_EQ(r.message, c.above ? EditText::kNoPlaceAbove : EditText::kNoPlaceBelow);
      const std::string expected = c.above ? "select a layer of the stack-up, or the row just "
                                             "below the last layer"
                                           : "select the last layer";
      EXPECT_NE(r.message.find(expected), std::string::npos) << r.message;
      if (!c.above) {
        EXPECT_EQ(r.message.find("row just below"), std::string::npos) << r.message;
      }
      EXPECT_EQ(dlg.shown, 0);
      EXPECT_EQ(s.matl.DielectricCount(), c.count);
      continue;
    }
    EXPECT_EQ(r.status, TEditStatus::Done);
    ASSERT_EQ(s.matl.DielectricCount(), c.count + 1);
    EXPECT_EQ(s.matl.GetDielectric(c.expectIndex)->name, "added");
  }
}

TEST(Editing, AddDielectricAboveTopMovesEveryNumberedLevelDown) {
  Stack s;
  for (int i = 0; i < 3; ++i) s.Diel(10);
  TMetal* m0 = s.Metal("0");
  TMetal* top = s.Metal("TOP");
  TVia* v = s.Via("1", "0");
  Dialogs dlg;
  ASSERT_EQ(AddDielectricAbove(s.matl, TSelection::Row(0), dlg.Get()).status, TEditStatus::Done);
  EXPECT_EQ(m0->SonLevel, "1");
  EXPECT_EQ(top->SonLevel, "TOP");
  EXPECT_EQ(v->SonLevel, "2");
  EXPECT_EQ(v->SonToLevel, "1");
}

TEST(Editing, CancelledAddLeavesListsButRefreshes) {
  Stack s;
  s.Diel(10);
  s.Metal("0");
  s.Via("0", "TOP");
  Dialogs dlg;
  dlg.answer = false;
  const TMatlSnapshot before(s.matl);
  const TSelection row0 = TSelection::Row(0);
  for (const TEditResult& r :
       {AddDielectricAbove(s.matl, row0, dlg.Get()), AddDielectricBelow(s.matl, row0, dlg.Get()),
        AddMetal(s.matl, dlg.Get()), AddVia(s.matl, dlg.Get()),
        AddMetalHere(s.matl, row0, dlg.Get()), AddViaHere(s.matl, row0, dlg.Get()),
        CloneMetal(s.matl, row0, dlg.Get()), CloneVia(s.matl, row0, dlg.Get()),
        EditDielectric(s.matl, row0, dlg.Get()), EditMetal(s.matl, row0, dlg.Get()),
        EditVia(s.matl, row0, dlg.Get())}) {
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_TRUE(r.refresh);
  }
  EXPECT_EQ(dlg.shown, 11);
  EXPECT_TRUE(TMatlSnapshot(s.matl) == before);
}

TEST(Editing, AddHereUsesTheSelectedDielectricsLevels) {
  // clang-format off
  struct { int position; std::string metalLevel, viaFrom, viaTo; } cases[] = {
      {0, "0", "0",   "TOP"},
      {1, "1", "1",   "0"},
      {2, "2", "GND", "1"},  // the metal takes the plain number, the via the level name
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    for (int i = 0; i < 3; ++i) s.Diel(10);
    Dialogs dlg;
    ASSERT_EQ(AddMetalHere(s.matl, TSelection::Row(c.position), dlg.Get()).status,
              TEditStatus::Done);
    ASSERT_EQ(AddViaHere(s.matl, TSelection::Row(c.position), dlg.Get()).status, TEditStatus::Done);
    EXPECT_EQ(s.matl.MetalList.back()->SonLevel, c.metalLevel);
    EXPECT_EQ(s.matl.MetalList.back()->color, 1);
    EXPECT_EQ(s.matl.ViaList.back()->SonLevel, c.viaFrom);
    EXPECT_EQ(s.matl.ViaList.back()->SonToLevel, c.viaTo);
    EXPECT_EQ(s.matl.ViaList.back()->color, 37);
  }
  // Without a dielectric at the row nothing opens and nothing refreshes.
  Stack s;
  s.Diel(10);
  Dialogs dlg;
  for (const TEditResult& r : {AddMetalHere(s.matl, TSelection::Row(1), dlg.Get()),
                               AddViaHere(s.matl, TSelection::Row(1), dlg.Get())}) {
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_FALSE(r.refresh);
  }
  EXPECT_EQ(dlg.shown, 0);
}

TEST(Editing, CloneCopiesMaterialNotPlacement) {
  Stack s;
  s.Diel(10);
  TMetal* m = s.Metal("0", "Gold", true, 3);
  m->DXFLayer = "M1";
  m->color = 9;
  TVia* v = s.Via("0", "TOP", "W");
  v->fillfactor = 42;
  Dialogs dlg;
  dlg.answer = true;
  TEditDialogs keep = dlg.Get();
  keep.editMetal = [](TMetal&) { return true; };
  keep.editVia = [](TVia&) { return true; };
  ASSERT_EQ(CloneMetal(s.matl, TSelection::Row(0), keep).status, TEditStatus::Done);
  ASSERT_EQ(CloneVia(s.matl, TSelection::Row(0), keep).status, TEditStatus::Done);
  const TMetal& mc = *s.matl.MetalList.back();
  EXPECT_EQ(mc.MetalName, "Gold");
  EXPECT_EQ(mc.thickness, 3);
  EXPECT_EQ(mc.SonLevel, "");
  EXPECT_EQ(mc.LayerName, "");
  EXPECT_EQ(mc.DXFLayer, "");
  EXPECT_EQ(mc.color, 2);  // (1 metal + 1) mod 54, not the source's 9
  const TVia& vc = *s.matl.ViaList.back();
  EXPECT_EQ(vc.MetalName, "W");
  EXPECT_EQ(vc.fillfactor, 42);
  EXPECT_EQ(vc.SonLevel, "");
  EXPECT_EQ(vc.color, 38);
  // A row without an object: no dialog, no refresh.
  dlg.shown = 0;
  for (const TEditResult& r : {CloneMetal(s.matl, TSelection::Row(5), dlg.Get()),
                               CloneVia(s.matl, TSelection::Row(5), dlg.Get())}) {
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_FALSE(r.refresh);
  }
  EXPECT_EQ(dlg.shown, 0);
}

TEST(Editing, EditWithoutObjectDoesNotRefresh) {
  Stack s;
  s.Diel(10);
  Dialogs dlg;
  const TEditResult r = EditDielectric(s.matl, TSelection::Row(1), dlg.Get());
  EXPECT_FALSE(r.refresh);
  EXPECT_EQ(dlg.shown, 0);
  const TEditResult ok = EditDielectric(s.matl, TSelection::Row(0), dlg.Get());
  EXPECT_EQ(ok.status, TEditStatus::Done);
  EXPECT_EQ(s.matl.GetDielectric(0)->name, "added");
}

TEST(Editing, DeleteRemovesTheSelectedObject) {
  Stack s;
  for (int i = 0; i < 5; ++i) s.Diel(10, 1, "d" + std::to_string(i));
  TMetal* on1 = s.Metal("1");
  TMetal* on3 = s.Metal("3");
  s.Via("3", "1");

  // Rows 2 to 4 (positions 1 to 3): refused, still refreshes.
  const TEditResult many = DeleteDielectric(s.matl, {1, 3});
  EXPECT_EQ(many.status, TEditStatus::Failed);
  EXPECT_EQ(many.message, "Select only one layer to delete");
  EXPECT_TRUE(many.refresh);
  EXPECT_EQ(s.matl.DielectricCount(), 5);

  ASSERT_EQ(DeleteDielectric(s.matl, TSelection::Row(1)).status, TEditStatus::Done);
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"d0", "d2", "d3", "d4"}));
  EXPECT_EQ(on1->SonLevel, "");  // its layer is gone
  EXPECT_EQ(on3->SonLevel, "2");
  EXPECT_EQ(s.matl.ViaList[0]->SonLevel, "2");
  EXPECT_EQ(s.matl.ViaList[0]->SonToLevel, "");

  ASSERT_EQ(DeleteMetal(s.matl, TSelection::Row(0)).status, TEditStatus::Done);
  EXPECT_EQ(s.matl.MetalList[0].get(), on3);
  ASSERT_EQ(DeleteVia(s.matl, TSelection::Row(0)).status, TEditStatus::Done);
  EXPECT_EQ(s.matl.ViaCount(), 0);
  // Rows without an object change nothing but still refresh.
  for (const TEditResult& r :
       {DeleteDielectric(s.matl, TSelection::Row(4)), DeleteMetal(s.matl, TSelection::Row(1)),
        DeleteVia(s.matl, TSelection::Row(0))}) {
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_TRUE(r.refresh);
  }
}

TEST(Editing, MoveSwapsNeighboursWithinTheList) {
  // clang-format off
  struct { int position, delta; bool moves; std::string order; int selectedAfter; } cases[] = {
      {0, -1, false, "abc", 0},  // first row up
      {2, +1, false, "abc", 2},  // last row down
      {1, -1, true,  "bac", 0},
      {1, +1, true,  "acb", 2},
      {0, +1, true,  "bac", 1},
      {3, -1, false, "abc", 3},  // a row below the last metal
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    for (const char* n : {"a", "b", "c"}) {
      s.Metal("0", n);
      s.Via("0", "TOP", n);
    }
    for (bool metals : {true, false}) {
      TSelection sel = TSelection::Row(c.position);
      const TEditResult r =
          metals ? MoveMetal(s.matl, sel, c.delta) : MoveVia(s.matl, sel, c.delta);
      std::string order;
      if (metals)
        for (const auto& m : s.matl.MetalList) order += m->MetalName;
      else
        for (const auto& v : s.matl.ViaList) order += v->MetalName;
      SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.delta));
      EXPECT_EQ(r.status, c.moves ? TEditStatus::Done : TEditStatus::Unchanged);
      EXPECT_TRUE(r.refresh);
      EXPECT_EQ(order, c.order);
      EXPECT_EQ(sel.first, c.selectedAfter);
    }
  }
}

TEST(Editing, SplitIntoEqualHalvesKeepsMetalsAndViasAtTheBottom) {
  Stack s;
  s.Diel(50, 1, "top");
  TDielectric* core = s.Diel(100, 4, "core");
  s.Diel(20, 1, "bottom");
  TMetal* m = s.Metal("1");
  TVia* v = s.Via("1", "0");
  int asked = 0;
  const TEditResult r = SplitDielectric(s.matl, 1, nullptr, [&](bool offered) {
    ++asked;
    EXPECT_FALSE(offered);  // a normal metal
    return Split(TSplitChoice::Equal);
  });
  ASSERT_EQ(r.status, TEditStatus::Done);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"top", "core_1", "core_2", "bottom"}));
  EXPECT_EQ(s.matl.GetDielectric(1)->thickness, 50);
  EXPECT_EQ(s.matl.GetDielectric(1)->erel, 4);
  EXPECT_EQ(s.matl.GetDielectric(2), core);
  EXPECT_EQ(core->thickness, 50);
  EXPECT_EQ(m->SonLevel, "2");  // the bottom of core_2
  EXPECT_EQ(v->SonLevel, "2");
  EXPECT_EQ(v->SonToLevel, "0");  // still the top of the old layer
}

// Five layers, metal BOT on the bottom interface (the number 4) and a via
// from 1 to 4. Whichever layer is split, added above or below, merged or
// deleted, BOT and the via's lower end stay on the bottom interface (a number,
// on the last layer's level list, at height 0) unless that interface itself
// goes away.
TEST(Editing, EveryEditKeepsTheBottomMetalOnTheBottomInterface) {
  enum Op { SplitAt, AddAbove, AddBelow, MergeWithNext, Delete };
  struct Case {
    Op op;
    int row;
  };
  std::vector<Case> cases;
  for (int row = 0; row < 5; ++row)
    for (Op op : {SplitAt, AddAbove, AddBelow, Delete}) cases.push_back({op, row});
  for (int row = 0; row < 4; ++row) cases.push_back({MergeWithNext, row});
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " row " + std::to_string(c.row));
    Stack s;
    for (int i = 0; i < 5; ++i) s.Diel(10.0 * (i + 1), 2, "d" + std::to_string(i));
    TMetal* bot = s.Metal("4", "BOT");
    TVia* via = s.Via("1", "4");
    Dialogs dialogs;
    TEditResult r;
    switch (c.op) {
      case SplitAt:
        r = SplitDielectric(s.matl, c.row, nullptr,
                            [](bool) { return Split(TSplitChoice::Equal); });
        break;
      case AddAbove:
        r = AddDielectricAbove(s.matl, TSelection::Row(c.row), dialogs.Get());
        break;
      case AddBelow:
        r = AddDielectricBelow(s.matl, TSelection::Row(c.row), dialogs.Get());
        break;
      case MergeWithNext:
        r = MergeDielectrics(s.matl, {c.row, c.row + 1}, [](const std::string&) { return true; });
        break;
      case Delete:
        r = DeleteDielectric(s.matl, TSelection::Row(c.row));
        break;
    }
    ASSERT_EQ(r.status, TEditStatus::Done) << r.message;
    s.matl.SetDependencies();
    const int n = s.matl.DielectricCount();
    if (c.op == Delete && c.row == 4) {
      EXPECT_TRUE(bot->SonLevel.empty());  // its interface was removed
      EXPECT_TRUE(via->SonToLevel.empty());
      continue;
    }
    // A layer added below the bottom one puts the old bottom interface above it.
    const int expected = c.op == AddBelow && c.row >= 4 ? n - 2 : n - 1;
    EXPECT_EQ(bot->SonLevel, std::to_string(expected));
    EXPECT_EQ(via->SonToLevel, std::to_string(expected));
    const auto& list = s.matl.GetDielectric(expected)->MetalsOnLevel;
    EXPECT_EQ(list, std::vector<TMetal*>{bot});
    EXPECT_EQ(bot->zmin, s.matl.GetDielectric(expected)->zmin);
    EXPECT_EQ(via->zmin, bot->zmin);
  }
}

TEST(Editing, SplitWithBottomThickness) {
  // clang-format off
  struct { std::string value; bool ok; double upper, lower; std::string message; } cases[] = {
      {"30",   true,  70,  30, ""},
      {"0",    true,  100, 0,  ""},
      {"100",  false, 0,   0,  "Split failed: specified split thickness larger than layer height"},
      {"150",  false, 0,   0,  "Split failed: specified split thickness larger than layer height"},
      {"-5",   false, 0,   0,  "Split failed: specified split thickness is negative"},
      {"abc",  false, 0,   0,  "Split failed: Cannot convert \"abc\""},
      {"",     false, 0,   0,  "Split failed: Cannot convert \"\""},
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    s.Diel(100, 4, "core");
    s.Diel(10, 1, "sub");
    // A numbered bottom level is renamed by inserting a layer; a failed split
    // must leave it exactly as written.
    s.Metal("1");
    const TMatlSnapshot before(s.matl);
    const TEditResult r = SplitDielectric(
        s.matl, 0, nullptr, [&](bool) { return Split(TSplitChoice::Value, c.value); });
    SCOPED_TRACE(c.value);
    EXPECT_TRUE(r.refresh);
    if (!c.ok) {
      EXPECT_EQ(r.status, TEditStatus::Failed);
      EXPECT_EQ(r.message, c.message);
      EXPECT_TRUE(TMatlSnapshot(s.matl) == before);
      continue;
    }
    ASSERT_EQ(r.status, TEditStatus::Done);
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"core_1", "core_2", "sub"}));
    EXPECT_EQ(s.matl.GetDielectric(0)->thickness, c.upper);
    EXPECT_EQ(s.matl.GetDielectric(1)->thickness, c.lower);
  }
}

TEST(Editing, MetalizedSplitIsOfferedForAThickMetalThinnerThanItsLayer) {
  // clang-format off
  struct { bool thick; double metalThickness; bool offered; } cases[] = {
      {true,  10, true},
      {true,  30, false},  // as thick as the layer
      {false, 10, false},  // not a thick metal
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    s.Diel(30, 1, "ild");
    s.Diel(10);
    s.Metal("0", "m", c.thick, c.metalThickness);
    bool seen = !c.offered;
    const TEditResult r = SplitDielectric(s.matl, 0, nullptr, [&](bool offered) {
      seen = offered;
      return Split(TSplitChoice::Metal);
    });
    EXPECT_EQ(seen, c.offered);
    if (c.offered) {
      ASSERT_EQ(r.status, TEditStatus::Done);
      EXPECT_EQ(s.matl.GetDielectric(0)->thickness, 20);
      EXPECT_EQ(s.matl.GetDielectric(1)->thickness, 10);
    } else {
      EXPECT_EQ(r.status, TEditStatus::Failed);
      EXPECT_EQ(s.matl.DielectricCount(), 2);
    }
  }
  // No metal on the level: not offered.
  Stack s;
  s.Diel(30);
  bool offered = true;
  SplitDielectric(s.matl, 0, nullptr, [&](bool o) {
    offered = o;
    return TSplitRequest{};
  });
  EXPECT_FALSE(offered);
}

TEST(Editing, SplitStartedFromAMetalUsesThatMetal) {
  Stack s;
  s.Diel(40);
  s.Diel(10);
  s.Metal("0", "thin", true, 50);  // first on the level, too thick
  TMetal* chosen = s.Metal("0", "thick", true, 15);
  TMetal* nowhere = s.Metal("TOP", "top");
  EXPECT_EQ(SplitPositionOfMetal(s.matl, *chosen), 0);
  EXPECT_EQ(SplitPositionOfMetal(s.matl, *nowhere), -1);
  ASSERT_EQ(SplitDielectric(s.matl, 0, chosen,
                            [](bool offered) {
                              EXPECT_TRUE(offered);
                              return Split(TSplitChoice::Metal);
                            })
                .status,
            TEditStatus::Done);
  EXPECT_EQ(s.matl.GetDielectric(0)->thickness, 25);
  EXPECT_EQ(s.matl.GetDielectric(1)->thickness, 15);
}

TEST(Editing, CancelledOrImpossibleSplitChangesNothingWithoutRefresh) {
  Stack s;
  s.Diel(10);
  const TMatlSnapshot before(s.matl);
  for (const TEditResult& r :
       {SplitDielectric(s.matl, 0, nullptr, [](bool) { return TSplitRequest{}; }),
        SplitDielectric(s.matl, 1, nullptr, [](bool) { return Split(TSplitChoice::Equal); })}) {
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_FALSE(r.refresh);
  }
  EXPECT_TRUE(TMatlSnapshot(s.matl) == before);
}

TEST(Editing, MergeGivesTheSeriesPermittivity) {
  Stack s;
  s.Diel(10, 4, "a");
  TDielectric* lower = s.Diel(10, 2, "b");
  lower->tane = 0.002;
  lower->sigma = 0;
  s.matl.GetDielectric(0)->tane = 0.002;
  TMetal* onLower = s.Metal("1");
  int asked = 0;
  const TEditResult r = MergeDielectrics(s.matl, {0, 1}, [&](const std::string&) {
    ++asked;
    return true;
  });
  ASSERT_EQ(r.status, TEditStatus::Done);
  EXPECT_EQ(asked, 0);  // no metal between the layers
  ASSERT_EQ(s.matl.DielectricCount(), 1);
  EXPECT_EQ(s.matl.GetDielectric(0), lower);
  EXPECT_EQ(lower->name, "(merged)");
  EXPECT_EQ(lower->thickness, 20);
  EXPECT_NEAR(lower->erel, 20.0 / 7.5, 1e-12);
  EXPECT_EQ(lower->tane, 0.002);
  EXPECT_EQ(onLower->SonLevel, "0");  // the bottom level of the only layer left
}

TEST(Editing, MergeChecksReportTheLastFailure) {
  // clang-format off
  struct { double sigma1, tane1, mrel0, tanm1, thick; std::string message; } cases[] = {
      {0,    0,    1, 0,     10, ""},
      {1e-9, 0,    1, 0,     10, ""},                                   // within tolerance
      {0.1,  0,    1, 0,     10, "Cannot merge: Different conductivity"},
      {0.1,  0.01, 1, 0,     10, "Cannot merge: Different loss tangent"},
      {0.1,  0,    2, 0,     10, "Cannot merge: Magnetic property error, mrel > 1"},
      {0,    0,    2, 0.001, 10, "Cannot merge: Magnetic property error, tanm > 0"},
      {0,    0,    1, 0,     0,  "Cannot merge: Total thickness is not above zero"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Stack s;
    TDielectric* d0 = s.Diel(c.thick, 4);
    TDielectric* d1 = s.Diel(c.thick, 2);
    d0->mrel = c.mrel0;
    d1->sigma = c.sigma1;
    d1->tane = c.tane1;
    d1->tanm = c.tanm1;
    const TMatlSnapshot before(s.matl);
    const TEditResult r = MergeDielectrics(s.matl, {0, 1}, [](const std::string&) { return true; });
    SCOPED_TRACE(c.message);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, TEditStatus::Done);
      continue;
    }
    EXPECT_EQ(r.status, TEditStatus::Failed);
    EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(r.refresh);
    EXPECT_TRUE(TMatlSnapshot(s.matl) == before);
  }
}

TEST(Editing, MergeOverAMetalAsksAndUnmapsIt) {
  for (bool ok : {false, true}) {
    Stack s;
    s.Diel(10, 4, "a");
    s.Diel(10, 4, "b");
    s.Diel(10, 4, "c");
    s.Diel(10, 4, "d");
    TMetal* between = s.Metal("0");
    TMetal* below = s.Metal("2");
    TVia* v = s.Via("3", "1");
    const TMatlSnapshot before(s.matl);
    std::string question;
    const TEditResult r = MergeDielectrics(s.matl, {0, 2}, [&](const std::string& q) {
      question = q;
      return ok;
    });
    EXPECT_EQ(question, "Metal on merged dielectrics will be unmapped, do you want to continue?");
    if (!ok) {
      EXPECT_EQ(r.status, TEditStatus::Unchanged);
      EXPECT_FALSE(r.refresh);
      EXPECT_TRUE(TMatlSnapshot(s.matl) == before);
      continue;
    }
    ASSERT_EQ(r.status, TEditStatus::Done);
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"(merged)", "d"}));
    EXPECT_EQ(between->SonLevel, "");
    EXPECT_EQ(below->SonLevel, "0");
    EXPECT_EQ(v->SonLevel, "1");
    EXPECT_EQ(v->SonToLevel, "");
    s.matl.SetDependencies();
    EXPECT_EQ(s.matl.GetDielectric(0)->MetalsOnLevel, std::vector<TMetal*>{below});
  }
}

TEST(Editing, MergeOfOneRowOrBeyondTheListDoesNothing) {
  Stack s;
  s.Diel(10);
  s.Diel(10);
  for (TSelection sel : {TSelection{1, 1}, TSelection{1, 0}, TSelection{1, 2}}) {
    const TEditResult r = MergeDielectrics(s.matl, sel, [](const std::string&) { return true; });
    EXPECT_EQ(r.status, TEditStatus::Unchanged);
    EXPECT_FALSE(r.refresh);
  }
  EXPECT_EQ(s.matl.DielectricCount(), 2);
}

TEST(Editing, SnapshotRestoresEveryFieldOrderAndLevel) {
  Tmatl matl;
  std::ifstream in(std::string(PLYSTACK_TEST_DATA) + "/ui/example.matl");
  ASSERT_TRUE(in);
  for (std::string line; std::getline(in, line);) TMatlReader(matl).ParseLine(line);
  matl.SetDependencies();
  ASSERT_GT(matl.MetalCount(), 1);
  // Fields the material file does not carry must survive too.
  matl.MetalList[0]->AssuraLayer = "metal1";
  matl.ViaList[0]->slm_zpos = 12.5;
  matl.DielectricList[1]->AssuraStep = "step";
  matl.sonScaleFactor = 2;
  const std::vector<std::string> text = MatlLines(matl);
  const TMatlSnapshot snapshot(matl);

  TSelection sel{0, 2};
  MergeDielectrics(matl, sel, [](const std::string&) { return true; });
  DeleteMetal(matl, TSelection::Row(0));
  TSelection m = TSelection::Row(0);
  MoveVia(matl, m, 1);
  ASSERT_FALSE(TMatlSnapshot(matl) == snapshot);

  snapshot.RestoreInto(matl);
  EXPECT_TRUE(TMatlSnapshot(matl) == snapshot);
  EXPECT_EQ(MatlLines(matl), text);
  EXPECT_EQ(matl.MetalList[0]->AssuraLayer, "metal1");
  EXPECT_EQ(matl.ViaList[0]->slm_zpos, 12.5);
  EXPECT_EQ(matl.DielectricList[1]->AssuraStep, "step");
  EXPECT_EQ(matl.sonScaleFactor, 2);
  // The metals on each level are the restored metals, as SetDependencies
  // would find them.
  std::vector<std::vector<TMetal*>> onLevel;
  for (const auto& d : matl.DielectricList) onLevel.push_back(d->MetalsOnLevel);
  matl.SetDependencies();
  for (std::size_t i = 0; i < onLevel.size(); ++i)
    EXPECT_EQ(onLevel[i], matl.DielectricList[i]->MetalsOnLevel);
  EXPECT_EQ(matl.GetDielectric(1)->MetalsOnLevel.size(), 1u);
}
