// ADS 2011 substrate reader: the substrate document (*.subst) gives the
// dielectric layers, the conductor layers and the vias; the material database
// materials.matdb beside it gives their electrical values by name.
#include "formats/ads2011/ImportSubst.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "formats/ads2011/XML_materials.h"
#include "formats/ads2011/XML_subst.h"
#include "model/FileName.h"
#include "model/Str_util.h"

namespace {

// The text as a number with "." as decimal point; def when empty, not a
// number or not finite.
double Number(const std::string& text, double def) {
  if (text.empty()) return def;
  try {
    const double v = StrToFloatStrict(text);
    return std::isfinite(v) ? v : def;
  } catch (const std::exception&) {
    return def;
  }
}

std::string FirstToken(const std::string& text) {
  const auto start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const auto end = text.find(' ', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Micrometres per thickness unit; an unknown unit counts as micrometres.
double UnitFactor(const std::string& unit) {
  if (unit == "micron") return 1;
  if (unit == "millimeter") return 1000;
  if (unit == "meter") return 1000000;
  if (unit == "nanometer") return 0.001;
  if (unit == "mil") return 25.4;
  if (unit == "inch") return 25400;
  return 1;
}

// A thickness in micrometres; unreadable or too large for a double gives 0.
double Thickness(const std::string& thick, const std::string& unit) {
  const double v = Number(thick, 0) * UnitFactor(unit);
  return std::isfinite(v) ? v : 0;
}

// Conductivity as stored in the model: 1e19 S/m or more is a perfect conductor.
double StoredSigma(double sigma) { return sigma >= kInfiniteSigmaLimit ? kInfiniteSigma : sigma; }

// The decimal text of a GDSII layer attribute; empty (unmapped) when the
// attribute is missing or is not a whole number, so such an object is not
// mapped to layer 0.
std::string GdsLayerText(const TXMLElement& element) {
  if (!element.HasAttribute("layer")) return {};
  std::string text = element.GetText("layer");
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  try {
    return IntToStr(StrToIntStrict(text));
  } catch (const std::exception&) {
    return {};
  }
}

// The objects of one kind by their material name as read, so that each entry
// of the material database finds its objects without a scan of the list.
template <typename T, typename NameOf>
std::unordered_map<std::string, std::vector<T*>> ByMaterialName(
    const std::vector<std::unique_ptr<T>>& list, NameOf nameOf) {
  std::unordered_map<std::string, std::vector<T*>> index;
  index.reserve(list.size());
  for (const auto& item : list) index[nameOf(*item)].push_back(item.get());
  return index;
}

template <typename T>
const std::vector<T*>& Named(const std::unordered_map<std::string, std::vector<T*>>& index,
                             const std::string& name) {
  static const std::vector<T*> kNone;
  const auto it = index.find(name);
  return it == index.end() ? kNone : it->second;
}

// The file name without folder and extension.
std::string BaseName(const std::string& fileName) {
  std::string name = ExtractFileName(fileName);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// Cuts the suffix the exporter added: from the blank or underscore before the
// first occurrence of base to the end. An empty base strips nothing.
std::string Strip(const std::string& s, const std::string& base) {
  if (base.empty()) return s;
  const auto pos = s.find(base);
  if (pos == std::string::npos) return s;
  return pos == 0 ? std::string() : s.substr(0, pos - 1);
}

}  // namespace

std::string ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo) {
  return ReportMessage([&](TReadReport& report) { ImportSubstFile(fileName, matl, memo, report); });
}

void ImportSubstFile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                     TReadReport& report, const TReadProgress& progress) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return;
  const std::string dbPath = ExtractFilePath(fileName) + "materials.matdb";
  if (!std::filesystem::exists(dbPath, ec)) {
    memo.failed = true;
    report.AddReport("Required material file " + dbPath + " not found", TDiagnosticSeverity::Error);
    return;
  }

  // Both documents are read before anything is added, so a document that is
  // not well-formed leaves the stack-up empty.
  TXMLSubstDocument substDoc;
  TXMLMaterialsDocument matDoc;
  try {
    // The disk reads share the first part of the bar; the parsing reports
    // nothing, and the bar goes to the end when the import is done.
    substDoc = LoadSubstrateModel(fileName, ProgressPart(progress, 0, 0.15));
  } catch (const EXMLError& e) {
    memo.failed = true;
    report.AddReport(e.what(), TDiagnosticSeverity::Error, e.line);
    return;
  } catch (const std::exception& e) {
    memo.failed = true;
    report.AddReport(e.what(), TDiagnosticSeverity::Error);
    return;
  }
  // A line in the material database is not a line of the input: its
  // findings name their file (and the message the byte in the text).
  try {
    matDoc = LoadMaterials(dbPath, ProgressPart(progress, 0.15, 0.3));
  } catch (const EXMLError& e) {
    memo.failed = true;
    report.AddReport(e.what(), TDiagnosticSeverity::Error, e.line, "materials.matdb");
    return;
  } catch (const std::exception& e) {
    memo.failed = true;
    report.AddReport(e.what(), TDiagnosticSeverity::Error);
    return;
  }

  const std::string base = BaseName(fileName);
  const TXMLSubstrateModelType root = substDoc.SubstrateModel();

  // Dielectric layers, collected from the bottom up.
  const TXMLStackType stack = root.Stack();
  const TXMLMaterialTypeList materials = stack.Material();
  const TXMLInterfaceTypeList interfaces = stack.Interface();
  const int materialCount = materials.Count();
  const int interfaceCount = interfaces.Count();
  bool closedBottom = false;
  std::vector<std::unique_ptr<TDielectric>> bottomUp;
  if (materialCount >= 2) {
    const TXMLMaterialType first = materials.Get(0);
    const TXMLMaterialType last = materials.Get(materialCount - 1);
    closedBottom = UpperText(first.GetMaterialname()) == "AIR" && interfaceCount > 0 &&
                   interfaces.Get(0).GetGroundplane() == 1;
    const bool closedTop = UpperText(last.GetMaterialname()) == "AIR" && interfaceCount > 0 &&
                           interfaces.Get(interfaceCount - 1).GetGroundplane() == 1;
    auto halfSpace = [&](const TXMLMaterialType& m) {
      auto d = TDielectric::CreateFromScratch();
      d->thickness = 1000;
      d->name = m.GetMaterialname();
      bottomUp.push_back(std::move(d));
    };
    if (!closedBottom) halfSpace(first);
    for (int i = 1; i < materialCount - 1; ++i) {
      const TXMLMaterialType m = materials.Get(i);
      auto d = TDielectric::CreateFromScratch();
      d->thickness = Thickness(m.GetThick(), m.GetThickunit());
      d->name = m.GetMaterialname();
      bottomUp.push_back(std::move(d));
    }
    if (!closedTop) halfSpace(last);
  }
  for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it)
    matl.DielectricList.push_back(std::move(*it));
  const int D = matl.DielectricCount();

  // Level number of interface i; interface 0 is the ground under a closed
  // bottom, otherwise the top of the added bottom layer.
  auto levelNumber = [&](int i) -> long long {
    return (closedBottom ? D - 1LL : D - 2LL) - static_cast<long long>(i);
  };
  // Its level text. Number D lies one below the lowest interface, which the
  // model reads as the ground as it does "GND"; an interface further outside
  // the stack-up gives an empty (unplaced) level.
  auto levelText = [&](int i) -> std::string {
    const long long n = levelNumber(i);
    if (n < -1 || n > D) return {};
    return matl.LayerNumberToString(static_cast<int>(n));
  };

  const TXMLElementList<TXMLLayerType> layers = root.Layers().Layer();
  for (int i = 0; i < layers.Count(); ++i) {
    const TXMLLayerType l = layers.Get(i);
    auto m = TMetal::CreateFromScratch();
    m->MetalName = l.GetMaterialname();
    m->thickness = Thickness(l.GetThick(), l.GetThickunit());
    m->GDSLayer = GdsLayerText(l);
    if (m->MetalName == "PERFECT_CONDUCTOR") {
      m->sigma = kInfiniteSigma;
      m->LayerName = m->GDSLayer;
    } else {
      m->LayerName = Strip(m->MetalName, base);
    }
    const int index = l.GetIndex();
    m->SonLevel = levelText(index);
    // A negative thickness means the conductor grows downwards from its
    // interface, whatever "expand" says; so does an expanding thick metal
    // without a positive thickness. Neither can be modelled: such a layer
    // becomes a thin metal of the positive thickness, and the message says so.
    const bool sheet = l.GetSheet() == 1;
    const bool expands = !sheet && l.GetExpand() == 1;
    if (m->thickness < 0 || (expands && !(m->thickness > 0))) {
      m->thickness = std::fabs(m->thickness);
      m->SonMetalType = "Normal";
      report.AddReport("Cannot handle thick metal expansion down for " + m->MetalName + ", layer " +
                           m->GDSLayer + "\r\n",
                       TDiagnosticSeverity::Warning, substDoc.LineOf(l));
    } else if (sheet) {
      m->SonMetalType = "Normal";
    } else {
      m->SonMetalType = "ThickMetalModel";
      if (expands) {
        // The layer whose bottom is this interface grows; on the ground
        // under a closed bottom that is the lowest layer, and above the
        // top face there is none.
        const long long n = levelNumber(index);
        if (n >= 0 && n < D) {
          TDielectric& d = *matl.DielectricList[static_cast<std::size_t>(n)];
          const double grown = d.thickness + m->thickness;
          if (std::isfinite(grown)) d.thickness = grown;
        }
      }
    }
    matl.MetalList.push_back(std::move(m));
  }

  const TXMLElementList<TXMLViaType> vias = root.Vias().Via();
  for (int i = 0; i < vias.Count(); ++i) {
    const TXMLViaType x = vias.Get(i);
    auto v = TVia::CreateFromScratch();
    v->MetalName = x.GetMaterialname();
    v->GDSLayer = GdsLayerText(x);
    if (v->MetalName == "PERFECT_CONDUCTOR") {
      v->sigma = kInfiniteSigma;
      v->LayerName = v->GDSLayer;
    } else {
      v->LayerName = Strip(v->MetalName, base);
    }
    v->SonLevel = levelText(x.GetIndex1());
    v->SonToLevel = levelText(x.GetIndex2());
    matl.ViaList.push_back(std::move(v));
  }

  // Electrical values by material name (names as written in the file). The
  // objects are indexed by name once, so the database is applied in one pass.
  const auto metalsByName = ByMaterialName(
      matl.MetalList, [](const TMetal& m) -> const std::string& { return m.MetalName; });
  const auto viasByName =
      ByMaterialName(matl.ViaList, [](const TVia& v) -> const std::string& { return v.MetalName; });
  const auto dielectricsByName = ByMaterialName(
      matl.DielectricList, [](const TDielectric& d) -> const std::string& { return d.name; });
  const TXMLMaterialsType db = matDoc.Materials();
  const TXMLElementList<TXMLConductorType> conductors = db.Conductors().Conductor();
  for (int i = 0; i < conductors.Count(); ++i) {
    const TXMLConductorType c = conductors.Get(i);
    const std::string name = c.GetName();
    const double sigma = StoredSigma(Number(FirstToken(c.GetReal()), kInfiniteSigma));
    for (TMetal* m : Named(metalsByName, name)) m->sigma = sigma;
    for (TVia* v : Named(viasByName, name)) v->sigma = sigma;
  }
  const TXMLElementList<TXMLDielectricType> dielectrics = db.Dielectrics().Dielectric();
  for (int i = 0; i < dielectrics.Count(); ++i) {
    const TXMLDielectricType x = dielectrics.Get(i);
    for (TDielectric* d : Named(dielectricsByName, x.GetName())) {
      d->erel = Number(x.GetEr_real(), 1);
      d->mrel = Number(x.GetMur_real(), 1);
      d->sigma = 0;
      d->tane = Number(x.GetEr_loss(), 0);
    }
  }
  const TXMLElementList<TXMLSemiconductorType> semis = db.Semiconductors().Semiconductor();
  for (int i = 0; i < semis.Count(); ++i) {
    const TXMLSemiconductorType x = semis.Get(i);
    // Resistivity in ohm-centimetres; one that is zero, negative or
    // unreadable gives no conductivity rather than an infinite one.
    const double resistivity = Number(FirstToken(x.GetResistivity()), 0);
    double sigma = resistivity > 0 ? 100.0 / resistivity : 0;
    if (!std::isfinite(sigma)) sigma = kInfiniteSigma;
    sigma = StoredSigma(sigma);
    for (TDielectric* d : Named(dielectricsByName, x.GetName())) {
      d->erel = Number(x.GetEr_real(), 1);
      d->mrel = Number(x.GetMur_real(), 1);
      d->sigma = sigma;
      d->tane = 0;
    }
  }

  for (auto& d : matl.DielectricList) d->name = Strip(d->name, base);
  for (auto& m : matl.MetalList) m->MetalName = Strip(m->MetalName, base);
  for (auto& v : matl.ViaList) v->MetalName = Strip(v->MetalName, base);
}

TFormatReadResult ReadSubstFile(const std::string& fileName, const TReadOptions& options) {
  return ClassicReadResult(options, [&](TFormatReadResult& r) {
    r.sideFiles.push_back(ExtractFilePath(fileName) + "materials.matdb");
    ImportSubstFile(fileName, *r.matl, r.memo, r, options.progress);
  });
}
