#include "formats/asitic/write_Asitic.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/FileName.h"
#include "model/Str_util.h"

namespace {

// ASITIC vias are square with this side, in micrometres.
constexpr double kViaSize = 0.5;

const char* const kColours[] = {"green", "blue", "yellow", "purple", "light green", "white", "red"};

std::string Comment(const std::string& text) { return std::string(17, ' ') + "; " + text; }

std::string Colour(int k) { return kColours[k % 7]; }

// The placed metals from the last in the list to the first: the metal number
// in the file is the position in this register.
std::vector<const TMetal*> MetalRegister(const Tmatl& matl) {
  std::vector<const TMetal*> metals;
  for (auto it = matl.MetalList.rbegin(); it != matl.MetalList.rend(); ++it)
    if (!(*it)->SonLevel.empty()) metals.push_back(it->get());
  return metals;
}

// Which metal number a via names on each of its levels. A level's metal is
// the first metal of the list on it, and its number the first register entry
// with that metal's layer name, ignoring case. Both are looked up through
// maps built once, so planning all vias stays linear.
//
// The bottom interface has two names: the level number N-1 (which the model
// writes "GND") and "GND" itself (which reads as N). Metals under either name
// sit on the same plane, so both resolve to one level here; so do metals on
// the top face ("TOP").
class TLevelMetals {
 public:
  explicit TLevelMetals(const Tmatl& matl, const std::vector<const TMetal*>& reg) : matl_(matl) {
    for (const auto& m : matl.MetalList) {
      const int level = Normalized(matl.LevelNumber(m->SonLevel));
      if (level != kNoLevel) firstOnLevel_.try_emplace(level, m.get());
    }
    for (std::size_t k = 0; k < reg.size(); ++k)
      firstByLayerName_.try_emplace(UpperText(reg[k]->LayerName), static_cast<int>(k));
  }

  static constexpr int kNoLevel = -2;

  // The level number of the interface a level names (the bottom one as N-1);
  // kNoLevel when it names none.
  int Level(const TLevel& level) const { return Normalized(matl_.LevelNumber(level)); }

  // The metal number of a level; -1 when no metal is on it.
  int MetalNumber(const TLevel& level) const {
    const auto metal = firstOnLevel_.find(Level(level));
    if (metal == firstOnLevel_.end()) return -1;
    const auto number = firstByLayerName_.find(UpperText(metal->second->LayerName));
    return number == firstByLayerName_.end() ? -1 : number->second;
  }

 private:
  // The level number of an interface of the stack-up, the bottom one as N-1;
  // kNoLevel for levels that name no interface.
  int Normalized(std::optional<int> level) const {
    const int n = matl_.DielectricCount();
    if (!level) return kNoLevel;
    if (*level == n) return n - 1;
    return *level >= -1 && *level < n ? *level : kNoLevel;
  }

  const Tmatl& matl_;
  std::unordered_map<int, const TMetal*> firstOnLevel_;
  std::unordered_map<std::string, int> firstByLayerName_;
};

struct TViaPlan {
  const TVia* via = nullptr;
  int top = -1, bottom = -1;
  bool skipped = false;           // a level without metal
  std::string missingLevel;       // that level
  bool lengthUnresolved = false;  // conductive via of unknown length
  double length = 0;
};

// What the file holds for every via with both levels, in list order.
std::vector<TViaPlan> PlanVias(const Tmatl& matl) {
  const TLevelMetals levels(matl, MetalRegister(matl));
  std::vector<TViaPlan> plans;
  for (const auto& v : matl.ViaList) {
    if (v->SonLevel.empty() || v->SonToLevel.empty()) continue;
    TViaPlan p;
    p.via = v.get();
    // The upper end has the smaller number; an end that names no level sorts
    // just above "TOP", so it is the one a note names as missing.
    const int a = matl.LevelNumber(v->SonLevel).value_or(-2);
    const int b = matl.LevelNumber(v->SonToLevel).value_or(-2);
    const TLevel& upper = b > a ? v->SonLevel : v->SonToLevel;
    const TLevel& lower = b > a ? v->SonToLevel : v->SonLevel;
    p.top = levels.MetalNumber(upper);
    p.bottom = levels.MetalNumber(lower);
    if (p.top < 0 || p.bottom < 0) {
      p.skipped = true;
      p.missingLevel = (p.top < 0 ? upper : lower).Text();
    } else if (v->sigma > 1e-19) {
      p.length = matl.GetEffectiveViaLength(*v);
      // Both ends on one interface (also "GND" and the bottom level number)
      // give no length.
      p.lengthUnresolved = levels.Level(upper) == levels.Level(lower) || !(p.length >= 0) ||
                           !std::isfinite(p.length);
    }
    plans.push_back(p);
  }
  return plans;
}

}  // namespace

std::string AsiticExportNotice(const Tmatl& matl) {
  std::string text =
      "Asitic tech file export is not fully implemented yet, check results carefully!\n"
      "\n"
      "Asitic box size and cell size are set based on settings in File > Preferences > Box "
      "Size and Cell Size";
  std::string notes;
  for (const TViaPlan& p : PlanVias(matl)) {
    const std::string name = "Via " + p.via->MetalName + " (" + p.via->SonLevel.Text() + " to " +
                             p.via->SonToLevel.Text() + ")";
    if (p.skipped)
      notes += "\n" + name + " is not written: there is no metal on level " + p.missingLevel + ".";
    else if (p.lengthUnresolved)
      notes += "\n" + name + " is written with r = 0: its length could not be resolved.";
  }
  if (!notes.empty()) text += "\n" + notes;
  return text;
}

void WriteAsiticTechFile(const Tmatl& matl, std::vector<std::string>& lines,
                         const std::string& path, const Preferences& prefs) {
  lines.clear();
  const int d = matl.DielectricCount();

  // Chip section.
  lines.emplace_back("<chip>");
  const double nx = StrToFloatStrict(prefs.NumCellsX);
  const double cx = StrToFloatStrict(prefs.CellSizeX);
  lines.push_back("  chipx = " + FormatGeneral(nx * cx) +
                  "; dimensions of the chip in x direction in microns");
  const double ny = StrToFloatStrict(prefs.NumCellsY);
  const double cy = StrToFloatStrict(prefs.CellSizeY);
  lines.push_back("  chipy = " + FormatGeneral(ny * cy) +
                  "; dimensions of the chip in y direction");
  lines.push_back("  fftx = " + prefs.NumCellsX + "; x-fft size (must be a power of 2)");
  lines.push_back("  ffty = " + prefs.NumCellsY + "; y-fft size");
  lines.push_back("  TechFile = " + ExtractFileName(path) + "; the name of this file");
  lines.emplace_back(
      "  TechPath = /tmp ; EDIT THIS! pathname where binary data files will be stored");
  lines.emplace_back("  freq = 1");
  for (int n = 0; n < d; ++n) {
    const TDielectric& diel = *matl.DielectricList[static_cast<size_t>(d - 1 - n)];
    if (diel.sigma > 1e-20)
      lines.push_back("  eddy =" + IntToStr(n) + "; Layer " + IntToStr(n) +
                      " defined below is conductive");
  }

  // Layer sections, from the bottom up.
  for (int n = 0; n < d; ++n) {
    const TDielectric& diel = *matl.DielectricList[static_cast<size_t>(d - 1 - n)];
    lines.emplace_back("");
    lines.push_back("<layer> " + IntToStr(n) + " ;" + diel.name);
    if (diel.sigma > 1e-20)
      lines.push_back("  rho =" + FormatGeneral(100 / diel.sigma) + Comment("ohm-cm "));
    else
      lines.push_back("  rho = 1e10" + Comment("ohm-cm "));
    lines.push_back("  t = " + FormatGeneral(diel.thickness) + Comment("microns"));
    lines.push_back("  eps = " + FormatGeneral(diel.erel));
  }

  // Metal sections, last metal of the list first.
  const std::vector<const TMetal*> reg = MetalRegister(matl);
  const TLevelMetals levels(matl, reg);
  for (size_t k = 0; k < reg.size(); ++k) {
    const TMetal& m = *reg[k];
    const int kk = static_cast<int>(k);
    lines.emplace_back("");
    lines.push_back("<metal> " + IntToStr(kk) + " ;" + m.LayerName);
    // A metal on "GND" lies at the bottom of layer 0, as one on level N-1
    // does. A level number outside the stack-up is written as it is; a text
    // that is no level at all is written as the number -2, two layers above
    // the top. Computed wide, so no level number overflows.
    const int level = levels.Level(m.SonLevel);
    const long long number =
        level == TLevelMetals::kNoLevel ? matl.LevelNumber(m.SonLevel).value_or(-2) : level;
    lines.push_back("  layer = " + IntToStr(d - 1LL - number));
    if (m.sigma > 1e-19 && m.thickness > 1e-19)
      lines.push_back("  rsh = " + FormatEngineering(1e9 / (m.sigma * m.thickness), 3, false) +
                      Comment("Sheet resistance mOhm/square"));
    else
      lines.push_back("  rsh = 0" + Comment("lossless metal"));
    lines.push_back("  t = " + FormatGeneral(m.thickness) + Comment("Metal thickness (microns)"));
    lines.push_back("  d = 0" + Comment("Distance from bottom of layer (microns)"));
    lines.push_back("  name = " + m.LayerName + Comment("name used in ASITIC"));
    lines.push_back("  color = " + Colour(kk) + Comment("color used in ASITIC"));
  }

  // Via sections.
  int v = 0;
  for (const TViaPlan& p : PlanVias(matl)) {
    if (p.skipped) continue;
    const TVia& via = *p.via;
    lines.emplace_back("");
    lines.push_back("<via> " + IntToStr(v) + " ;" + via.LayerName);
    lines.push_back("  top = " + IntToStr(p.top));
    lines.push_back("  bottom = " + IntToStr(p.bottom));
    if (via.sigma <= 1e-19)
      lines.push_back("  r = 0" + Comment("lossless via"));
    else if (p.lengthUnresolved)
      lines.push_back("  r = 0" + Comment("via length could not be resolved"));
    else
      lines.push_back(
          "  r = " +
          FormatEngineering(p.length / (via.sigma * kViaSize * kViaSize * 1e-6), 2, false) +
          Comment("resistance per square via with size ") + FormatGeneral(kViaSize) + " microns");
    lines.push_back("  width = " + FormatGeneral(kViaSize));
    lines.push_back("  space = " + FormatGeneral(kViaSize));
    lines.push_back("  overplot1 = " + FormatGeneral(kViaSize / 2));
    lines.push_back("  overplot2 = " + FormatGeneral(kViaSize / 2));
    lines.push_back("  name = " + via.LayerName);
    lines.push_back("  color = " + Colour(v) + Comment("color used in ASITIC"));
    ++v;
  }
}
