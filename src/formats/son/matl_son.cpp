#include "formats/son/matl_son.h"

#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <utility>

#include "model/Str_util.h"

namespace {

// A length times the unit: an overflowing product gives 0, never infinity.
double Scaled(double length, double scale) {
  const double x = length * scale;
  return std::isfinite(x) ? x : 0;
}

// The impedance of the free-space top cover a Sonnet export writes, in ohms.
constexpr double kFreeSpaceImpedance = 376.7303136;

// A number field of a line: a number as written ("INF" a perfect conductor,
// a missing word 0), or with a project, for a word that is no number, 0 now
// and a field to resolve once the project's variables are known.
class TFieldReader {
 public:
  TFieldReader(std::string_view line, double scale, TSonProject* project, TSonFieldRef object)
      : line_(line), scale_(scale), project_(project), object_(std::move(object)) {}

  double operator()(int n, TSonField field, bool length = false) const {
    const std::string word = GetToken(n, line_, false);
    double value = 0;
    if (const auto number = TryStrToFloat(word)) {
      value = *number;
    } else if (project_) {
      TSonFieldRef ref = object_;
      ref.field = field;
      ref.length = length;
      ref.scale = scale_;
      ref.text = word;
      ref.place = project_->Place();
      project_->fields.push_back(std::move(ref));
    }
    return length ? Scaled(value, scale_) : value;
  }

 private:
  std::string_view line_;
  double scale_;
  TSonProject* project_;
  TSonFieldRef object_;
};

TSonFieldRef TypeObject(const char* kind, std::string_view name, int index, bool via) {
  TSonFieldRef ref;
  ref.typeIndex = index;
  ref.via = via;
  ref.object = std::string(kind) + " \"" + std::string(name) + "\"";
  return ref;
}

// The words from n on, as written, one blank between them.
std::string WordsFrom(int n, std::string_view line) {
  const TWords words(line);
  std::string text;
  for (int k = n; k <= words.Count(); ++k) {
    if (!text.empty()) text += ' ';
    text += words.Text(k);
  }
  return text;
}

// A box cover line (TMET or BMET) that differs from the cover a Sonnet
// export writes (a free-space top, a lossless bottom): the stack-up holds no
// covers, so the cover is lost and the user is told.
void CheckCover(std::string_view line, TSonProject& project) {
  const bool top = UpperText(GetTextToken(1, line)) == "TMET";
  const TWords words(line);
  const std::string keyword = UpperText(words.Text(4));
  bool asWritten = false;
  if (top) {
    asWritten = keyword == "FREESPACE" &&
                std::abs(words.Float(5) - kFreeSpaceImpedance) <= 1e-6 * kFreeSpaceImpedance;
  } else {
    asWritten = keyword == "SUP";
    for (int k = 5; k <= 8; ++k) asWritten = asWritten && words.Float(k) == 0;
  }
  if (asWritten) return;
  project.Add(TDiagnosticSeverity::Warning, project.Line(),
              std::string(top ? "The top" : "The bottom") + " cover \"" + words.Text(2) + "\" (" +
                  WordsFrom(4, line) +
                  ") is not kept: the stack-up holds no box covers, and a Sonnet export writes " +
                  (top ? "a free-space top cover." : "a lossless bottom cover."));
}

}  // namespace

void TSonProject::Add(TDiagnosticSeverity severity, int at, std::string text) {
  if (severity == TDiagnosticSeverity::Error) failed = true;
  if (report) report->Add(severity, at, std::move(text));
}

const char* SonFieldName(TSonField field) {
  switch (field) {
    case TSonField::Thickness:
      return "thickness";
    case TSonField::Erel:
      return "permittivity";
    case TSonField::Mrel:
      return "permeability";
    case TSonField::Tane:
      return "loss tangent";
    case TSonField::Tanm:
      return "magnetic loss tangent";
    case TSonField::Sigma:
      return "conductivity";
    case TSonField::CurrentRatio:
      return "current ratio";
    case TSonField::Rdc:
      return "Rdc";
    case TSonField::Rrf:
      return "Rrf";
    case TSonField::Xdc:
      return "Xdc";
    case TSonField::Ls:
      return "Ls";
    case TSonField::TopRough:
      return "top roughness";
    case TSonField::BotRough:
      return "bottom roughness";
    case TSonField::FillFactor:
      return "fill factor";
  }
  return "value";
}

std::optional<double> SonLengthUnit(std::string_view unit) {
  struct Unit {
    const char* name;
    double micrometres;
  };
  static constexpr std::array<Unit, 24> kUnits = {
      {{"MIL", 25.4},        {"THOU", 25.4},      {"UM", 1.0},           {"MICRON", 1.0},
       {"MICROMETER", 1.0},  {"MICROMETRE", 1.0}, {"MM", 1000},          {"MILLIMETER", 1000},
       {"MILLIMETRE", 1000}, {"CM", 10000},       {"CENTIMETER", 10000}, {"CENTIMETRE", 10000},
       {"IN", 25400},        {"INCH", 25400},     {"INCHES", 25400},     {"FT", 304800},
       {"FOOT", 304800},     {"FEET", 304800},    {"M", 1000000},        {"METER", 1000000},
       {"METRE", 1000000},   {"NM", 0.001},       {"NANOMETER", 0.001},  {"NANOMETRE", 0.001}}};
  const std::string upper = UpperText(unit);
  auto find = [&](std::string_view name) -> std::optional<double> {
    for (const Unit& u : kUnits)
      if (name == u.name) return u.micrometres;
    return std::nullopt;
  };
  if (const auto factor = find(upper)) return factor;
  // A plural of a name of two letters or more ("mils", "microns"; "ms" is
  // no plural of "m").
  if (upper.size() > 2 && upper.back() == 'S')
    return find(std::string_view(upper).substr(0, upper.size() - 1));
  return std::nullopt;
}

double SonScaleFactorOfUnit(std::string_view unit) { return SonLengthUnit(unit).value_or(1.0); }

std::unique_ptr<TDielectric> CreateDielectricFromSONString(std::string_view aLine,
                                                           double sonScaleFactor,
                                                           TSonProject* project) {
  auto d = std::make_unique<TDielectric>();
  d->name = GetTextToken(9, aLine);
  TSonFieldRef object;
  object.dielectric = d.get();
  object.object = "Dielectric \"" + d->name + "\"";
  const TFieldReader t(aLine, sonScaleFactor, project, object);
  d->thickness = t(2, TSonField::Thickness, true);
  d->erel = t(3, TSonField::Erel);
  d->mrel = t(4, TSonField::Mrel);
  d->tane = t(5, TSonField::Tane);
  d->tanm = t(6, TSonField::Tanm);
  d->sigma = t(7, TSonField::Sigma);
  // An anisotropic layer: "A" and its values in z follow the name. The
  // stack-up holds one value of each; it keeps the x-y ones.
  if (project && UpperText(GetTextToken(10, aLine)) == "A") {
    static const char* const kNames[] = {"permittivity", "permeability", "loss tangent",
                                         "magnetic loss tangent", "conductivity"};
    std::string z, xy = GetTextToken(3, aLine);
    for (int k = 0; k < 5; ++k) {
      const std::string word = GetTextToken(11 + k, aLine);
      if (word.empty()) break;
      if (!z.empty()) z += ", ";
      z += std::string(kNames[k]) + " " + word;
    }
    project->Add(TDiagnosticSeverity::Warning, project->Line(),
                 object.object +
                     " is anisotropic: the stack-up keeps its x-y values (permittivity " + xy +
                     ") and drops its z values (" + (z.empty() ? "none given" : z) + ").");
  }
  return d;
}

std::unique_ptr<TMetal> CreateMetalFromSONString(std::string_view aLine, int theIndex,
                                                 double sonScaleFactor, TSonProject* project) {
  auto m = std::make_unique<TMetal>();
  // Values the type keyword does not name stay 0.
  m->SonMetalType.clear();
  m->sigma = 0;
  m->numSheets = 0;
  m->MetalName = GetTextToken(2, aLine);
  m->color = GetIntToken(3, aLine);
  m->son_index = theIndex;
  const std::string keyword = GetTextToken(4, aLine);
  const TFieldReader t(aLine, sonScaleFactor, project,
                       TypeObject("Metal", m->MetalName, theIndex, false));
  using F = TSonField;
  if (keyword == "NOR" || keyword == "TMM") {
    m->SonMetalType = keyword == "NOR" ? "Normal" : "ThickMetalModel";
    m->sigma = t(5, F::Sigma);
    m->currentRatio = t(6, F::CurrentRatio);
    m->thickness = t(7, F::Thickness, true);
    if (keyword == "TMM") m->numSheets = GetIntToken(8, aLine);
  } else if (keyword == "RESISTOR" || keyword == "RES") {
    // "RES" is what the project writer emits for a resistor type.
    m->SonMetalType = "Resistor";
    m->Rdc = t(5, F::Rdc);
  } else if (keyword == "NAT") {
    m->SonMetalType = "Rdc/Rrf";
    m->Rdc = t(5, F::Rdc);
    m->Rrf = t(6, F::Rrf);
  } else if (keyword == "SUP") {
    m->SonMetalType = "General";
    m->Rdc = t(5, F::Rdc);
    m->Rrf = t(6, F::Rrf);
    m->Xdc = t(7, F::Xdc);
    m->Ls = t(8, F::Ls);
  } else if (keyword == "RUF") {
    m->SonMetalType = "RoughMetal";
    m->crossSection = GetTextToken(5, aLine);
    m->sigma = t(6, F::Sigma);
    m->thickness = t(7, F::Thickness, true);
    m->topRough = t(8, F::TopRough);
    m->botRough = t(9, F::BotRough);
    m->currentRatio = t(10, F::CurrentRatio);
  } else if (keyword == "SEN") {
    m->SonMetalType = "SenseMetal";
    m->Xdc = t(5, F::Xdc);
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
                                             double sonScaleFactor, TSonProject* project) {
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
  const TFieldReader t(aLine, sonScaleFactor, project,
                       TypeObject("Via", v->MetalName, theIndex, true));
  using F = TSonField;
  if (keyword == "NOR" || keyword == "TMM") {
    v->SonMetalType = keyword == "NOR" ? "Normal" : "ThickMetalModel";
    v->sigma = t(5, F::Sigma);
    v->currentRatio = t(6, F::CurrentRatio);
    v->thickness = t(7, F::Thickness, true);
  } else if (keyword == "RESISTOR" || keyword == "RES") {
    v->SonMetalType = "Resistor";
    v->Rdc = t(5, F::Rdc);
  } else if (keyword == "NAT") {
    v->SonMetalType = "Rdc/Rrf";
    v->Rdc = t(5, F::Rdc);
    v->Rrf = t(6, F::Rrf);
  } else if (keyword == "SUP") {
    v->SonMetalType = "General";
    v->Rdc = t(5, F::Rdc);
    v->Rrf = t(6, F::Rrf);
    v->Xdc = t(7, F::Xdc);
    v->Ls = t(8, F::Ls);
  } else if (keyword == "SEN") {
    v->SonMetalType = "SenseMetal";
    v->Xdc = t(5, F::Xdc);
  } else if (keyword == "SFC") {
    v->SonMetalType = "Surface";
    v->Rdc = t(5, F::Rdc);
    v->Rrf = t(6, F::Rrf);
    v->Xdc = t(7, F::Xdc);
  } else if (keyword == "VOL") {
    v->sigma = t(5, F::Sigma);
    if (UpperText(GetTextToken(6, aLine)).find("SOLID") != std::string::npos) {
      v->SonMetalType = "Volume";
      v->voltype = "Solid";
    } else {
      // A hollow via: token 6 is its wall thickness.
      v->SonMetalType = "Normal";
      v->thickness = t(6, F::Thickness, true);
    }
  } else if (keyword == "ARR") {
    v->SonMetalType = "Array";
    v->sigma = t(5, F::Sigma);
    v->fillfactor = t(6, F::FillFactor);
  }
  return v;
}

void ParseSONString(Tmatl& matl, std::string_view aString, TSonProject* project) {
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
            CreateViaFromSONString(aString, matl.son_metal_index, matl.sonScaleFactor, project));
      else
        matl.MetalList.push_back(
            CreateMetalFromSONString(aString, matl.son_metal_index, matl.sonScaleFactor, project));
    } else if (t1 == "DIEL") {
      matl.DielectricList.push_back(
          CreateDielectricFromSONString(aString, matl.sonScaleFactor, project));
    } else if (t1 == "LNG") {
      const std::string unit = GetTextToken(2, aString);
      const auto factor = SonLengthUnit(unit);
      matl.sonScaleFactor = factor.value_or(1.0);
      if (!factor && project)
        project->Add(TDiagnosticSeverity::Warning, project->Line(),
                     (unit.empty() ? std::string("The length unit line names no unit")
                                   : "The length unit \"" + unit + "\" is not known") +
                         ": the project's lengths are taken as micrometres.");
    } else if (project && t1 == "VALVAR") {
      if (auto variable = ParseSonVariable(aString))
        project->variables.insert_or_assign(std::move(variable->first),
                                            std::move(variable->second));
    } else if (project && (t1 == "TMET" || t1 == "BMET")) {
      CheckCover(aString, *project);
    }
  } catch (const std::exception&) {
    // The line has no further effect.
  }
}

namespace {

double* FieldOf(TDielectric& d, TSonField field) {
  switch (field) {
    case TSonField::Thickness:
      return &d.thickness;
    case TSonField::Erel:
      return &d.erel;
    case TSonField::Mrel:
      return &d.mrel;
    case TSonField::Tane:
      return &d.tane;
    case TSonField::Tanm:
      return &d.tanm;
    case TSonField::Sigma:
      return &d.sigma;
    default:
      return nullptr;
  }
}

double* FieldOf(TMetal& m, TSonField field) {
  switch (field) {
    case TSonField::Thickness:
      return &m.thickness;
    case TSonField::Sigma:
      return &m.sigma;
    case TSonField::CurrentRatio:
      return &m.currentRatio;
    case TSonField::Rdc:
      return &m.Rdc;
    case TSonField::Rrf:
      return &m.Rrf;
    case TSonField::Xdc:
      return &m.Xdc;
    case TSonField::Ls:
      return &m.Ls;
    case TSonField::TopRough:
      return &m.topRough;
    case TSonField::BotRough:
      return &m.botRough;
    default:
      return nullptr;
  }
}

double* FieldOf(TVia& v, TSonField field) {
  switch (field) {
    case TSonField::Thickness:
      return &v.thickness;
    case TSonField::Sigma:
      return &v.sigma;
    case TSonField::CurrentRatio:
      return &v.currentRatio;
    case TSonField::Rdc:
      return &v.Rdc;
    case TSonField::Rrf:
      return &v.Rrf;
    case TSonField::Xdc:
      return &v.Xdc;
    case TSonField::Ls:
      return &v.Ls;
    case TSonField::FillFactor:
      return &v.fillfactor;
    default:
      return nullptr;
  }
}

bool IsPlainName(std::string_view text) {
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
    return false;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

void ResolveSonFields(Tmatl& matl, TSonProject& project) {
  for (const TSonFieldRef& ref : project.fields) {
    const std::string what =
        ref.object + ": its " + SonFieldName(ref.field) + " \"" + ref.text + "\"";
    if (IsPlainName(ref.text) && !project.variables.count(ref.text)) {
      project.Add(TDiagnosticSeverity::Error, project.LineOf(ref.place),
                  ref.object + ": its " + SonFieldName(ref.field) + " is the variable \"" +
                      ref.text + "\", which the project does not define.");
      continue;
    }
    std::string error;
    std::vector<const TSonVariable*> used;
    std::vector<std::string> names;
    const auto value = EvaluateSonText(ref.text, project.variables, error, &used, &names);
    if (!value) {
      project.Add(TDiagnosticSeverity::Error, project.LineOf(ref.place),
                  what + " cannot be evaluated: " + error + ".");
      continue;
    }
    // A length takes variables of lengths or plain numbers (both in the
    // project's length unit); any other field takes plain numbers only.
    std::string mismatch;
    for (size_t k = 0; k < used.size() && mismatch.empty(); ++k) {
      const TSonQuantity q = SonQuantityOfUnit(used[k]->unit);
      if (ref.length ? q == TSonQuantity::Other : q != TSonQuantity::Plain)
        mismatch = what + " uses the variable \"" + names[k] + "\" of unit " + used[k]->unit +
                   ", which is not " + (ref.length ? "a length." : "a plain number.");
    }
    if (!mismatch.empty()) {
      project.Add(TDiagnosticSeverity::Error, project.LineOf(ref.place), mismatch);
      continue;
    }
    const double x = ref.length ? Scaled(*value, ref.scale) : *value;
    if (ref.dielectric) {
      if (double* f = FieldOf(*ref.dielectric, ref.field)) *f = x;
      continue;
    }
    // Every object of the metal type: its clones on other levels, and the
    // vias a polygon made of a planar type (which took its conductivity and
    // thickness).
    if (!ref.via)
      for (auto& m : matl.MetalList)
        if (m->son_index == ref.typeIndex)
          if (double* f = FieldOf(*m, ref.field)) *f = x;
    for (auto& v : matl.ViaList) {
      if (v->son_index != ref.typeIndex) continue;
      if (!ref.via && ref.field != TSonField::Sigma && ref.field != TSonField::Thickness) continue;
      if (double* f = FieldOf(*v, ref.field)) *f = x;
    }
  }
  project.fields.clear();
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
