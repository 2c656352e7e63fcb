#include "matl.h"

#include <algorithm>
#include <stdexcept>

#include "Str_util.h"

namespace {

// Conductivity word of a metal or via record.
std::string SigmaText(double sigma) {
  return sigma >= kInfiniteSigmaLimit ? "INF" : FormatGeneral(sigma);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A text written bare must read back as one word. Texts that hold a blank or a
// tab, or that begin with a double quote, are written in double quotes; every
// other text stays bare, byte for byte as before.
std::string BareWord(const std::string& text) {
  bool needsQuotes = !text.empty() && text.front() == '"';
  for (char c : text)
    if (c == ' ' || c == '\t') needsQuotes = true;
  if (!needsQuotes) return text;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text;
  return Quoted(text);
}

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

std::unique_ptr<TDielectric> TDielectric::CreateFromString(std::string_view line) {
  auto d = std::make_unique<TDielectric>();
  d->thickness = GetFloatToken(2, line);
  d->erel = GetFloatToken(3, line);
  d->mrel = GetFloatToken(4, line);
  d->tane = GetFloatToken(5, line);
  d->tanm = GetFloatToken(6, line);
  d->sigma = GetFloatToken(7, line);
  d->name = GetTextToken(8, line);
  return d;
}

std::unique_ptr<TDielectric> TDielectric::Clone(const TDielectric& s) {
  auto d = std::make_unique<TDielectric>();
  d->thickness = s.thickness;
  d->erel = s.erel;
  d->mrel = s.mrel;
  d->tane = s.tane;
  d->tanm = s.tanm;
  d->sigma = s.sigma;
  d->name = s.name;
  d->display_zmin = s.display_zmin;
  d->display_zmax = s.display_zmax;
  d->slm_zpos = s.slm_zpos;
  d->AssuraStep = s.AssuraStep;
  return d;
}

int TDielectric::GetMetalCountOnLevel() const { return static_cast<int>(MetalsOnLevel.size()); }

TMetal* TDielectric::GetMetalOnLevel(int index) const {
  if (index < 0 || index >= GetMetalCountOnLevel()) return nullptr;
  return MetalsOnLevel[static_cast<size_t>(index)];
}

std::string TDielectric::GetAsString() const {
  return "DIEL " + FormatGeneral(thickness) + " " + FormatGeneral(erel) + " " +
         FormatGeneral(mrel) + " " + FormatGeneral(tane) + " " + FormatGeneral(tanm) + " " +
         FormatGeneral(sigma) + " " + Quoted(name);
}

// --------------------------------------------------------------------- TMetal

std::unique_ptr<TMetal> TMetal::CreateFromScratch() { return std::make_unique<TMetal>(); }

std::unique_ptr<TMetal> TMetal::CreateLossLess() {
  auto m = std::make_unique<TMetal>();
  m->MetalName = "Lossless";
  m->SonMetalType = "Normal";
  return m;
}

std::unique_ptr<TMetal> TMetal::CreateFromMETALString(std::string_view line) {
  auto m = std::make_unique<TMetal>();
  m->LayerName = GetTextToken(2, line);
  m->growth = GetFloatToken(3, line);
  m->Rdc = GetFloatToken(4, line);
  m->Rrf = GetFloatToken(5, line);
  m->Xdc = GetFloatToken(6, line);
  m->Ls = GetFloatToken(7, line);
  m->color = GetIntToken(8, line);
  m->MetalName = GetTextToken(9, line);
  m->SonLevel = GetTextToken(10, line);
  m->SonMetalType = GetTextToken(11, line);
  m->sigma = GetFloatToken(12, line);
  m->thickness = GetFloatToken(13, line);
  m->currentRatio = GetFloatToken(14, line);
  m->numSheets = GetIntToken(15, line);
  m->filltype = GetTextToken(16, line);
  // The optional tail: missing words read as 0 or empty.
  m->xmin = GetIntToken(17, line);
  m->xmax = GetIntToken(18, line);
  m->ymin = GetIntToken(19, line);
  m->ymax = GetIntToken(20, line);
  m->useEdgeMesh = GetTextToken(21, line);
  m->crossSection = GetTextToken(22, line);
  m->topRough = GetFloatToken(23, line);
  m->botRough = GetFloatToken(24, line);
  return m;
}

std::unique_ptr<TMetal> TMetal::CreateFromMATERIALString(std::string_view line) {
  auto m = std::make_unique<TMetal>();
  m->MetalName = GetTextToken(2, line);
  m->Rdc = GetFloatToken(3, line);
  m->Rrf = GetFloatToken(4, line);
  m->Xdc = GetFloatToken(5, line);
  m->Ls = GetFloatToken(6, line);
  m->color = GetIntToken(7, line);
  m->SonMetalType = GetTextToken(8, line);
  m->sigma = GetFloatToken(9, line);
  m->thickness = GetFloatToken(10, line);
  m->currentRatio = GetFloatToken(11, line);
  m->numSheets = GetIntToken(12, line);
  m->crossSection = GetTextToken(13, line);
  m->topRough = GetFloatToken(14, line);
  m->botRough = GetFloatToken(15, line);
  return m;
}

std::unique_ptr<TMetal> TMetal::Clone(const TMetal& s) {
  auto m = std::make_unique<TMetal>();
  m->growth = s.growth;
  m->Rdc = s.Rdc;
  m->Rrf = s.Rrf;
  m->Xdc = s.Xdc;
  m->Ls = s.Ls;
  m->color = s.color;
  m->MetalName = s.MetalName;
  m->SonMetalType = s.SonMetalType;
  m->sigma = s.sigma;
  m->thickness = s.thickness;
  m->currentRatio = s.currentRatio;
  m->numSheets = s.numSheets;
  m->filltype = s.filltype;
  m->xmin = s.xmin;
  m->xmax = s.xmax;
  m->ymin = s.ymin;
  m->ymax = s.ymax;
  m->useEdgeMesh = s.useEdgeMesh;
  m->crossSection = s.crossSection;
  m->topRough = s.topRough;
  m->botRough = s.botRough;
  m->son_index = s.son_index;
  return m;
}

std::string TMetal::GetAsString() const {
  std::string s;
  if (IsMetalRecord()) {
    s = "METAL " + BareWord(LayerName) + " " + FormatGeneral(growth) + " " + FormatGeneral(Rdc) +
        " " + FormatGeneral(Rrf) + " " + FormatGeneral(Xdc) + " " + FormatGeneral(Ls) + " " +
        IntToStr(color) + " " + Quoted(MetalName) + " " + BareWord(SonLevel) + " " +
        Quoted(SonMetalType) + " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
        FormatGeneral(currentRatio) + " " + IntToStr(numSheets) + " " + Quoted(filltype);
    if (!crossSection.empty()) {
      s += " " + IntToStr(xmin) + " " + IntToStr(xmax) + " " + IntToStr(ymin) + " " +
           IntToStr(ymax) + " " + Quoted(useEdgeMesh) + " " + Quoted(crossSection) + " " +
           FormatGeneral(topRough) + " " + FormatGeneral(botRough) + " ";
    }
  } else {
    s = "MATERIAL " + Quoted(MetalName) + " " + FormatGeneral(Rdc) + " " + FormatGeneral(Rrf) +
        " " + FormatGeneral(Xdc) + " " + FormatGeneral(Ls) + " " + IntToStr(color) + " " +
        Quoted(SonMetalType) + " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
        FormatGeneral(currentRatio) + " " + IntToStr(numSheets);
    if (!crossSection.empty())
      s += " " + Quoted(crossSection) + " " + FormatGeneral(topRough) + " " +
           FormatGeneral(botRough) + " ";
  }
  return s;
}

// ----------------------------------------------------------------------- TVia

std::unique_ptr<TVia> TVia::CreateFromScratch() { return std::make_unique<TVia>(); }

std::unique_ptr<TVia> TVia::CreateLossLess() {
  auto v = std::make_unique<TVia>();
  v->MetalName = "Lossless";
  return v;
}

std::unique_ptr<TVia> TVia::CreateFromVIAString(std::string_view line) {
  auto v = std::make_unique<TVia>();
  v->LayerName = GetTextToken(2, line);
  v->growth = GetFloatToken(3, line);
  v->Rdc = GetFloatToken(4, line);
  v->Rrf = GetFloatToken(5, line);
  v->Xdc = GetFloatToken(6, line);
  v->Ls = GetFloatToken(7, line);
  v->color = GetIntToken(8, line);
  v->MetalName = GetTextToken(9, line);
  v->SonLevel = GetTextToken(10, line);
  v->SonToLevel = GetTextToken(11, line);
  v->SonMetalType = GetTextToken(12, line);
  v->sigma = GetFloatToken(13, line);
  v->thickness = GetFloatToken(14, line);
  v->currentRatio = GetFloatToken(15, line);
  v->numSheets = GetIntToken(16, line);
  v->filltype = GetTextToken(17, line);
  v->pads = GetTextToken(18, line);
  v->fillfactor = GetFloatToken(19, line);
  if (v->fillfactor < 1e-8) v->fillfactor = 100;
  v->voltype = GetTextToken(20, line);
  return v;
}

std::unique_ptr<TVia> TVia::CreateFromVMATERIALString(std::string_view line) {
  auto v = std::make_unique<TVia>();
  v->MetalName = GetTextToken(2, line);
  v->Rdc = GetFloatToken(3, line);
  v->Rrf = GetFloatToken(4, line);
  v->Xdc = GetFloatToken(5, line);
  v->color = GetIntToken(6, line);
  v->SonMetalType = GetTextToken(7, line);
  v->sigma = GetFloatToken(8, line);
  v->thickness = GetFloatToken(9, line);
  v->fillfactor = GetFloatToken(10, line);
  v->voltype = GetTextToken(11, line);
  return v;
}

std::unique_ptr<TVia> TVia::Clone(const TVia& s) {
  auto v = std::make_unique<TVia>();
  v->MetalName = s.MetalName;
  v->Rdc = s.Rdc;
  v->Rrf = s.Rrf;
  v->Xdc = s.Xdc;
  v->Ls = s.Ls;
  v->growth = s.growth;
  v->color = s.color;
  v->SonMetalType = s.SonMetalType;
  v->sigma = s.sigma;
  v->thickness = s.thickness;
  v->currentRatio = s.currentRatio;
  v->numSheets = s.numSheets;
  v->filltype = s.filltype;
  v->pads = s.pads;
  v->fillfactor = s.fillfactor;
  v->voltype = s.voltype;
  v->son_index = s.son_index;
  return v;
}

namespace {
bool HasPadTail(const std::string& type) {
  return type == "Volume" || type == "Surface" || type == "Array";
}
}  // namespace

std::string TVia::GetAsString() {
  if (IsViaRecord() && HasPadTail(SonMetalType)) {
    if (pads.empty()) pads = "PadsOff";
    if (fillfactor == 0) fillfactor = 100;
  }
  return GetAsStringConst();
}

std::string TVia::GetAsStringConst() const {
  if (IsViaRecord()) {
    std::string s = "VIA " + BareWord(LayerName) + " " + FormatGeneral(growth) + " " +
                    FormatGeneral(Rdc) + " " + FormatGeneral(Rrf) + " " + FormatGeneral(Xdc) + " " +
                    FormatGeneral(Ls) + " " + IntToStr(color) + " " + Quoted(MetalName) + " " +
                    BareWord(SonLevel) + " " + BareWord(SonToLevel) + " " + Quoted(SonMetalType) +
                    " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
                    FormatGeneral(currentRatio) + " " + IntToStr(numSheets) + " " +
                    Quoted(filltype);
    if (HasPadTail(SonMetalType)) {
      const std::string p = pads.empty() ? std::string("PadsOff") : pads;
      const double ff = fillfactor == 0 ? 100.0 : fillfactor;
      s += " " + Quoted(p) + " " + FormatGeneral(ff) + " " + Quoted(voltype) + " ";
    }
    return s;
  }
  return "VMATERIAL " + Quoted(MetalName) + " " + FormatGeneral(Rdc) + " " + FormatGeneral(Rrf) +
         " " + FormatGeneral(Xdc) + " " + IntToStr(color) + " " + Quoted(SonMetalType) + " " +
         SigmaText(sigma) + " " + FormatGeneral(thickness) + " " + FormatGeneral(fillfactor) + " " +
         Quoted(voltype) + " ";
}

// ---------------------------------------------------------------------- Tmatl

TDielectric* Tmatl::GetDielectric(int n) const { return At(DielectricList, n); }
TMetal* Tmatl::GetMetal(int n) const { return At(MetalList, n); }
TVia* Tmatl::GetVia(int n) const { return At(ViaList, n); }

int Tmatl::LayerStringToNumber(std::string_view level) const {
  if (level == "GND") return DielectricCount();
  if (level == "TOP") return -1;
  if (level.empty()) return -2;
  try {
    return StrToIntStrict(level);
  } catch (const ECannotConvert&) {
    return -2;
  }
}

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
  auto shift = [&](std::string& level) {
    if (level.empty() || level == "GND" || level == "TOP") return;
    int n = LayerStringToNumber(level);
    if (n == -2) return;
    if (n >= index) level = LayerNumberToString(n + 1);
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
  auto shift = [&](std::string& level) {
    int a = LayerStringToNumber(level);
    if (index < a)
      level = LayerNumberToString(a - 1);
    else if (index == a)
      level.clear();
  };
  for (auto& m : MetalList) shift(m->SonLevel);
  for (auto& v : ViaList) {
    shift(v->SonLevel);
    shift(v->SonToLevel);
  }
  return removed;
}

void Tmatl::ParseMatlString(std::string_view line) {
  try {
    const std::string key = UpperText(GetToken(1, line, true));
    if (key == "DIEL")
      DielectricList.push_back(TDielectric::CreateFromString(line));
    else if (key == "METAL")
      MetalList.push_back(TMetal::CreateFromMETALString(line));
    else if (key == "VIA")
      ViaList.push_back(TVia::CreateFromVIAString(line));
    else if (key == "MATERIAL")
      MetalList.push_back(TMetal::CreateFromMATERIALString(line));
    else if (key == "VMATERIAL")
      ViaList.push_back(TVia::CreateFromVMATERIALString(line));
    else if (key == "GDSLAYER" || key == "DXFLAYER")
      AddMappping(line);
  } catch (const std::exception&) {
    // A line that fails is skipped; reading goes on with the next one.
  }
}

void Tmatl::AddMappping(std::string_view line) {
  const std::string key = GetToken(1, line, true);
  const std::string layer = GetToken(2, line, true);
  std::string target = GetToken(3, line, true);
  // A layer written in quotes because it holds a blank is stored without them.
  if (target.size() >= 2 && target.front() == '"' &&
      target.find_first_of(" \t") != std::string::npos)
    target = target.substr(1, target.size() - 2);
  const bool gds = key == "GDSLAYER";
  const bool dxf = key == "DXFLAYER";
  if (!gds && !dxf) return;
  // Names holding a blank are written in quotes (see BareWord), so they are
  // matched in that form; every other name is matched exactly.
  auto apply = [&](const std::string& layerName, std::string& gdsField, std::string& dxfField) {
    if (layerName != layer && BareWord(layerName) != layer) return;
    (gds ? gdsField : dxfField) = target;
  };
  for (auto& m : MetalList) apply(m->LayerName, m->GDSLayer, m->DXFLayer);
  for (auto& v : ViaList) apply(v->LayerName, v->GDSLayer, v->DXFLayer);
}

std::vector<std::string> Tmatl::GetMatlLines() {
  std::vector<std::string> lines;
  lines.reserve(DielectricList.size() + 2 * MetalList.size() + 2 * ViaList.size());
  for (const auto& d : DielectricList) lines.push_back(d->GetAsString());
  for (const auto& m : MetalList) lines.push_back(m->GetAsString());
  for (auto& v : ViaList) lines.push_back(v->GetAsString());
  for (const auto& m : MetalList)
    if (!m->GDSLayer.empty())
      lines.push_back("GDSLAYER " + BareWord(m->LayerName) + " " + BareWord(m->GDSLayer));
  for (const auto& v : ViaList)
    if (!v->GDSLayer.empty())
      lines.push_back("GDSLAYER " + BareWord(v->LayerName) + " " + BareWord(v->GDSLayer));
  for (const auto& m : MetalList)
    if (!m->DXFLayer.empty())
      lines.push_back("DXFLAYER " + BareWord(m->LayerName) + " " + BareWord(m->DXFLayer));
  for (const auto& v : ViaList)
    if (!v->DXFLayer.empty())
      lines.push_back("DXFLAYER " + BareWord(v->LayerName) + " " + BareWord(v->DXFLayer));
  return lines;
}

// ------------------------------------------------------------ levels (heights)

int Tmatl::GetMetalCountAtLevel(std::string_view level) const {
  const int k = LayerStringToNumber(level);
  if (k < 0 || k >= DielectricCount() - 1) return 0;
  return DielectricList[static_cast<size_t>(k)]->GetMetalCountOnLevel();
}

TMetal* Tmatl::GetMetalAtLevel(std::string_view level, int index) const {
  const int k = LayerStringToNumber(level);
  if (k < 0 || k >= DielectricCount() - 1) return nullptr;
  return DielectricList[static_cast<size_t>(k)]->GetMetalOnLevel(index);
}

void Tmatl::SetDependencies() {
  const int n = DielectricCount();
  for (auto& d : DielectricList) d->MetalsOnLevel.clear();
  for (auto& m : MetalList) {
    if (m->SonLevel.empty()) continue;
    const int k = LayerStringToNumber(m->SonLevel);
    if (k >= 0 && k < n) DielectricList[static_cast<size_t>(k)]->MetalsOnLevel.push_back(m.get());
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
      m->zmax = m->SonMetalType == "ThickMetalModel" ? m->zmin + m->thickness : m->zmin;
    }
  }
  if (n == 0) return;
  for (auto& v : ViaList) {
    if (v->SonLevel.empty() || v->SonToLevel.empty()) continue;
    int a = LayerStringToNumber(v->SonLevel);
    int b = LayerStringToNumber(v->SonToLevel);
    if (a == b || a < -1 || b < -1 || a > n || b > n) continue;
    if (a > b) std::swap(a, b);
    v->zmax = a == -1 ? DielectricList[0]->zmax : DielectricList[static_cast<size_t>(a)]->zmin;
    v->zmin = b == n ? 0 : DielectricList[static_cast<size_t>(b)]->zmin;
  }
}

double Tmatl::GetEffectiveViaLength(const TVia& via) const {
  if (via.SonLevel.empty() || via.SonToLevel.empty()) return 0;
  const int n = DielectricCount();
  int a = LayerStringToNumber(via.SonLevel);
  int b = LayerStringToNumber(via.SonToLevel);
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
        lower.MetalsOnLevel[0]->SonMetalType == "ThickMetalModel")
      sum -= lower.MetalsOnLevel[0]->thickness;
  }
  return sum;
}

TDielectric* Tmatl::GetViaDielectric(const TVia& via) const {
  if (via.SonLevel.empty() || via.SonToLevel.empty()) return nullptr;
  const int k = std::max(LayerStringToNumber(via.SonLevel), LayerStringToNumber(via.SonToLevel));
  if (k < 0 || k >= DielectricCount()) return nullptr;
  return DielectricList[static_cast<size_t>(k)].get();
}
