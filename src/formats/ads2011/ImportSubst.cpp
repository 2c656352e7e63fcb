// ADS 2011 substrate reader: the substrate document (*.subst) gives the
// dielectric layers, the conductor layers and the vias; the material database
// materials.matdb beside it gives their electrical values by name.
#include "formats/ads2011/ImportSubst.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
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

// Cuts the suffix the exporter appends, "_" + base, from the end of the name.
// A name that holds base elsewhere, or is nothing but the suffix, is kept as
// it is; an empty base strips nothing.
std::string Strip(const std::string& s, const std::string& base) {
  if (base.empty()) return s;
  const std::string suffix = "_" + base;
  if (s.size() <= suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    return s;
  return s.substr(0, s.size() - suffix.size());
}

// The layout layer name a conductor or via element gives itself: its layer
// attribute when that is a name rather than a GDSII number.
std::string OwnLayerName(const TXMLElement& element) {
  if (!element.HasAttribute("layer")) return {};
  const std::string text = element.GetText("layer");
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos || !GdsLayerText(element).empty()) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The attributes of the material database the stack-up keeps, per element
// kind; any other attribute with a value is dropped, and the import says so.
bool KeptAttribute(const std::string& kind, const std::string& attribute) {
  if (attribute == "name") return true;
  if (kind == "Conductor") return attribute == "real";
  if (kind == "Dielectric")
    return attribute == "er_real" || attribute == "mur_real" || attribute == "er_loss";
  return attribute == "er_real" || attribute == "mur_real" || attribute == "resistivity";
}

// A frequency such as "1 GHz" or "1e9" in hertz; NaN when unreadable.
double Hertz(const std::string& text) {
  const double value = Number(FirstToken(text), std::nan(""));
  const auto start = text.find_first_not_of(' ');
  const auto blank = start == std::string::npos ? start : text.find(' ', start);
  const std::string unit =
      blank == std::string::npos ? std::string() : FirstToken(text.substr(blank));
  const std::string u = UpperText(unit);
  if (u.empty() || u == "HZ") return value;
  if (u == "KHZ") return value * 1e3;
  if (u == "MHZ") return value * 1e6;
  if (u == "GHZ") return value * 1e9;
  if (u == "THZ") return value * 1e12;
  return std::nan("");
}

// True for a value that carries nothing the stack-up lacks: empty, a number
// equal to 0, or the value the exporter writes for a stack-up's material
// (conductivity given as such; the loss model of a frequency-independent
// layer, with its frequencies 1 kHz, 1 GHz and 1 THz).
bool Unset(const std::string& attribute, const std::string& value) {
  if (value.find_first_not_of(" \t") == std::string::npos) return true;
  if (Number(FirstToken(value), 1) == 0) return true;
  if (attribute == "parmtype" || attribute == "loss_type") return Number(FirstToken(value), 0) == 1;
  const double f = attribute == "lowfreq"     ? 1e3
                   : attribute == "valuefreq" ? 1e9
                   : attribute == "highfreq"  ? 1e12
                                              : 0;
  return f > 0 && std::fabs(Hertz(value) - f) <= 1e-9 * f;
}

// The fields of the material database that no model field keeps, each with
// the materials (as the stack-up names them) that give it a value, in the
// order the database has them.
class TDroppedFields {
 public:
  void Note(const TXMLElement& element, const std::string& kind, const std::string& material) {
    for (const pugi::xml_attribute& a : element.Node().attributes()) {
      const std::string attribute = a.name();
      if (KeptAttribute(kind, attribute) || Unset(attribute, a.value())) continue;
      auto it = std::find_if(fields_.begin(), fields_.end(),
                             [&](const TField& f) { return f.attribute == attribute; });
      if (it == fields_.end()) it = fields_.insert(fields_.end(), TField{attribute, {}, {}});
      if (it->seen.insert(material).second) it->materials.push_back(material);
    }
  }
  void Report(TReadReport& report) const {
    for (const TField& f : fields_) {
      std::string names;
      for (size_t i = 0; i < f.materials.size(); ++i)
        names += (i == 0                        ? ""
                  : i + 1 == f.materials.size() ? " and "
                                                : ", ") +
                 ("\"" + f.materials[i] + "\"");
      report.Add(TDiagnosticSeverity::Note, 0,
                 "The material database gives " + f.attribute + " for " + names +
                     "; the stack-up has no such value, so it is dropped.");
      report.diagnostics.back().file = "materials.matdb";
    }
  }

 private:
  struct TField {
    std::string attribute;
    std::vector<std::string> materials;
    std::unordered_set<std::string> seen;
  };
  std::vector<TField> fields_;
};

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
  const int fileLayers = matl.DielectricCount();

  // Interface number of interface i in the file's layers; interface 0 is the
  // ground under a closed bottom, otherwise the top of the added bottom layer.
  auto fileLevel = [&](int i) -> long long {
    return (closedBottom ? fileLayers - 1LL : fileLayers - 2LL) - static_cast<long long>(i);
  };

  const TXMLElementList<TXMLLayerType> layers = root.Layers().Layer();

  // A conductor that grows downwards from an interface fills the top of the
  // layer under it. The model grows thick metals upwards, so that layer is cut
  // at the conductor's depth and the conductor stands on the cut, reaching up
  // to its own interface: the same copper in the same place. One that fills
  // the layer stands on the layer's bottom without a cut. downLevel holds,
  // per conductor, the interface it stands on in the file's layers and the
  // depth of the cut (in the layer under that interface), or -2 where it does
  // not fit.
  struct TDownward {
    long long layer = -2;  // the layer it grows into; -2 for none
    double depth = 0;
  };
  std::vector<TDownward> downward(static_cast<size_t>(std::max(0, layers.Count())));
  std::vector<std::vector<double>> cuts(static_cast<size_t>(fileLayers));
  for (int i = 0; i < layers.Count(); ++i) {
    const TXMLLayerType l = layers.Get(i);
    const double thick = Thickness(l.GetThick(), l.GetThickunit());
    if (l.GetSheet() == 1 || !(thick < 0)) continue;
    const long long n = fileLevel(l.GetIndex());
    if (n < 0 || n + 1 >= fileLayers) continue;
    TDielectric& below = *matl.DielectricList[static_cast<size_t>(n) + 1];
    const double depth = -thick;
    if (l.GetExpand() == 1) {
      const double grown = below.thickness + depth;
      if (std::isfinite(grown)) below.thickness = grown;
    }
    // A conductor that fills its layer may differ from it by the rounding of
    // a unit conversion; it then fills it exactly.
    if (!(depth <= below.thickness * (1 + 1e-9))) continue;
    downward[static_cast<size_t>(i)] = {n + 1, std::min(depth, below.thickness)};
    if (depth < below.thickness * (1 - 1e-9)) cuts[static_cast<size_t>(n) + 1].push_back(depth);
  }
  // Cuts the layers, top first, and tells where each old interface went.
  std::vector<long long> firstPiece(static_cast<size_t>(fileLayers) + 1, 0);
  {
    std::vector<std::unique_ptr<TDielectric>> cutList;
    for (int j = 0; j < fileLayers; ++j) {
      std::vector<double>& c = cuts[static_cast<size_t>(j)];
      std::sort(c.begin(), c.end());
      c.erase(std::unique(c.begin(), c.end()), c.end());
      firstPiece[static_cast<size_t>(j)] = static_cast<long long>(cutList.size());
      std::unique_ptr<TDielectric>& d = matl.DielectricList[static_cast<size_t>(j)];
      double above = 0;
      for (double depth : c) {
        auto piece = TDielectric::Clone(*d);
        piece->thickness = depth - above;
        above = depth;
        cutList.push_back(std::move(piece));
      }
      d->thickness -= above;
      cutList.push_back(std::move(d));
    }
    firstPiece[static_cast<size_t>(fileLayers)] = static_cast<long long>(cutList.size());
    matl.DielectricList = std::move(cutList);
  }
  const int D = matl.DielectricCount();
  // An interface of the file's layers as a level number of the cut layers:
  // the bottom of a cut layer is the bottom of its last piece.
  auto cutLevel = [&](long long n) -> long long {
    if (n < 0) return n;
    if (n >= fileLayers) return n - fileLayers + D;
    return firstPiece[static_cast<size_t>(n)] +
           static_cast<long long>(cuts[static_cast<size_t>(n)].size());
  };
  // The level a downward conductor stands on: the bottom of the piece whose
  // bottom lies at its depth, or the layer's bottom when it fills the layer.
  auto downwardLevel = [&](const TDownward& d) -> long long {
    const std::vector<double>& c = cuts[static_cast<size_t>(d.layer)];
    const auto at = std::find(c.begin(), c.end(), d.depth);
    if (at == c.end()) return cutLevel(d.layer);
    return firstPiece[static_cast<size_t>(d.layer)] + (at - c.begin());
  };

  // Level number of interface i.
  auto levelNumber = [&](int i) -> long long { return cutLevel(fileLevel(i)); };
  // Its level text. Number D lies one below the lowest interface, which the
  // model reads as the ground as it does "GND"; an interface further outside
  // the stack-up gives an empty (unplaced) level.
  auto levelText = [&](int i) -> std::string {
    const long long n = levelNumber(i);
    if (n < -1 || n > D) return {};
    return matl.LayerNumberToString(static_cast<int>(n));
  };
  // Layout layer names: the substrate's own where its layer attribute is a
  // name; otherwise the material's name (a perfect conductor's GDSII number),
  // numbered where several objects would share it, since the reader chose it.
  std::unordered_map<std::string, int> derivedUses;
  std::vector<std::string*> derivedNames;
  auto nameLayer = [&](std::string& layerName, const TXMLElement& element,
                       const std::string& derived) {
    layerName = OwnLayerName(element);
    if (!layerName.empty()) return;
    layerName = derived;
    if (layerName.empty()) return;
    ++derivedUses[layerName];
    derivedNames.push_back(&layerName);
  };

  for (int i = 0; i < layers.Count(); ++i) {
    const TXMLLayerType l = layers.Get(i);
    auto m = TMetal::CreateFromScratch();
    m->MetalName = l.GetMaterialname();
    const double thick = Thickness(l.GetThick(), l.GetThickunit());
    m->thickness = std::fabs(thick);
    m->GDSLayer = GdsLayerText(l);
    if (m->MetalName == "PERFECT_CONDUCTOR") m->sigma = kInfiniteSigma;
    nameLayer(m->LayerName, l,
              m->MetalName == "PERFECT_CONDUCTOR" ? m->GDSLayer : Strip(m->MetalName, base));
    const int index = l.GetIndex();
    m->SonLevel = levelText(index);
    const long long n = levelNumber(index);
    // A sheet, and a conductor of no thickness, is a thin metal. A thick
    // conductor grows from its interface upwards for a positive thickness and
    // downwards for a negative one; with "expand" the layer it grows into
    // becomes that much thicker, otherwise it grows into the layer as it is.
    if (l.GetSheet() == 1 || thick == 0) {
      m->SonMetalType = "Normal";
    } else if (thick > 0) {
      m->SonMetalType = "ThickMetalModel";
      if (l.GetExpand() == 1 && n >= 0 && n < D) {
        // The layer whose bottom is this interface grows; on the ground
        // under a closed bottom that is the lowest layer, and above the
        // top face there is none.
        TDielectric& d = *matl.DielectricList[static_cast<size_t>(n)];
        const double grown = d.thickness + m->thickness;
        if (std::isfinite(grown)) d.thickness = grown;
      }
    } else if (const TDownward& down = downward[static_cast<size_t>(i)]; down.layer >= 0) {
      // Downwards into the layer under the interface: it stands on the cut
      // at its depth and reaches up to its interface.
      m->SonMetalType = "ThickMetalModel";
      m->thickness = down.depth;
      m->SonLevel = matl.LayerNumberToString(static_cast<int>(downwardLevel(down)));
    } else {
      const std::string own = OwnLayerName(l);
      const std::string what = "Metal \"" + (own.empty() ? Strip(m->MetalName, base) : own) + "\"" +
                               (m->GDSLayer.empty() ? "" : " (GDSII layer " + m->GDSLayer + ")");
      const std::string grows = " grows " + FormatGeneral(m->thickness) +
                                " µm downwards from interface " + IntToStr(index);
      const std::string made = ": it is read as a thin (Normal) metal " +
                               FormatGeneral(m->thickness) + " µm thick on level " +
                               (m->SonLevel.empty() ? "(none)" : m->SonLevel.Text()) +
                               ", which a simulator sees as a sheet without height.";
      m->SonMetalType = "Normal";
      const long long below = fileLevel(index) + 1;
      if (below < 1 || below >= fileLayers) {
        report.Add(TDiagnosticSeverity::Warning, substDoc.LineOf(l),
                   what + grows + ", but there is no dielectric layer below it" + made);
      } else {
        const TDielectric& d = *matl.DielectricList[static_cast<size_t>(cutLevel(below))];
        report.Add(TDiagnosticSeverity::Warning, substDoc.LineOf(l),
                   what + grows + " into \"" + Strip(d.name, base) + "\", which is only " +
                       FormatGeneral(d.thickness) + " µm thick" + made);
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
    if (v->MetalName == "PERFECT_CONDUCTOR") v->sigma = kInfiniteSigma;
    nameLayer(v->LayerName, x,
              v->MetalName == "PERFECT_CONDUCTOR" ? v->GDSLayer : Strip(v->MetalName, base));
    v->SonLevel = levelText(x.GetIndex1());
    v->SonToLevel = levelText(x.GetIndex2());
    matl.ViaList.push_back(std::move(v));
  }

  // A name the reader chose for several objects gets their count in order
  // (Copper_1, Copper_2, ...), passing over names the substrate uses itself.
  {
    std::unordered_set<std::string> taken;
    for (const auto& m : matl.MetalList) taken.insert(m->LayerName);
    for (const auto& v : matl.ViaList) taken.insert(v->LayerName);
    std::unordered_map<std::string, int> next;
    for (std::string* name : derivedNames) {
      if (derivedUses[*name] < 2) continue;
      int& k = next[*name];
      std::string numbered;
      do numbered = *name + "_" + IntToStr(++k);
      while (taken.count(numbered) != 0);
      taken.insert(numbered);
      *name = numbered;
    }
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
  TDroppedFields dropped;
  const TXMLElementList<TXMLConductorType> conductors = db.Conductors().Conductor();
  for (int i = 0; i < conductors.Count(); ++i) {
    const TXMLConductorType c = conductors.Get(i);
    const std::string name = c.GetName();
    const double sigma = StoredSigma(Number(FirstToken(c.GetReal()), kInfiniteSigma));
    const auto& metals = Named(metalsByName, name);
    const auto& viasNamed = Named(viasByName, name);
    for (TMetal* m : metals) m->sigma = sigma;
    for (TVia* v : viasNamed) v->sigma = sigma;
    if (!metals.empty() || !viasNamed.empty()) dropped.Note(c, "Conductor", Strip(name, base));
  }
  const TXMLElementList<TXMLDielectricType> dielectrics = db.Dielectrics().Dielectric();
  for (int i = 0; i < dielectrics.Count(); ++i) {
    const TXMLDielectricType x = dielectrics.Get(i);
    const auto& layersNamed = Named(dielectricsByName, x.GetName());
    if (!layersNamed.empty()) dropped.Note(x, "Dielectric", Strip(x.GetName(), base));
    for (TDielectric* d : layersNamed) {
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
    const auto& layersNamed = Named(dielectricsByName, x.GetName());
    if (!layersNamed.empty()) dropped.Note(x, "Semiconductor", Strip(x.GetName(), base));
    for (TDielectric* d : layersNamed) {
      d->erel = Number(x.GetEr_real(), 1);
      d->mrel = Number(x.GetMur_real(), 1);
      d->sigma = sigma;
      d->tane = 0;
    }
  }

  dropped.Report(report);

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
