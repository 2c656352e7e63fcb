#include "formats/slm/matl_slm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

// Factor from the thickness unit code of a metal record to micrometres.
double UnitFactor(const std::string& code) {
  if (code == "1") return 25.4;     // mil
  if (code == "2") return 25400;    // inch
  if (code == "3") return 1;        // micrometre
  if (code == "4") return 1000;     // millimetre
  if (code == "5") return 10000;    // centimetre
  if (code == "6") return 1000000;  // metre
  if (code == "7") return 304800;   // foot
  return 1;
}

// A loss value relative to a permittivity or permeability. A zero (or so
// small that the quotient is not finite) divisor gives no loss, so the layer
// is kept and the levels below it stay where the file puts them.
double RelativeLoss(double value, double divisor) {
  if (divisor == 0) return 0;
  const double q = value / divisor;
  return std::isfinite(q) ? q : 0;
}

// Overflowing products (absurd positions or units) give 0 rather than an
// infinite length, which nothing downstream could draw or write back.
double Finite(double x) { return std::isfinite(x) ? x : 0; }

// Two positions match when they differ by less than 1e-20 m.
bool PositionsMatch(double a, double b) { return std::fabs(a - b) < 1e-20; }

// An expanding metal that matches no level keeps a thick-metal model; the two
// intermediate types never leave the import.
void NormaliseExpansion(Tmatl& matl) {
  for (auto& m : matl.MetalList)
    if (const TMetalModel model = MetalModelOf(m->SonMetalType);
        model == TMetalModel::ThickUp || model == TMetalModel::ThickDown)
      m->SonMetalType = "ThickMetalModel";
}

// The dielectrics' positions as read, sorted, so that the layers a position
// matches are found without trying every layer.
class TPositionIndex {
 public:
  explicit TPositionIndex(const Tmatl& matl) {
    for (int k = 0; k < matl.DielectricCount(); ++k)
      sorted_.emplace_back(matl.DielectricList[static_cast<size_t>(k)]->slm_zpos, k);
    std::sort(sorted_.begin(), sorted_.end());
  }
  // The indices, ascending, of the layers whose position matches x. Every
  // match lies within 1e-20 of x; the search window is wider to allow for the
  // rounding of its bounds, and each candidate is tested exactly.
  void Matches(double x, std::vector<int>& ids) const {
    ids.clear();
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(x - 4e-20, -1));
    for (; it != sorted_.end() && it->first <= x + 4e-20; ++it)
      if (PositionsMatch(it->first, x)) ids.push_back(it->second);
    std::sort(ids.begin(), ids.end());
  }

 private:
  std::vector<std::pair<double, int>> sorted_;
};

// Counts of layers inserted below each layer read from the file, to give a
// layer's present index after insertions (a Fenwick tree).
class TInsertedBelow {
 public:
  explicit TInsertedBelow(int n) : tree_(static_cast<size_t>(n) + 1, 0) {}
  void Add(int id) {
    for (size_t i = static_cast<size_t>(id) + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Present index of the layer read as id: id plus the layers inserted below
  // the layers above it.
  int Index(int id) const {
    int sum = id;
    for (size_t i = static_cast<size_t>(id); i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<int> tree_;
};

// Puts a thick metal on level k. A metal growing up thickens the layer above
// its level. A metal growing down gets a layer of its own below its level, of
// its thickness and of the material below, at position -1 so that nothing
// matches it; it is then on the level below that layer. True when a layer was
// inserted.
bool PutThickMetal(Tmatl& matl, TMetal& m, int k,
                   std::unordered_set<const TDielectric*>& insertedLayers) {
  auto& D = matl.DielectricList;
  m.SonLevel = matl.LayerNumberToString(k);
  if (MetalModelOf(m.SonMetalType) == TMetalModel::ThickUp) {
    m.SonMetalType = "ThickMetalModel";
    TDielectric& dk = *D[static_cast<size_t>(k)];
    dk.thickness = Finite(dk.thickness + m.thickness);
    return false;
  }
  if (MetalModelOf(m.SonMetalType) != TMetalModel::ThickDown) return false;
  auto layer = TDielectric::Clone(*D[static_cast<size_t>(k) + 1]);
  layer->thickness = m.thickness;
  layer->name += "_TM";
  layer->slm_zpos = -1.0;
  insertedLayers.insert(layer.get());
  matl.InsertDielectric(k + 1, std::move(layer));
  m.SonLevel = matl.LayerNumberToString(k + 1);
  m.SonMetalType = "ThickMetalModel";
  return true;
}

// Step 4 for one metal by trying every layer; the list can grow meanwhile.
// A layer inserted here is counted below the layer read from the file that
// lies closest above it.
void PlaceThickMetalByScan(Tmatl& matl, TMetal& m, TInsertedBelow& inserted,
                           std::unordered_set<const TDielectric*>& insertedLayers) {
  auto& D = matl.DielectricList;
  for (int k = 0; k < matl.DielectricCount() - 1; ++k) {
    if (!PositionsMatch(D[static_cast<size_t>(k)]->slm_zpos, m.slm_zpos)) continue;
    if (!PutThickMetal(matl, m, k, insertedLayers)) continue;
    int above = -1;  // the file's layer at or above index k
    for (int i = 0; i <= k; ++i)
      if (!insertedLayers.count(D[static_cast<size_t>(i)].get())) ++above;
    if (above >= 0) inserted.Add(above);
  }
}

}  // namespace

std::unique_ptr<TDielectric> CreateDielectricFromSLMString(std::string_view aLine,
                                                           double FreeSpaceHeight) {
  auto d = std::make_unique<TDielectric>();
  const double bottom = GetFloatToken(10, aLine);
  const double top = GetFloatToken(11, aLine);
  if (GetTextToken(9, aLine) == "-1") {
    d->thickness = FreeSpaceHeight;
  } else {
    // Metres to micrometres, rounded to 1e-6 um so that 0.000264 - 0.000254
    // gives exactly 10 (round to nearest, ties to even).
    d->thickness = Finite(std::nearbyint((top - bottom) * 1e6 * 1e6) / 1e6);
  }
  d->erel = GetFloatToken(4, aLine);
  const double loss = GetFloatToken(5, aLine);
  switch (GetIntToken(3, aLine)) {
    case 0:  // loss given as the imaginary part of the permittivity
      d->sigma = 0;
      d->tane = RelativeLoss(loss, d->erel);
      break;
    case 1:  // loss tangent
      d->sigma = 0;
      d->tane = loss;
      break;
    case 2:  // conductivity
      d->sigma = loss;
      d->tane = 0;
      break;
    default:
      d->sigma = 0;
      d->tane = 0;
      break;
  }
  d->mrel = GetFloatToken(7, aLine);
  const double magneticLoss = GetFloatToken(8, aLine);
  d->tanm = GetIntToken(6, aLine) != 0 ? magneticLoss : RelativeLoss(magneticLoss, d->mrel);
  d->name = GetTextToken(2, aLine);
  d->display_zmin = bottom;
  d->display_zmax = top;
  d->slm_zpos = bottom;
  d->AssuraStep.clear();
  return d;
}

std::unique_ptr<TMetal> CreateMetalFromSLMString(std::string_view aLine) {
  auto m = std::make_unique<TMetal>();
  m->LayerName = GetTextToken(2, aLine);
  m->MetalName = m->LayerName;
  m->Rdc = m->Rrf = m->Xdc = m->Ls = 0;
  m->sigma = kInfiniteSigma;
  m->thickness = 0;
  m->growth = 0;
  m->color = 1;
  const std::string expansion = GetTextToken(11, aLine);
  if (expansion == "1")
    m->SonMetalType = "ThickMetalModelUp";
  else if (expansion == "-1")
    m->SonMetalType = "ThickMetalModelDown";
  else
    m->SonMetalType = "Normal";
  const std::string type = GetTextToken(6, aLine);
  if (type == "1") {  // perfect conductor
    m->sigma = kInfiniteSigma;
    m->thickness = GetFloatToken(12, aLine);
  } else if (type == "2") {
    m->sigma = GetFloatToken(7, aLine);
    m->thickness = GetFloatToken(8, aLine);
  } else if (type == "3") {
    m->sigma = GetFloatToken(7, aLine);
    m->thickness = GetFloatToken(12, aLine);
  } else if (type == "4") {  // resistances: a sheet without thickness
    m->Rdc = GetFloatToken(7, aLine);
    m->Rrf = GetFloatToken(8, aLine);
    m->SonMetalType = "General";
  }
  m->thickness = Finite(m->thickness * UnitFactor(GetTextToken(13, aLine)));
  m->slm_zpos = GetFloatToken(3, aLine);
  m->SonLevel.clear();
  m->currentRatio = 0;
  m->numSheets = 2;
  // Fill type and meshing keep the defaults of a new metal: the file has none.
  m->crossSection.clear();
  m->topRough = m->botRough = 0;
  m->DXFLayer.clear();
  m->GDSLayer.clear();
  m->AssuraLayer.clear();
  m->son_index = -1;
  return m;
}

std::unique_ptr<TVia> CreateViaFromSLMString(std::string_view aLine) {
  auto v = std::make_unique<TVia>();
  v->MetalName = GetTextToken(2, aLine);
  v->LayerName = v->MetalName;
  v->SonMetalType = "Normal";
  v->Rdc = v->Rrf = v->Xdc = v->Ls = 0;
  v->sigma = 0;
  v->thickness = 0;
  const std::string type = GetTextToken(6, aLine);
  if (type == "1") {
    v->sigma = kInfiniteSigma;
    v->thickness = 0;
  } else if (type == "2" || type == "3") {
    v->sigma = GetFloatToken(7, aLine);
    v->thickness = 10;
  } else if (type == "4") {
    v->Rdc = GetFloatToken(7, aLine);
    v->Rrf = GetFloatToken(8, aLine);
    v->SonMetalType = "General";
    v->thickness = 0;
  }
  v->color = 1;
  v->fillfactor = 100;
  v->voltype = "Solid";
  v->growth = 0;
  v->currentRatio = 0;
  v->numSheets = 2;
  v->filltype = "Default";
  v->pads = "PadsOff";
  v->slm_zpos = GetFloatToken(3, aLine);
  v->SonLevel.clear();
  v->SonToLevel.clear();
  v->DXFLayer.clear();
  v->GDSLayer.clear();
  v->AssuraLayer.clear();
  v->son_index = -1;
  return v;
}

void ParseSLMString(Tmatl& matl, std::string_view aString) {
  try {
    const std::string first = GetToken(1, aString, true);
    const std::string_view prefix = std::string_view(first).substr(0, 3);
    if (prefix == "SUB") {
      if (first != "SUBNAME")
        matl.DielectricList.push_back(CreateDielectricFromSLMString(aString, matl.FreeSpaceHeight));
    } else if (prefix == "MET") {
      const std::string kind = GetToken(5, aString, true);
      if (kind == "2")
        matl.MetalList.push_back(CreateMetalFromSLMString(aString));
      else if (kind == "4")
        matl.ViaList.push_back(CreateViaFromSLMString(aString));
    }
  } catch (const std::exception&) {
    // The line is dropped; reading goes on with the next one.
  }
}

std::string SLMRecordWarning(std::string_view aLine) {
  try {
    const std::string first = GetToken(1, aLine, true);
    const std::string_view prefix = std::string_view(first).substr(0, 3);
    if (prefix == "SUB" && first != "SUBNAME") {
      const int type = GetIntToken(3, aLine);
      const double loss = GetFloatToken(5, aLine);
      if ((type >= 0 && type <= 2) || loss == 0) return {};
      return "Substrate layer \"" + GetTextToken(2, aLine) + "\" has the permittivity loss type " +
             IntToStr(type) + ", which is not 0, 1 or 2: its loss value " + FormatGeneral(loss) +
             " is dropped and the layer is read as lossless.";
    }
    if (prefix != "MET") return {};
    const std::string kind = GetToken(5, aLine, true);
    if (kind != "2" && kind != "4") return {};
    const bool metal = kind == "2";
    const std::string what =
        std::string(metal ? "Metal" : "Via") + " \"" + GetTextToken(2, aLine) + "\"";
    const std::string type = GetTextToken(6, aLine);
    if (type != "1" && type != "2" && type != "3" && type != "4")
      return what + " has the conductor type \"" + type +
             "\", which is not 1, 2, 3 or 4: it is read as " +
             (metal ? "a perfect conductor without thickness." : "a via without conductivity.");
    if (!metal || type == "4") return {};
    const std::string unit = GetTextToken(13, aLine);
    const double thickness = GetFloatToken(type == "2" ? 8 : 12, aLine);
    static const char* const kCodes[] = {"1", "2", "3", "4", "5", "6", "7"};
    if (thickness == 0 || std::find(std::begin(kCodes), std::end(kCodes), unit) != std::end(kCodes))
      return {};
    return what + " has the thickness unit code \"" + unit +
           "\", which is not one of 1 to 7 (mil, inch, µm, mm, cm, m, foot): its thickness " +
           FormatGeneral(thickness) + " is read as micrometres.";
  } catch (const std::exception&) {
    return {};
  }
}

void SetMomentumLayers(Tmatl& matl, std::string& errors, std::vector<const TMetal*>* thinMetals) {
  errors.clear();
  if (thinMetals) thinMetals->clear();
  auto& D = matl.DielectricList;
  const int n = matl.DielectricCount();
  const TPositionIndex positions(matl);
  std::vector<int> ids;

  // 1. A via's position is the bottom of the dielectric above it; it reaches
  // one level down. The last match wins.
  if (!matl.ViaList.empty() && n > 0) {
    for (auto& v : matl.ViaList) {
      positions.Matches(v->slm_zpos, ids);
      if (ids.empty()) continue;
      v->SonLevel = matl.LayerNumberToString(ids.back());
      v->SonToLevel = matl.LayerNumberToString(ids.back() + 1);
    }
  }
  if (matl.MetalList.empty() || n == 0) {
    NormaliseExpansion(matl);
    return;
  }

  // 2. Metal levels; the bottom of the last dielectric is not a metal level.
  for (auto& m : matl.MetalList) {
    positions.Matches(m->slm_zpos, ids);
    while (!ids.empty() && ids.back() >= n - 1) ids.pop_back();
    if (!ids.empty()) m->SonLevel = matl.LayerNumberToString(ids.back());
  }

  // 3. Metals that share a level become thin. A metal without a level takes
  // part in nothing here.
  std::string thin;
  for (auto& d : D) d->MetalsOnLevel.clear();
  for (auto& m : matl.MetalList) {
    const std::optional<int> k = matl.LevelNumber(m->SonLevel);
    if (k && *k >= 0 && *k < n) D[static_cast<size_t>(*k)]->MetalsOnLevel.push_back(m.get());
  }
  for (auto& d : D) {
    if (d->MetalsOnLevel.size() < 2) continue;
    for (TMetal* m : d->MetalsOnLevel) {
      m->SonMetalType = "Normal";
      thin += m->MetalName + " ";
      if (thinMetals) thinMetals->push_back(m);
      m->MetalName += "_thin";
    }
  }

  // 4. Thick metals, in list order, each on every layer it matches (the last
  // match gives its level). An expanding metal grows the layer above its
  // first match, or gets a layer of its own inserted below it. Inserted
  // layers have position -1, so only a metal at -1 can match one; such a
  // metal tries every layer.
  TInsertedBelow inserted(n);
  std::unordered_set<const TDielectric*> insertedLayers;
  for (auto& mp : matl.MetalList) {
    TMetal& m = *mp;
    if (std::fabs(m.slm_zpos + 1.0) < 4e-20) {
      PlaceThickMetalByScan(matl, m, inserted, insertedLayers);
      continue;
    }
    positions.Matches(m.slm_zpos, ids);
    while (!ids.empty() && ids.back() >= n - 1) ids.pop_back();  // the bottom stays last
    if (ids.empty()) continue;
    const int first = ids.front();
    const int k = inserted.Index(first);
    if (PutThickMetal(matl, m, k, insertedLayers)) inserted.Add(first);
    if (ids.back() != first) m.SonLevel = matl.LayerNumberToString(inserted.Index(ids.back()));
  }
  NormaliseExpansion(matl);
  for (auto& d : D) d->MetalsOnLevel.clear();

  if (!thin.empty()) errors = "The following metals layers have been set to thin metal: " + thin;
}
