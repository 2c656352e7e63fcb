#include "matl.h"

#include <algorithm>
#include <stdexcept>

#include "Str_util.h"
#include "model/MetalModel.h"

namespace {

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int n) {
  if (n < 0) throw std::out_of_range("List index out of bounds (" + std::to_string(n) + ")");
  if (n >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(n)].get();
}

}  // namespace

// ---------------------------------------------------------------- TDielectric

std::unique_ptr<TDielectric> TDielectric::CreateFromScratch() {
  return std::make_unique<TDielectric>();
}

std::unique_ptr<TDielectric> TDielectric::Clone(const TDielectric& s) {
  // A copy of the whole layer, without the metals on it or its computed heights.
  auto d = std::make_unique<TDielectric>(s);
  d->MetalsOnLevel.clear();
  d->zmin = d->zmax = 0;
  return d;
}

int TDielectric::GetMetalCountOnLevel() const { return static_cast<int>(MetalsOnLevel.size()); }

TMetal* TDielectric::GetMetalOnLevel(int index) const {
  if (index < 0 || index >= GetMetalCountOnLevel()) return nullptr;
  return MetalsOnLevel[static_cast<size_t>(index)];
}

namespace {

// A clone of a metal or a via is a copy of the whole object (so a new field is
// copied too), then loses what places it in a stack-up and maps it to layout
// layers: levels, layer names, positions and computed heights.
template <typename T>
void ClearPlacement(T& c) {
  c.LayerName = {};
  c.SonLevel = {};
  c.DXFLayer = {};
  c.GDSLayer = {};
  c.AssuraLayer = {};
  c.slm_zpos = 0;
  c.zmin = c.zmax = 0;
}

}  // namespace

// --------------------------------------------------------------------- TMetal

std::unique_ptr<TMetal> TMetal::CreateFromScratch() { return std::make_unique<TMetal>(); }

std::unique_ptr<TMetal> TMetal::CreateLossLess() {
  auto m = std::make_unique<TMetal>();
  m->MetalName = "Lossless";
  m->SonMetalType = "Normal";
  return m;
}

std::unique_ptr<TMetal> TMetal::Clone(const TMetal& s) {
  auto m = std::make_unique<TMetal>(s);
  ClearPlacement(*m);
  m->displayThickness = 0;
  return m;
}

// ----------------------------------------------------------------------- TVia

std::unique_ptr<TVia> TVia::CreateFromScratch() { return std::make_unique<TVia>(); }

std::unique_ptr<TVia> TVia::CreateLossLess() {
  auto v = std::make_unique<TVia>();
  v->MetalName = "Lossless";
  return v;
}

std::unique_ptr<TVia> TVia::Clone(const TVia& s) {
  auto v = std::make_unique<TVia>(s);
  ClearPlacement(*v);
  v->SonToLevel = {};
  return v;
}

// ---------------------------------------------------------------------- Tmatl

TDielectric* Tmatl::GetDielectric(int n) const { return At(DielectricList, n); }
TMetal* Tmatl::GetMetal(int n) const { return At(MetalList, n); }
TVia* Tmatl::GetVia(int n) const { return At(ViaList, n); }

std::string Tmatl::LayerNumberToString(int number) const {
  if (number == DielectricCount() - 1) return "GND";
  if (number == -1) return "TOP";
  return IntToStr(number);
}

TMetal* Tmatl::GetMetalByLayerName(std::string_view name) const {
  for (auto it = MetalList.rbegin(); it != MetalList.rend(); ++it)
    if ((*it)->LayerName == name) return it->get();
  return nullptr;
}

TVia* Tmatl::GetViaByLayerName(std::string_view name) const {
  for (auto it = ViaList.rbegin(); it != ViaList.rend(); ++it)
    if ((*it)->LayerName == name) return it->get();
  return nullptr;
}

TMetal* Tmatl::GetMetalByAssuraLayer(std::string_view name) const {
  for (auto it = MetalList.rbegin(); it != MetalList.rend(); ++it)
    if ((*it)->AssuraLayer == name) return it->get();
  return nullptr;
}

namespace {
template <typename T, typename NameOf>
std::unique_ptr<std::vector<T*>> ByName(const std::vector<std::unique_ptr<T>>& list,
                                        std::string_view name, NameOf nameOf) {
  std::unique_ptr<std::vector<T*>> result;
  for (const auto& item : list) {
    if (nameOf(*item) != name) continue;
    if (!result) result = std::make_unique<std::vector<T*>>();
    result->push_back(item.get());
  }
  return result;
}
}  // namespace

std::unique_ptr<std::vector<TDielectric*>> Tmatl::GetDielectricByMaterialName(
    std::string_view name) const {
  return ByName(DielectricList, name, [](const TDielectric& d) { return d.name; });
}

std::unique_ptr<std::vector<TMetal*>> Tmatl::GetMetalByMaterialName(std::string_view name) const {
  return ByName(MetalList, name, [](const TMetal& m) { return m.MetalName; });
}

std::unique_ptr<std::vector<TVia*>> Tmatl::GetViaByMaterialName(std::string_view name) const {
  return ByName(ViaList, name, [](const TVia& v) { return v.MetalName; });
}

bool Tmatl::ExistDXFMappings() const {
  return std::any_of(MetalList.begin(), MetalList.end(),
                     [](const auto& m) { return !m->DXFLayer.empty(); }) ||
         std::any_of(ViaList.begin(), ViaList.end(),
                     [](const auto& v) { return !v->DXFLayer.empty(); });
}

bool Tmatl::ExistGDSMappings() const {
  return std::any_of(MetalList.begin(), MetalList.end(),
                     [](const auto& m) { return !m->GDSLayer.empty(); }) ||
         std::any_of(ViaList.begin(), ViaList.end(),
                     [](const auto& v) { return !v->GDSLayer.empty(); });
}

void Tmatl::InsertDielectric(int index, std::unique_ptr<TDielectric> dielectric) {
  if (index < 0 || index > DielectricCount() || !dielectric) return;
  DielectricList.insert(DielectricList.begin() + index, std::move(dielectric));
  // Only numbered levels move, and they stay numbers: the number N-1 is the
  // bottom interface of the last layer and belongs to that layer's level list,
  // while the text "GND" names the ground plane and is on no level list, so
  // writing a moved number as "GND" would take its metal off the stack-up.
  // "TOP" and "GND" name the same faces as before.
  auto shift = [&](TLevel& level) {
    if (level.Kind() != TLevelKind::Number) return;
    const int n = level.Value();
    if (n >= index) level = IntToStr(n + 1);
  };
  for (auto& m : MetalList) shift(m->SonLevel);
  for (auto& v : ViaList) {
    shift(v->SonLevel);
    shift(v->SonToLevel);
  }
}

std::unique_ptr<TDielectric> Tmatl::RemoveDielectric(int index) {
  if (index < 0 || index >= DielectricCount()) return nullptr;
  std::unique_ptr<TDielectric> removed = std::move(DielectricList[static_cast<size_t>(index)]);
  DielectricList.erase(DielectricList.begin() + index);
  // A numbered level below the removed layer moves up by one and stays a
  // number (see InsertDielectric); one on the removed layer's bottom is
  // cleared. "GND" keeps naming the ground plane unless the bottom layer, whose
  // face it was, is the one removed.
  const int count = DielectricCount();
  auto shift = [&](TLevel& level) {
    switch (level.Kind()) {
      case TLevelKind::Number:
        if (index < level.Value())
          level = IntToStr(level.Value() - 1);
        else if (index == level.Value())
          level.clear();
        break;
      case TLevelKind::Ground:
        if (index == count) level.clear();
        break;
      default:
        break;
    }
  };
  for (auto& m : MetalList) shift(m->SonLevel);
  for (auto& v : ViaList) {
    shift(v->SonLevel);
    shift(v->SonToLevel);
  }
  return removed;
}

// ------------------------------------------------------------ levels (heights)

int Tmatl::GetMetalCountAtLevel(const TLevel& level) const {
  const std::optional<int> k = LevelNumber(level);
  if (!k || *k < 0 || *k >= DielectricCount() - 1) return 0;
  return DielectricList[static_cast<size_t>(*k)]->GetMetalCountOnLevel();
}

TMetal* Tmatl::GetMetalAtLevel(const TLevel& level, int index) const {
  const std::optional<int> k = LevelNumber(level);
  if (!k || *k < 0 || *k >= DielectricCount() - 1) return nullptr;
  return DielectricList[static_cast<size_t>(*k)]->GetMetalOnLevel(index);
}

void Tmatl::SetDependencies() {
  const int n = DielectricCount();
  for (auto& d : DielectricList) d->MetalsOnLevel.clear();
  for (auto& m : MetalList) {
    const std::optional<int> k = LevelNumber(m->SonLevel);
    if (k && *k >= 0 && *k < n)
      DielectricList[static_cast<size_t>(*k)]->MetalsOnLevel.push_back(m.get());
  }
  double s = 0;
  for (int i = n - 1; i >= 0; --i) {
    TDielectric& d = *DielectricList[static_cast<size_t>(i)];
    d.display_zmin = s;
    double t = d.thickness;
    if (t > MaxDisplayThick) t = MaxDisplayThick;
    if (t < MinDisplayThick) t = MinDisplayThick;
    s += t;
    d.display_zmax = s;
  }
  s = 0;
  for (int i = n - 1; i >= 0; --i) {
    TDielectric& d = *DielectricList[static_cast<size_t>(i)];
    d.zmin = s;
    s += d.thickness;
    d.zmax = s;
  }
  for (auto& d : DielectricList) {
    for (TMetal* m : d->MetalsOnLevel) {
      m->zmin = d->zmin;
      m->zmax =
          MetalModelOf(m->SonMetalType) == TMetalModel::Thick ? m->zmin + m->thickness : m->zmin;
    }
  }
  if (n == 0) return;
  for (auto& v : ViaList) {
    const std::optional<int> upper = LevelNumber(v->SonLevel);
    const std::optional<int> lower = LevelNumber(v->SonToLevel);
    if (!upper || !lower) continue;
    int a = *upper, b = *lower;
    if (a == b || a < -1 || b < -1 || a > n || b > n) continue;
    if (a > b) std::swap(a, b);
    v->zmax = a == -1 ? DielectricList[0]->zmax : DielectricList[static_cast<size_t>(a)]->zmin;
    v->zmin = b == n ? 0 : DielectricList[static_cast<size_t>(b)]->zmin;
  }
}

double Tmatl::GetEffectiveViaLength(const TVia& via) const {
  const std::optional<int> from = LevelNumber(via.SonLevel);
  const std::optional<int> to = LevelNumber(via.SonToLevel);
  if (!from || !to) return 0;
  const int n = DielectricCount();
  int a = *from, b = *to;
  if (a < -1 || b < -1) return 0;  // a level that names no interface
  if (b < a) std::swap(a, b);
  // The layers between the upper and the lower level. "GND" (n) and anything
  // beyond the last layer end at the ground plane: the sum stops at layer n-1.
  const int last = std::min(b, n - 1);
  double sum = 0;
  for (int i = a + 1; i <= last; ++i) sum += DielectricList[static_cast<size_t>(i)]->thickness;
  if (last >= 0 && last > a) {
    const TDielectric& lower = *DielectricList[static_cast<size_t>(last)];
    if (lower.MetalsOnLevel.size() == 1 &&
        MetalModelOf(lower.MetalsOnLevel[0]->SonMetalType) == TMetalModel::Thick)
      sum -= lower.MetalsOnLevel[0]->thickness;
  }
  return sum;
}

TDielectric* Tmatl::GetViaDielectric(const TVia& via) const {
  if (via.SonLevel.empty() || via.SonToLevel.empty()) return nullptr;
  // The layer above the lower end; an end that names no level is passed over.
  const std::optional<int> a = LevelNumber(via.SonLevel);
  const std::optional<int> b = LevelNumber(via.SonToLevel);
  if (!a && !b) return nullptr;
  const int k = a && b ? std::max(*a, *b) : a ? *a : *b;
  if (k < 0 || k >= DielectricCount()) return nullptr;
  return DielectricList[static_cast<size_t>(k)].get();
}
