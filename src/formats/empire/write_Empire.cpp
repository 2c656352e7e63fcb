#include "formats/empire/write_Empire.h"

#include "model/Str_util.h"

std::string EmpireExportNotice() {
  return "Empire XCcell export is not fully implemented yet, check results carefully!\n"
         "\n"
         "Empire dielectric x/y dimensions are set based on settings in File > Preferences > "
         "Box Size and Cell Size";
}

void WriteEmpireLayer(std::vector<std::string>& lines, int layerNumber, const std::string& name,
                      const std::string& material1, const std::string& material2,
                      const std::string& code, const std::string& colour,
                      const std::string& opacity, double zmin, double zmax) {
  lines.push_back("LAYER " + IntToStr(layerNumber));
  lines.push_back("texts     ['name " + name + "','material " + material1 + " " + material2 + " " +
                  code + " ']");
  lines.push_back("color     stack_color('" + colour + "')");
  lines.push_back("fill      stack_color('" + colour + "')");
  lines.emplace_back("pattern   'No Fill'");
  lines.push_back("opaque    '" + opacity + "'");
  lines.emplace_back("width     1");
  lines.emplace_back("acadcolor 61");
  lines.emplace_back("vis       1");
  lines.emplace_back("lock      0");
  lines.push_back("arrow     stack_arrow([0.0, 0.0, 0.0, 0.0, " + FormatGeneral(zmin) + ", " +
                  FormatGeneral(zmax) + "])");
  lines.emplace_back("END LAYER");
  lines.emplace_back("");
}

void WriteEmpireModel(const Tmatl& matl, std::vector<std::string>& lines,
                      const Preferences& prefs) {
  lines.clear();
  lines.emplace_back("GANYMEDE  1.00");
  lines.emplace_back("");
  lines.emplace_back("ORIGINS 0");
  lines.emplace_back("list [mat.mat(3,1, 0.0 ,0.0 ,0.0)]");
  lines.emplace_back("END ORIGINS");

  int layer = 2;
  for (const auto& d : matl.DielectricList)
    WriteEmpireLayer(lines, layer++, d->name, FormatGeneral(d->erel), FormatGeneral(d->sigma),
                     "100", "slate gray", "0.95", d->zmin, d->zmax);
  // Metals and vias are named by their GDSII mapping when they have one.
  for (const auto& m : matl.MetalList)
    WriteEmpireLayer(lines, layer++, m->GDSLayer.empty() ? m->MetalName : m->GDSLayer, "1",
                     FormatGeneral(m->sigma), "200", "blue", "0.0", m->zmin, m->zmax);
  for (const auto& v : matl.ViaList)
    WriteEmpireLayer(lines, layer++, v->GDSLayer.empty() ? v->MetalName : v->GDSLayer, "1",
                     FormatGeneral(v->sigma), "250", "magenta", "0.0", v->zmin, v->zmax);

  lines.emplace_back("CURRENT_LAYER 2");
  if (matl.DielectricList.empty()) return;

  // The box over which every dielectric extends, from the cell preferences.
  const double nx = StrToFloatStrict(prefs.NumCellsX);
  const double cx = StrToFloatStrict(prefs.CellSizeX);
  const double ny = StrToFloatStrict(prefs.NumCellsY);
  const double cy = StrToFloatStrict(prefs.CellSizeY);
  const double w = nx * cx;
  const double h = ny * cy;
  for (int i = 0; i < matl.DielectricCount(); ++i) {
    const TDielectric& d = *matl.DielectricList[static_cast<size_t>(i)];
    lines.push_back("BOX " + IntToStr(5001 + i));
    lines.emplace_back(" texts\t[]");
    lines.push_back(" layer_\t" + IntToStr(i + 2));
    lines.push_back(" points\t[0," + FormatGeneral(w) + ",0," + FormatGeneral(h) + "," +
                    FormatGeneral(d.zmin) + "," + FormatGeneral(d.zmax) + "]");
    lines.emplace_back("END BOX");
  }
}
