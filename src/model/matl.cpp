#include "matl.h"

#include <algorithm>
#include <stdexcept>

#include "FieldText.h"
#include "Str_util.h"

namespace {

// Conductivity word of a metal or via record.
std::string SigmaText(double sigma) {
  return IsPerfectConductor(sigma) ? "INF" : FormatGeneral(sigma);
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
  const TWords w(line);
  auto d = std::make_unique<TDielectric>();
  d->thickness = w.Float(2);
  d->erel = w.Float(3);
  d->mrel = w.Float(4);
  d->tane = w.Float(5);
  d->tanm = w.Float(6);
  d->sigma = w.Float(7);
  d->name = w.Text(8);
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
         FormatGeneral(sigma) + " " + QuotedText(name);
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
  const TWords w(line);
  auto m = std::make_unique<TMetal>();
  m->LayerName = w.Text(2);
  m->growth = w.Float(3);
  m->Rdc = w.Float(4);
  m->Rrf = w.Float(5);
  m->Xdc = w.Float(6);
  m->Ls = w.Float(7);
  m->color = w.Int(8);
  m->MetalName = w.Text(9);
  m->SonLevel = w.Text(10);
  m->SonMetalType = w.Text(11);
  m->sigma = w.Float(12);
  m->thickness = w.Float(13);
  m->currentRatio = w.Float(14);
  m->numSheets = w.Int(15);
  m->filltype = w.Text(16);
  // The optional tail: missing words read as 0 or empty.
  m->xmin = w.Int(17);
  m->xmax = w.Int(18);
  m->ymin = w.Int(19);
  m->ymax = w.Int(20);
  m->useEdgeMesh = w.Text(21);
  m->crossSection = w.Text(22);
  m->topRough = w.Float(23);
  m->botRough = w.Float(24);
  return m;
}

std::unique_ptr<TMetal> TMetal::CreateFromMATERIALString(std::string_view line) {
  const TWords w(line);
  auto m = std::make_unique<TMetal>();
  m->MetalName = w.Text(2);
  m->Rdc = w.Float(3);
  m->Rrf = w.Float(4);
  m->Xdc = w.Float(5);
  m->Ls = w.Float(6);
  m->color = w.Int(7);
  m->SonMetalType = w.Text(8);
  m->sigma = w.Float(9);
  m->thickness = w.Float(10);
  m->currentRatio = w.Float(11);
  m->numSheets = w.Int(12);
  m->crossSection = w.Text(13);
  m->topRough = w.Float(14);
  m->botRough = w.Float(15);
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
        IntToStr(color) + " " + QuotedText(MetalName) + " " + BareWord(SonLevel) + " " +
        QuotedText(SonMetalType) + " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
        FormatGeneral(currentRatio) + " " + IntToStr(numSheets) + " " + QuotedText(filltype);
    if (!crossSection.empty()) {
      s += " " + IntToStr(xmin) + " " + IntToStr(xmax) + " " + IntToStr(ymin) + " " +
           IntToStr(ymax) + " " + QuotedText(useEdgeMesh) + " " + QuotedText(crossSection) + " " +
           FormatGeneral(topRough) + " " + FormatGeneral(botRough) + " ";
    }
  } else {
    s = "MATERIAL " + QuotedText(MetalName) + " " + FormatGeneral(Rdc) + " " + FormatGeneral(Rrf) +
        " " + FormatGeneral(Xdc) + " " + FormatGeneral(Ls) + " " + IntToStr(color) + " " +
        QuotedText(SonMetalType) + " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
        FormatGeneral(currentRatio) + " " + IntToStr(numSheets);
    if (!crossSection.empty())
      s += " " + QuotedText(crossSection) + " " + FormatGeneral(topRough) + " " +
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
  const TWords w(line);
  auto v = std::make_unique<TVia>();
  v->LayerName = w.Text(2);
  v->growth = w.Float(3);
  v->Rdc = w.Float(4);
  v->Rrf = w.Float(5);
  v->Xdc = w.Float(6);
  v->Ls = w.Float(7);
  v->color = w.Int(8);
  v->MetalName = w.Text(9);
  v->SonLevel = w.Text(10);
  v->SonToLevel = w.Text(11);
  v->SonMetalType = w.Text(12);
  v->sigma = w.Float(13);
  v->thickness = w.Float(14);
  v->currentRatio = w.Float(15);
  v->numSheets = w.Int(16);
  v->filltype = w.Text(17);
  v->pads = w.Text(18);
  v->fillfactor = w.Float(19);
  if (v->fillfactor < 1e-8) v->fillfactor = 100;
  v->voltype = w.Text(20);
  return v;
}

std::unique_ptr<TVia> TVia::CreateFromVMATERIALString(std::string_view line) {
  const TWords w(line);
  auto v = std::make_unique<TVia>();
  v->MetalName = w.Text(2);
  v->Rdc = w.Float(3);
  v->Rrf = w.Float(4);
  v->Xdc = w.Float(5);
  v->color = w.Int(6);
  v->SonMetalType = w.Text(7);
  v->sigma = w.Float(8);
  v->thickness = w.Float(9);
  v->fillfactor = w.Float(10);
  v->voltype = w.Text(11);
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
                    FormatGeneral(Ls) + " " + IntToStr(color) + " " + QuotedText(MetalName) + " " +
                    BareWord(SonLevel) + " " + BareWord(SonToLevel) + " " +
                    QuotedText(SonMetalType) + " " + SigmaText(sigma) + " " +
                    FormatGeneral(thickness) + " " + FormatGeneral(currentRatio) + " " +
                    IntToStr(numSheets) + " " + QuotedText(filltype);
    if (HasPadTail(SonMetalType)) {
      const std::string p = pads.empty() ? std::string("PadsOff") : pads;
      const double ff = fillfactor == 0 ? 100.0 : fillfactor;
      s += " " + QuotedText(p) + " " + FormatGeneral(ff) + " " + QuotedText(voltype) + " ";
    }
    return s;
  }
  return "VMATERIAL " + QuotedText(MetalName) + " " + FormatGeneral(Rdc) + " " +
         FormatGeneral(Rrf) + " " + FormatGeneral(Xdc) + " " + IntToStr(color) + " " +
         QuotedText(SonMetalType) + " " + SigmaText(sigma) + " " + FormatGeneral(thickness) + " " +
         FormatGeneral(fillfactor) + " " + QuotedText(voltype) + " ";
}

// ---------------------------------------------------------------------- Tmatl

TDielectric* Tmatl::GetDielectric(int n) const { return At(DielectricList, n); }
TMetal* Tmatl::GetMetal(int n) const { return At(MetalList, n); }
TVia* Tmatl::GetVia(int n) const { return At(ViaList, n); }

int Tmatl::LayerStringToNumber(std::string_view level) const {
  if (level == "GND") return DielectricCount();
  if (level == "TOP") return -1;
  if (level.empty()) return -2;
  return TryStrToInt(level).value_or(-2);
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

namespace {

// The mapping target of a GDSLAYER or DXFLAYER line: its third word, with the
// quotes kept, except that a target written in quotes because it holds a
// blank is stored without them.
std::string MappingTarget(std::string_view line) {
  std::string target = GetToken(3, line, true);
  if (target.size() >= 2 && target.front() == '"' &&
      target.find_first_of(" \t") != std::string::npos)
    target = target.substr(1, target.size() - 2);
  return target;
}

// Whether a layer name is the word a mapping line names it by: the name
// itself, or the quoted form in which a name holding a blank is written.
bool NamesLayer(const std::string& layerName, std::string_view word) {
  if (layerName == word) return true;
  return word.size() >= 2 && word.front() == '"' && BareWord(layerName) == word;
}

void SetMapping(std::string& gdsField, std::string& dxfField, bool gds, const std::string& target) {
  (gds ? gdsField : dxfField) = target;
}

}  // namespace

void Tmatl::ParseMatlString(std::string_view line) {
  try {
    const std::string key = UpperText(GetToken(1, line, true));
    if (key == "GDSLAYER" || key == "DXFLAYER") {
      const std::string exactKey = GetToken(1, line, true);
      // Only the upper-case keywords map; other spellings are read and ignored.
      if (exactKey != "GDSLAYER" && exactKey != "DXFLAYER") return;
      SyncMappingIndex();
      MapIndexed(GetToken(2, line, true), exactKey == "GDSLAYER", MappingTarget(line));
      return;
    }
    if (key == "DIEL") {
      DielectricList.push_back(TDielectric::CreateFromString(line));
      return;
    }
    if (key == "METAL")
      MetalList.push_back(TMetal::CreateFromMETALString(line));
    else if (key == "MATERIAL")
      MetalList.push_back(TMetal::CreateFromMATERIALString(line));
    else if (key == "VIA")
      ViaList.push_back(TVia::CreateFromVIAString(line));
    else if (key == "VMATERIAL")
      ViaList.push_back(TVia::CreateFromVMATERIALString(line));
    else
      return;
    // The new record joins the index, unless other code changed the lists
    // since the last line (then the next mapping line indexes them anew).
    SyncMappingIndex();
  } catch (const std::exception&) {
    // A line that fails is skipped; reading goes on with the next one.
  }
}

void Tmatl::IndexMappingObject(bool via, std::size_t position) {
  const std::string& name = via ? ViaList[position]->LayerName : MetalList[position]->LayerName;
  const void* object = via ? static_cast<const void*>(ViaList[position].get())
                           : static_cast<const void*>(MetalList[position].get());
  const TMappingSlot slot{via, position, object};
  mappingIndex_[name].push_back(slot);
  // Names holding a blank are written in quotes (see BareWord), so mapping
  // lines name them in that form too.
  std::string quoted = BareWord(name);
  if (quoted != name) mappingIndex_[std::move(quoted)].push_back(slot);
}

void Tmatl::RebuildMappingIndex() {
  mappingIndex_.clear();
  for (std::size_t i = 0; i < MetalList.size(); ++i) IndexMappingObject(false, i);
  for (std::size_t i = 0; i < ViaList.size(); ++i) IndexMappingObject(true, i);
  indexedMetals_ = MetalList.size();
  indexedVias_ = ViaList.size();
  lastIndexedMetal_ = MetalList.empty() ? nullptr : MetalList.back().get();
  lastIndexedVia_ = ViaList.empty() ? nullptr : ViaList.back().get();
}

void Tmatl::SyncMappingIndex() {
  // A list that shrank, or whose last indexed object is no longer in its
  // place, was changed by other code: index everything anew.
  const bool metalsKept =
      indexedMetals_ <= MetalList.size() &&
      (indexedMetals_ == 0 || MetalList[indexedMetals_ - 1].get() == lastIndexedMetal_);
  const bool viasKept = indexedVias_ <= ViaList.size() &&
                        (indexedVias_ == 0 || ViaList[indexedVias_ - 1].get() == lastIndexedVia_);
  if (!metalsKept || !viasKept) {
    RebuildMappingIndex();
  } else {
    // Objects appended since the last line join the index.
    for (; indexedMetals_ < MetalList.size(); ++indexedMetals_)
      IndexMappingObject(false, indexedMetals_);
    for (; indexedVias_ < ViaList.size(); ++indexedVias_) IndexMappingObject(true, indexedVias_);
  }
  lastIndexedMetal_ = MetalList.empty() ? nullptr : MetalList.back().get();
  lastIndexedVia_ = ViaList.empty() ? nullptr : ViaList.back().get();
}

void Tmatl::MapIndexed(std::string_view layer, bool gds, const std::string& target) {
  // Every hit must still be the object indexed there, under that name.
  auto valid = [&](const TMappingSlot& slot) {
    if (slot.via)
      return slot.position < ViaList.size() && ViaList[slot.position].get() == slot.object &&
             NamesLayer(ViaList[slot.position]->LayerName, layer);
    return slot.position < MetalList.size() && MetalList[slot.position].get() == slot.object &&
           NamesLayer(MetalList[slot.position]->LayerName, layer);
  };
  const std::string key(layer);
  auto it = mappingIndex_.find(key);
  if (it != mappingIndex_.end() && !std::all_of(it->second.begin(), it->second.end(), valid)) {
    // An object was renamed or moved by other code: the index is stale.
    RebuildMappingIndex();
    it = mappingIndex_.find(key);
  }
  if (it == mappingIndex_.end()) return;
  for (const TMappingSlot& slot : it->second) {
    if (slot.via)
      SetMapping(ViaList[slot.position]->GDSLayer, ViaList[slot.position]->DXFLayer, gds, target);
    else
      SetMapping(MetalList[slot.position]->GDSLayer, MetalList[slot.position]->DXFLayer, gds,
                 target);
  }
}

void Tmatl::AddMappping(std::string_view line) {
  const std::string key = GetToken(1, line, true);
  const bool gds = key == "GDSLAYER";
  const bool dxf = key == "DXFLAYER";
  if (!gds && !dxf) return;
  const std::string layer = GetToken(2, line, true);
  const std::string target = MappingTarget(line);
  for (auto& m : MetalList)
    if (NamesLayer(m->LayerName, layer)) SetMapping(m->GDSLayer, m->DXFLayer, gds, target);
  for (auto& v : ViaList)
    if (NamesLayer(v->LayerName, layer)) SetMapping(v->GDSLayer, v->DXFLayer, gds, target);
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
