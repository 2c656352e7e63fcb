#include "formats/son/write_son.h"

#include <string_view>

#include "model/FieldText.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

// Conductivity of a metal or via: "INF" for a perfect conductor.
std::string SigmaText(double sigma) {
  return sigma > kInfiniteSigmaLimit ? std::string("INF") : FormatGeneral(sigma);
}

// A name as a project can hold it. A quoted word of a project runs to the
// next double quote, and the format has no escape for one inside a name, so
// each double quote of a name is written as an apostrophe: the name reads
// back whole, with that one character changed, instead of being cut there.
std::string SonName(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '"') c = '\'';
  return text;
}

std::string MetalLine(const TMetal& m, int version) {
  const std::string head =
      "MET " + QuotedText(SonName(m.MetalName)) + " " + IntToStr(m.color) + " ";
  switch (MetalModelOf(m.SonMetalType)) {
    case TMetalModel::Normal:
      return head + "NOR " + SigmaText(m.sigma) + " " + FormatGeneral(m.currentRatio) + " " +
             FormatGeneral(m.thickness);
    case TMetalModel::Thick:
      // Sonnet's thick-metal model is always written with two sheets.
      return head + "TMM " + SigmaText(m.sigma) + " " + FormatGeneral(m.currentRatio) + " " +
             FormatGeneral(m.thickness) + " 2";
    case TMetalModel::Resistor:
      return head + "RES " + FormatGeneral(m.Rdc);
    case TMetalModel::RdcRrf:
      return head + "NAT " + FormatGeneral(m.Rdc) + " " + FormatGeneral(m.Rrf);
    case TMetalModel::Sense:
      return head + "SEN " + FormatGeneral(m.Xdc);
    case TMetalModel::Rough:
      if (version == 12) return {};  // version 12 knows no rough metal
      return head + "RUF " + m.crossSection + " " + SigmaText(m.sigma) + " " +
             FormatGeneral(m.thickness) + " " + FormatGeneral(m.topRough) + " " +
             FormatGeneral(m.botRough) + " " + FormatGeneral(m.currentRatio);
    default:
      return {};
  }
}

std::string ViaLine(const TVia& v, int version) {
  const std::string head =
      "MET " + QuotedText(SonName(v.MetalName)) + " " + IntToStr(v.color) + " ";
  // Version 12 knows no via types: every via becomes a planar metal type.
  if (version == 12)
    return head + "NOR " + SigmaText(v.sigma) + " " + FormatGeneral(v.currentRatio) + " " +
           FormatGeneral(v.thickness);
  switch (MetalModelOf(v.SonMetalType)) {
    case TMetalModel::Normal:
    case TMetalModel::Thick:
      return head + "VOL " + SigmaText(v.sigma) + " " + FormatGeneral(v.thickness);
    case TMetalModel::Volume:
      if (v.voltype == "Solid")
        return head + "VOL " + SigmaText(v.sigma) + " SOLID " + FormatGeneral(v.thickness);
      return head + "VOL " + SigmaText(v.sigma) + " " + FormatGeneral(v.thickness);
    case TMetalModel::Array:
      return head + "ARR " + SigmaText(v.sigma) + " " + FormatGeneral(v.fillfactor);
    default:
      return {};
  }
}

std::string BoxLine(const Tmatl& matl, const Preferences& prefs) {
  const std::string levels = IntToStr(matl.DielectricCount() - 1);
  double cx = 0, cy = 0, nx = 0, ny = 0;
  try {
    cx = StrToFloatStrict(prefs.CellSizeX);
    cy = StrToFloatStrict(prefs.CellSizeY);
    nx = StrToFloatStrict(prefs.NumCellsX);
    ny = StrToFloatStrict(prefs.NumCellsY);
  } catch (const ECannotConvert&) {
    // An unusable box preference gives the default box; the export goes on.
    return "BOX " + levels + " 256 256 512 512 20 0";
  }
  return "BOX " + levels + " " + FormatGeneral(nx * cx) + " " + FormatGeneral(ny * cy) + " " +
         FormatGeneral(nx * 2) + " " + FormatGeneral(ny * 2) + " 20 0";
}

}  // namespace

void WriteSonProject(const Tmatl& matl, std::vector<std::string>& lines, int version,
                     const Preferences& prefs) {
  lines.clear();
  if (version == 12) {
    lines.push_back("FTYP SONPROJ 4 ! Sonnet Project File");
    lines.push_back("VER 12.52");
  } else {
    lines.push_back("FTYP SONPROJ 10 ! Sonnet Project File");
    lines.push_back("VER 13.52");
  }
  static const char* const kFixed[] = {
      "HEADER",       "END HEADER", "DIM",         "FREQ GHZ",   "IND NH",  "LNG UM",
      "ANG DEG",      "CON /OH",    "CAP PF",      "RES OH",     "END DIM", "FREQ",
      "END FREQ",     "CONTROL",    "STD",         "OPTIONS -d", "SPEED 0", "CACHE_ABS 1",
      "TARG_ABS 300", "Q_ACC Y",    "END CONTROL", "GEO"};
  for (const char* line : kFixed) lines.emplace_back(line);
  lines.emplace_back("TMET \"Free Space\" 0 FREESPACE 376.7303136 0 0 0");
  lines.emplace_back("BMET \"Lossless\" 0 SUP 0 0 0 0");
  for (const auto& m : matl.MetalList) {
    std::string line = MetalLine(*m, version);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  for (const auto& v : matl.ViaList) {
    std::string line = ViaLine(*v, version);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  lines.push_back(BoxLine(matl, prefs));
  // A dielectric name is the last word of its line: one holding a blank is
  // written in double quotes so that it reads back whole (a double quote in
  // it is written as an apostrophe, as in a metal type's name).
  for (const auto& d : matl.DielectricList)
    lines.push_back(FormatGeneral(d->thickness) + " " + FormatGeneral(d->erel) + " " +
                    FormatGeneral(d->mrel) + " " + FormatGeneral(d->tane) + " " +
                    FormatGeneral(d->tanm) + " " + FormatGeneral(d->sigma) + " 2 " +
                    BareWord(SonName(d->name)));
  lines.emplace_back("NUM 0");
  lines.emplace_back("END GEO");
}
