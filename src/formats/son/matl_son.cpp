#include "formats/son/matl_son.h"

#include <cmath>
#include <exception>

#include "model/Str_util.h"

namespace {

// A length times the unit: an overflowing product gives 0, never infinity.
double Scaled(double length, double scale) {
  const double x = length * scale;
  return std::isfinite(x) ? x : 0;
}

}  // namespace

double SonScaleFactorOfUnit(std::string_view unit) {
  if (unit == "MIL") return 25.4;
  if (unit == "UM") return 1.0;
  if (unit == "MM") return 1000;
  if (unit == "CM") return 10000;
  if (unit == "IN") return 25400;
  if (unit == "M") return 1000000;
  if (unit == "NM") return 0.001;
  return 1.0;
}

std::unique_ptr<TDielectric> CreateDielectricFromSONString(std::string_view aLine,
                                                           double sonScaleFactor) {
  auto d = std::make_unique<TDielectric>();
  d->thickness = Scaled(GetFloatToken(2, aLine), sonScaleFactor);
  d->erel = GetFloatToken(3, aLine);
  d->mrel = GetFloatToken(4, aLine);
  d->tane = GetFloatToken(5, aLine);
  d->tanm = GetFloatToken(6, aLine);
  d->sigma = GetFloatToken(7, aLine);
  d->name = GetTextToken(9, aLine);
  return d;
}

std::unique_ptr<TMetal> CreateMetalFromSONString(std::string_view aLine, int theIndex,
                                                 double sonScaleFactor) {
  auto m = std::make_unique<TMetal>();
  // Values the type keyword does not name stay 0.
  m->SonMetalType.clear();
  m->sigma = 0;
  m->numSheets = 0;
  m->MetalName = GetTextToken(2, aLine);
  m->color = GetIntToken(3, aLine);
  m->son_index = theIndex;
  const std::string keyword = GetTextToken(4, aLine);
  auto t = [&](int n) { return GetFloatToken(n, aLine); };
  if (keyword == "NOR" || keyword == "TMM") {
    m->SonMetalType = keyword == "NOR" ? "Normal" : "ThickMetalModel";
    m->sigma = t(5);
    m->currentRatio = t(6);
    m->thickness = Scaled(t(7), sonScaleFactor);
    if (keyword == "TMM") m->numSheets = GetIntToken(8, aLine);
  } else if (keyword == "RESISTOR" || keyword == "RES") {
    // "RES" is what the project writer emits for a resistor type.
    m->SonMetalType = "Resistor";
    m->Rdc = t(5);
  } else if (keyword == "NAT") {
    m->SonMetalType = "Rdc/Rrf";
    m->Rdc = t(5);
    m->Rrf = t(6);
  } else if (keyword == "SUP") {
    m->SonMetalType = "General";
    m->Rdc = t(5);
    m->Rrf = t(6);
    m->Xdc = t(7);
    m->Ls = t(8);
  } else if (keyword == "RUF") {
    m->SonMetalType = "RoughMetal";
    m->crossSection = GetTextToken(5, aLine);
    m->sigma = t(6);
    m->thickness = Scaled(t(7), sonScaleFactor);
    m->topRough = t(8);
    m->botRough = t(9);
    m->currentRatio = t(10);
  } else if (keyword == "SEN") {
    m->SonMetalType = "SenseMetal";
    m->Xdc = t(5);
  }
  m->LayerName.clear();
  m->SonLevel.clear();
  m->growth = 0;
  // Fill type and meshing keep the defaults of a new metal: the file has none.
  m->slm_zpos = 0;
  m->DXFLayer.clear();
  m->GDSLayer.clear();
  m->AssuraLayer.clear();
  return m;
}

std::unique_ptr<TVia> CreateViaFromSONString(std::string_view aLine, int theIndex,
                                             double sonScaleFactor) {
  auto v = std::make_unique<TVia>();
  // Values the type keyword does not name stay 0.
  v->SonMetalType.clear();
  v->sigma = 0;
  v->thickness = 0;
  v->fillfactor = 0;
  v->voltype.clear();
  v->LayerName.clear();
  v->SonLevel.clear();
  v->SonToLevel.clear();
  v->growth = 0;
  v->currentRatio = 0;
  v->numSheets = 2;
  v->filltype = "Default";
  v->pads = "PadsOff";
  v->slm_zpos = 0;
  v->DXFLayer.clear();
  v->GDSLayer.clear();
  v->AssuraLayer.clear();
  v->son_index = theIndex;
  v->MetalName = GetTextToken(2, aLine);
  v->color = GetIntToken(3, aLine);
  const std::string keyword = GetTextToken(4, aLine);
  auto t = [&](int n) { return GetFloatToken(n, aLine); };
  if (keyword == "NOR" || keyword == "TMM") {
    v->SonMetalType = keyword == "NOR" ? "Normal" : "ThickMetalModel";
    v->sigma = t(5);
    v->currentRatio = t(6);
    v->thickness = Scaled(t(7), sonScaleFactor);
  } else if (keyword == "RESISTOR" || keyword == "RES") {
    v->SonMetalType = "Resistor";
    v->Rdc = t(5);
  } else if (keyword == "NAT") {
    v->SonMetalType = "Rdc/Rrf";
    v->Rdc = t(5);
    v->Rrf = t(6);
  } else if (keyword == "SUP") {
    v->SonMetalType = "General";
    v->Rdc = t(5);
    v->Rrf = t(6);
    v->Xdc = t(7);
    v->Ls = t(8);
  } else if (keyword == "SEN") {
    v->SonMetalType = "SenseMetal";
    v->Xdc = t(5);
  } else if (keyword == "SFC") {
    v->SonMetalType = "Surface";
    v->Rdc = t(5);
    v->Rrf = t(6);
    v->Xdc = t(7);
  } else if (keyword == "VOL") {
    v->sigma = t(5);
    if (UpperText(GetTextToken(6, aLine)).find("SOLID") != std::string::npos) {
      v->SonMetalType = "Volume";
      v->voltype = "Solid";
    } else {
      // A hollow via: token 6 is its wall thickness.
      v->SonMetalType = "Normal";
      v->thickness = Scaled(t(6), sonScaleFactor);
    }
  } else if (keyword == "ARR") {
    v->SonMetalType = "Array";
    v->sigma = t(5);
    v->fillfactor = t(6);
  }
  return v;
}

void ParseSONString(Tmatl& matl, std::string_view aString) {
  try {
    const std::string t1 = GetToken(1, aString, true);
    if (t1 == "MET") {
      ++matl.son_metal_index;
      const std::string t2 = GetToken(2, aString, true);
      const std::string t4 = GetToken(4, aString, true);
      const bool isVia = UpperText(t2).find("VIA") != std::string::npos ||
                         t4.find("VOL") != std::string::npos ||
                         t4.find("SFC") != std::string::npos || t4.find("ARR") != std::string::npos;
      if (isVia)
        matl.ViaList.push_back(
            CreateViaFromSONString(aString, matl.son_metal_index, matl.sonScaleFactor));
      else
        matl.MetalList.push_back(
            CreateMetalFromSONString(aString, matl.son_metal_index, matl.sonScaleFactor));
    } else if (t1 == "DIEL") {
      matl.DielectricList.push_back(CreateDielectricFromSONString(aString, matl.sonScaleFactor));
    } else if (t1 == "LNG") {
      matl.sonScaleFactor = SonScaleFactorOfUnit(GetToken(2, aString, true));
    }
  } catch (const std::exception&) {
    // The line has no further effect.
  }
}

namespace {

std::string MetalKey(int type, std::string_view level) {
  return std::to_string(type) + ":" + std::string(level);
}

std::string ViaKey(int type, std::string_view level, std::string_view toLevel) {
  return std::to_string(type) + ":" + std::to_string(level.size()) + ":" + std::string(level) +
         std::string(toLevel);
}

// Takes in the objects appended since the index was last used.
void CatchUp(const Tmatl& matl, TSonMapIndex& index) {
  for (; index.metalsSeen < matl.MetalList.size(); ++index.metalsSeen) {
    const TMetal& m = *matl.MetalList[index.metalsSeen];
    ++index.metalBindings[MetalKey(m.son_index, m.SonLevel.Text())];
    index.firstMetal.try_emplace(m.son_index, index.metalsSeen);
    index.lastMetal[m.son_index] = index.metalsSeen;
  }
  for (; index.viasSeen < matl.ViaList.size(); ++index.viasSeen) {
    const TVia& v = *matl.ViaList[index.viasSeen];
    ++index.viaBindings[ViaKey(v.son_index, v.SonLevel.Text(), v.SonToLevel.Text())];
    index.firstVia.try_emplace(v.son_index, index.viasSeen);
  }
}

bool Bound(const std::unordered_map<std::string, int>& bindings, const std::string& key) {
  const auto it = bindings.find(key);
  return it != bindings.end() && it->second > 0;
}

}  // namespace

void MapMetal(Tmatl& matl, int SonIndex, std::string_view SonLevel) {
  TSonMapIndex index;
  MapMetal(matl, SonIndex, SonLevel, index);
}

void MapMetal(Tmatl& matl, int SonIndex, std::string_view SonLevel, TSonMapIndex& index) {
  auto& list = matl.MetalList;
  if (list.empty()) return;
  CatchUp(matl, index);
  const std::string key = MetalKey(SonIndex, SonLevel);
  if (Bound(index.metalBindings, key)) return;  // already bound
  const std::string level(SonLevel);
  if (SonIndex == -1) {
    auto lossless = TMetal::CreateLossLess();
    lossless->MetalName += "_" + level;
    lossless->SonLevel = level;
    list.push_back(std::move(lossless));
    return;
  }
  const auto first = index.firstMetal.find(SonIndex);
  if (first == index.firstMetal.end()) return;
  TMetal* source = list[first->second].get();
  if (source->SonLevel.empty()) {
    // The first level where a type is used keeps the type's own name.
    --index.metalBindings[MetalKey(SonIndex, "")];
    ++index.metalBindings[key];
    source->SonLevel = level;
    return;
  }
  auto clone = TMetal::Clone(*source);
  clone->MetalName = source->MetalName + "_" + level;
  clone->SonLevel = level;
  list.push_back(std::move(clone));
}

void MapVia(Tmatl& matl, int SonIndex, std::string_view SonLevel, std::string_view SonToLevel) {
  TSonMapIndex index;
  MapVia(matl, SonIndex, SonLevel, SonToLevel, index);
}

void MapVia(Tmatl& matl, int SonIndex, std::string_view SonLevel, std::string_view SonToLevel,
            TSonMapIndex& index) {
  auto& vias = matl.ViaList;
  CatchUp(matl, index);
  const std::string key = ViaKey(SonIndex, SonLevel, SonToLevel);
  if (Bound(index.viaBindings, key)) return;  // already bound
  const std::string level(SonLevel);
  const std::string toLevel(SonToLevel);
  if (SonIndex == -1) {
    auto lossless = TVia::CreateLossLess();
    lossless->MetalName += "_" + level;
    lossless->SonLevel = level;
    lossless->SonToLevel = toLevel;
    vias.push_back(std::move(lossless));
    return;
  }
  const auto first = index.firstVia.find(SonIndex);
  if (first != index.firstVia.end()) {
    TVia* source = vias[first->second].get();
    if (source->SonLevel.empty()) {
      --index.viaBindings[ViaKey(SonIndex, source->SonLevel.Text(), source->SonToLevel.Text())];
      ++index.viaBindings[key];
      source->SonLevel = level;
      source->SonToLevel = toLevel;
      return;
    }
    auto clone = TVia::Clone(*source);
    clone->MetalName = source->MetalName + "_" + level;
    clone->SonLevel = level;
    clone->SonToLevel = toLevel;
    vias.push_back(std::move(clone));
    return;
  }
  // No via type has that index: a planar metal type used as a via.
  const auto last = index.lastMetal.find(SonIndex);
  if (last == index.lastMetal.end()) return;
  const TMetal* metal = matl.MetalList[last->second].get();
  auto via = TVia::CreateFromScratch();
  via->MetalName = metal->MetalName + "_" + level;
  via->sigma = metal->sigma;
  via->thickness = metal->thickness;
  via->SonMetalType = metal->SonMetalType;
  via->son_index = SonIndex;
  via->SonLevel = level;
  via->SonToLevel = toLevel;
  vias.push_back(std::move(via));
}
