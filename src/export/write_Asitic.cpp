#include "export/write_Asitic.h"

#include <cmath>

#include "model/FileName.h"
#include "model/Str_util.h"

namespace {

// ASITIC vias are square with this side, in micrometres.
constexpr double kViaSize = 0.5;

const char* const kColours[] = {"green", "blue", "yellow", "purple", "light green", "white", "red"};

std::string Comment(const std::string& text) { return std::string(17, ' ') + "; " + text; }

std::string Colour(int k) { return kColours[k % 7]; }

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return UpperText(a) == UpperText(b);
}

// The placed metals from the last in the list to the first: the metal number
// in the file is the position in this register.
std::vector<const TMetal*> MetalRegister(const Tmatl& matl) {
  std::vector<const TMetal*> metals;
  for (auto it = matl.MetalList.rbegin(); it != matl.MetalList.rend(); ++it)
    if (!(*it)->SonLevel.empty()) metals.push_back(it->get());
  return metals;
}

// The metal number of a level: the first register entry that has the layer
// name of the first metal on that level; -1 when the level carries no metal.
int MetalNumberOfLevel(const Tmatl& matl, const std::vector<const TMetal*>& reg,
                       const std::string& level) {
  const TMetal* first = matl.GetMetalAtLevel(level, 0);
  if (!first) return -1;
  for (size_t k = 0; k < reg.size(); ++k)
    if (SameTextIgnoringCase(reg[k]->LayerName, first->LayerName)) return static_cast<int>(k);
  return -1;
}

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
  const std::vector<const TMetal*> reg = MetalRegister(matl);
  std::vector<TViaPlan> plans;
  for (const auto& v : matl.ViaList) {
    if (v->SonLevel.empty() || v->SonToLevel.empty()) continue;
    TViaPlan p;
    p.via = v.get();
    const int a = matl.LayerStringToNumber(v->SonLevel);
    const int b = matl.LayerStringToNumber(v->SonToLevel);
    const std::string& upper = b > a ? v->SonLevel : v->SonToLevel;
    const std::string& lower = b > a ? v->SonToLevel : v->SonLevel;
    p.top = MetalNumberOfLevel(matl, reg, upper);
    p.bottom = MetalNumberOfLevel(matl, reg, lower);
    if (p.top < 0 || p.bottom < 0) {
      p.skipped = true;
      p.missingLevel = p.top < 0 ? upper : lower;
    } else if (v->sigma > 1e-19) {
      p.length = matl.GetEffectiveViaLength(*v);
      p.lengthUnresolved = a == b || !(p.length >= 0) || !std::isfinite(p.length);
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
    const std::string name =
        "Via " + p.via->MetalName + " (" + p.via->SonLevel + " to " + p.via->SonToLevel + ")";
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
  for (size_t k = 0; k < reg.size(); ++k) {
    const TMetal& m = *reg[k];
    const int kk = static_cast<int>(k);
    lines.emplace_back("");
    lines.push_back("<metal> " + IntToStr(kk) + " ;" + m.LayerName);
    lines.push_back("  layer = " + IntToStr(d - 1 - matl.LayerStringToNumber(m.SonLevel)));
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
