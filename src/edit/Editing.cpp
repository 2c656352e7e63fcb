#include "edit/Editing.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

constexpr int kPatternCount = 54;

TEditResult Result(TEditStatus status, bool refresh = true, std::string message = {}) {
  TEditResult r;
  r.status = status;
  r.refresh = refresh;
  r.message = std::move(message);
  return r;
}

// Nothing happened and nothing is refreshed.
TEditResult Nothing() { return Result(TEditStatus::Unchanged, false); }

bool Valid(int position, int count) { return position >= 0 && position < count; }

// The metals on the bottom level of dielectric k, in list order: the metals
// SetDependencies puts into its MetalsOnLevel, found without touching the
// stack-up's derived data.
std::vector<const TMetal*> MetalsOnLevelOf(const Tmatl& matl, int k) {
  std::vector<const TMetal*> found;
  for (const auto& m : matl.MetalList)
    if (matl.LevelNumber(m->SonLevel) == k) found.push_back(m.get());
  return found;
}

// Shows the dialog for a new object and hands it to add on OK.
template <typename T, typename Add>
TEditResult AskAndAdd(std::unique_ptr<T> object, const std::function<bool(T&)>& dialog, Add add) {
  if (!dialog) return Nothing();
  if (!dialog(*object)) return Result(TEditStatus::Unchanged);
  add(std::move(object));
  return Result(TEditStatus::Done);
}

TEditResult InsertNewDielectric(Tmatl& matl, int index, const TEditDialogs& dialogs,
                                const char* noPlace) {
  if (!dialogs.editDielectric) return Nothing();
  if (index < 0 || index > matl.DielectricCount())
    return Result(TEditStatus::Failed, false, noPlace);
  return AskAndAdd(
      TDielectric::CreateFromScratch(), dialogs.editDielectric,
      [&](std::unique_ptr<TDielectric> d) { matl.InsertDielectric(index, std::move(d)); });
}

TEditResult AppendMetal(Tmatl& matl, std::unique_ptr<TMetal> metal, const TEditDialogs& dialogs) {
  return AskAndAdd(std::move(metal), dialogs.editMetal,
                   [&](std::unique_ptr<TMetal> m) { matl.MetalList.push_back(std::move(m)); });
}

TEditResult AppendVia(Tmatl& matl, std::unique_ptr<TVia> via, const TEditDialogs& dialogs) {
  return AskAndAdd(std::move(via), dialogs.editVia,
                   [&](std::unique_ptr<TVia> v) { matl.ViaList.push_back(std::move(v)); });
}

template <typename T>
TEditResult EditObject(T* object, const std::function<bool(T&)>& dialog) {
  if (!object || !dialog) return Nothing();
  // The window refreshes whatever the dialog answered.
  return Result(dialog(*object) ? TEditStatus::Done : TEditStatus::Unchanged);
}

template <typename List>
TEditResult Move(List& list, TSelection& sel, int delta) {
  const int n = static_cast<int>(list.size());
  const int r = sel.first + 1;  // the table row
  if (r <= n && r + delta <= n && r > 0 && r + delta > 0) {
    std::swap(list[static_cast<std::size_t>(r - 1)], list[static_cast<std::size_t>(r - 1 + delta)]);
    sel = TSelection::Row(sel.first + delta);
    return Result(TEditStatus::Done);
  }
  return Result(TEditStatus::Unchanged);
}

}  // namespace

int NewMetalColor(const Tmatl& matl) { return (matl.MetalCount() + 1) % kPatternCount; }
int NewViaColor(const Tmatl& matl) { return (matl.ViaCount() + 37) % kPatternCount; }

TEditResult AddDielectricAbove(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  const int index = matl.DielectricCount() == 0 ? 0 : sel.first;
  return InsertNewDielectric(matl, index, dialogs, EditText::kNoPlaceAbove);
}

TEditResult AddDielectricBelow(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  const int index = matl.DielectricCount() == 0 ? 0 : sel.first + 1;
  return InsertNewDielectric(matl, index, dialogs, EditText::kNoPlaceBelow);
}

TEditResult AddMetal(Tmatl& matl, const TEditDialogs& dialogs) {
  auto m = TMetal::CreateFromScratch();
  m->color = NewMetalColor(matl);
  return AppendMetal(matl, std::move(m), dialogs);
}

TEditResult AddVia(Tmatl& matl, const TEditDialogs& dialogs) {
  auto v = TVia::CreateFromScratch();
  v->color = NewViaColor(matl);
  return AppendVia(matl, std::move(v), dialogs);
}

TEditResult AddMetalHere(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  if (!Valid(sel.first, matl.DielectricCount())) return Nothing();
  auto m = TMetal::CreateFromScratch();
  m->color = NewMetalColor(matl);
  // The bottom of the selected dielectric, as its plain number.
  m->SonLevel = std::to_string(sel.first);
  return AppendMetal(matl, std::move(m), dialogs);
}

TEditResult AddViaHere(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  if (!Valid(sel.first, matl.DielectricCount())) return Nothing();
  auto v = TVia::CreateFromScratch();
  v->color = NewViaColor(matl);
  // From the bottom of the selected dielectric to its top.
  v->SonLevel = matl.LayerNumberToString(sel.first);
  v->SonToLevel = matl.LayerNumberToString(sel.first - 1);
  return AppendVia(matl, std::move(v), dialogs);
}

TEditResult CloneMetal(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  if (!Valid(sel.first, matl.MetalCount())) return Nothing();
  auto m = TMetal::Clone(*matl.MetalList[static_cast<std::size_t>(sel.first)]);
  m->color = NewMetalColor(matl);
  return AppendMetal(matl, std::move(m), dialogs);
}

TEditResult CloneVia(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  if (!Valid(sel.first, matl.ViaCount())) return Nothing();
  auto v = TVia::Clone(*matl.ViaList[static_cast<std::size_t>(sel.first)]);
  v->color = NewViaColor(matl);
  return AppendVia(matl, std::move(v), dialogs);
}

TEditResult EditDielectric(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  TDielectric* d =
      Valid(sel.first, matl.DielectricCount()) ? matl.GetDielectric(sel.first) : nullptr;
  return EditObject(d, dialogs.editDielectric);
}

TEditResult EditMetal(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  TMetal* m = Valid(sel.first, matl.MetalCount()) ? matl.GetMetal(sel.first) : nullptr;
  return EditObject(m, dialogs.editMetal);
}

TEditResult EditVia(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs) {
  TVia* v = Valid(sel.first, matl.ViaCount()) ? matl.GetVia(sel.first) : nullptr;
  return EditObject(v, dialogs.editVia);
}

TEditResult DeleteDielectric(Tmatl& matl, TSelection sel) {
  if (!sel.Single()) return Result(TEditStatus::Failed, true, EditText::kDeleteOneLayer);
  if (!Valid(sel.first, matl.DielectricCount())) return Result(TEditStatus::Unchanged);
  matl.RemoveDielectric(sel.first);
  return Result(TEditStatus::Done);
}

TEditResult DeleteMetal(Tmatl& matl, TSelection sel) {
  if (!Valid(sel.first, matl.MetalCount())) return Result(TEditStatus::Unchanged);
  matl.MetalList.erase(matl.MetalList.begin() + sel.first);
  return Result(TEditStatus::Done);
}

TEditResult DeleteVia(Tmatl& matl, TSelection sel) {
  if (!Valid(sel.first, matl.ViaCount())) return Result(TEditStatus::Unchanged);
  matl.ViaList.erase(matl.ViaList.begin() + sel.first);
  return Result(TEditStatus::Done);
}

TEditResult MoveMetal(Tmatl& matl, TSelection& sel, int delta) {
  return Move(matl.MetalList, sel, delta);
}

TEditResult MoveVia(Tmatl& matl, TSelection& sel, int delta) {
  return Move(matl.ViaList, sel, delta);
}

// ------------------------------------------------------------------ split

const TMetal* SplitMetal(const Tmatl& matl, int position, const TMetal* metal) {
  if (!Valid(position, matl.DielectricCount())) return nullptr;
  const std::vector<const TMetal*> onLevel = MetalsOnLevelOf(matl, position);
  if (onLevel.empty()) return nullptr;
  return metal ? metal : onLevel.front();
}

bool SplitMetalOffered(const Tmatl& matl, int position, const TMetal* metal) {
  const TMetal* m = SplitMetal(matl, position, metal);
  return m && MetalModelOf(m->SonMetalType) == TMetalModel::Thick &&
         m->thickness < matl.GetDielectric(position)->thickness;
}

int SplitPositionOfMetal(const Tmatl& matl, const TMetal& metal) {
  const std::optional<int> k = matl.LevelNumber(metal.SonLevel);
  return k && Valid(*k, matl.DielectricCount()) ? *k : -1;
}

TEditResult SplitDielectric(Tmatl& matl, int position, const TMetal* metal,
                            const std::function<TSplitRequest(bool metalOffered)>& ask) {
  if (!Valid(position, matl.DielectricCount()) || !ask) return Nothing();
  const bool offered = SplitMetalOffered(matl, position, metal);
  const TSplitRequest request = ask(offered);
  if (!request.ok) return Nothing();

  TDielectric& lower = *matl.GetDielectric(position);
  const double t = lower.thickness;
  double bottom = t / 2;
  // Every check comes before the layer is cut, so a failed split leaves the
  // stack-up exactly as it was, level texts included.
  switch (request.choice) {
    case TSplitChoice::Equal:
      break;
    case TSplitChoice::Metal:
      if (!offered)
        return Result(TEditStatus::Failed, true,
                      "Split failed: no thick metal thinner than the layer lies on its bottom");
      bottom = SplitMetal(matl, position, metal)->thickness;
      break;
    case TSplitChoice::Value: {
      double v = 0;
      try {
        // An empty field reads as 0 elsewhere; here it would silently make a
        // lower part without height, so it counts as not a number.
        if (request.bottomValue.find_first_not_of(' ') == std::string::npos)
          throw ECannotConvert(request.bottomValue);
        v = StrToFloatStrict(request.bottomValue);
      } catch (const std::exception& e) {
        return Result(TEditStatus::Failed, true, std::string("Split failed: ") + e.what());
      }
      if (v >= t) return Result(TEditStatus::Failed, true, EditText::kSplitTooThick);
      // A negative thickness would give the upper part more than the whole
      // layer and the lower part a height below zero.
      if (v < 0 || !std::isfinite(v))
        return Result(TEditStatus::Failed, true,
                      "Split failed: specified split thickness is negative");
      bottom = v;
      break;
    }
  }

  auto upper = TDielectric::Clone(lower);
  TDielectric* u = upper.get();
  const std::string name = lower.name;
  // The copy goes above; metals and vias at the old layer's bottom stay there.
  matl.InsertDielectric(position, std::move(upper));
  u->thickness = t - bottom;
  lower.thickness = bottom;
  u->name = name + "_1";
  lower.name = name + "_2";
  return Result(TEditStatus::Done);
}

// ------------------------------------------------------------------ merge

std::string MergeCheck(const Tmatl& matl, int first, int last) {
  std::string message;
  const TDielectric& top = *matl.GetDielectric(first);
  for (int i = first + 1; i <= last; ++i) {
    const TDielectric& d = *matl.GetDielectric(i);
    if (std::fabs(d.sigma - top.sigma) > 1e-8) message = "Different conductivity";
    if (std::fabs(d.tane - top.tane) > 1e-9) message = "Different loss tangent";
  }
  double thickness = 0;
  for (int i = first; i <= last; ++i) {
    const TDielectric& d = *matl.GetDielectric(i);
    if (std::fabs(d.mrel - 1) > 1e-8) message = "Magnetic property error, mrel > 1";
    if (d.tanm > 1e-8) message = "Magnetic property error, tanm > 0";
    thickness += d.thickness;
  }
  // The series permittivity divides by the total thickness.
  if (!(thickness > 0)) message = "Total thickness is not above zero";
  return message;
}

TEditResult MergeDielectrics(Tmatl& matl, TSelection sel,
                             const std::function<bool(const std::string& question)>& confirm) {
  const int first = sel.first;
  const int last = sel.last;
  if (last <= first || first < 0 || last >= matl.DielectricCount()) return Nothing();
  if (const std::string failed = MergeCheck(matl, first, last); !failed.empty())
    return Result(TEditStatus::Failed, false, "Cannot merge: " + failed);

  bool unmaps = false;
  for (int i = first; i < last; ++i)
    if (!MetalsOnLevelOf(matl, i).empty()) unmaps = true;
  if (unmaps && (!confirm || !confirm(EditText::kMergeUnmapQuestion))) return Nothing();

  double thickness = 0, sum = 0;
  for (int i = first; i <= last; ++i) {
    const TDielectric& d = *matl.GetDielectric(i);
    thickness += d.thickness;
    sum += d.thickness / d.erel;
  }
  TDielectric& merged = *matl.GetDielectric(last);
  merged.name = "(merged)";
  merged.thickness = thickness;
  // The layers in series for a field across them. A layer with eps_r 0 makes
  // the sum infinite and the result 0.
  merged.erel = thickness / sum;
  for (int k = 0; k < last - first; ++k) matl.RemoveDielectric(first);
  return Result(TEditStatus::Done);
}

// --------------------------------------------------------------- snapshot

template <typename Snapshot, typename Matl, typename Visit>
void TMatlSnapshot::VisitSettings(Snapshot& snapshot, Matl& matl, Visit visit) {
  visit(snapshot.FreeSpaceHeight, matl.FreeSpaceHeight);
  visit(snapshot.MinDisplayThick, matl.MinDisplayThick);
  visit(snapshot.MaxDisplayThick, matl.MaxDisplayThick);
  visit(snapshot.DisplayMode, matl.DisplayMode);
  visit(snapshot.son_metal_index, matl.son_metal_index);
  visit(snapshot.sonScaleFactor, matl.sonScaleFactor);
}

TMatlSnapshot::TMatlSnapshot(const Tmatl& matl) {
  VisitSettings(*this, matl, [](auto& kept, const auto& current) { kept = current; });
  for (const auto& m : matl.MetalList) metals_.push_back(*m);
  for (const auto& v : matl.ViaList) vias_.push_back(*v);
  for (const auto& d : matl.DielectricList) {
    std::vector<int> onLevel;
    for (const TMetal* m : d->MetalsOnLevel) {
      for (std::size_t i = 0; i < matl.MetalList.size(); ++i)
        if (matl.MetalList[i].get() == m) {
          onLevel.push_back(static_cast<int>(i));
          break;
        }
    }
    metalsOnLevel_.push_back(std::move(onLevel));
    dielectrics_.push_back(*d);
    dielectrics_.back().MetalsOnLevel.clear();
  }
}

void TMatlSnapshot::RestoreInto(Tmatl& matl) const {
  // A fresh stack-up first, so no state of the old one survives.
  matl = Tmatl();
  VisitSettings(*this, matl, [](const auto& kept, auto& current) { current = kept; });
  for (const TMetal& m : metals_) matl.MetalList.push_back(std::make_unique<TMetal>(m));
  for (const TVia& v : vias_) matl.ViaList.push_back(std::make_unique<TVia>(v));
  for (std::size_t k = 0; k < dielectrics_.size(); ++k) {
    auto d = std::make_unique<TDielectric>(dielectrics_[k]);
    for (int i : metalsOnLevel_[k])
      d->MetalsOnLevel.push_back(matl.MetalList[static_cast<std::size_t>(i)].get());
    matl.DielectricList.push_back(std::move(d));
  }
}
