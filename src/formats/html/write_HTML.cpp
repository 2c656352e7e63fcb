#include "formats/html/write_HTML.h"

#include "model/FieldText.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

const char* const kMicro = "\xC2\xB5";  // the micro sign, U+00B5
const char* const kTableStart =
    "<table border=\"1\" bgcolor=\"#000000\" cellspacing=\"0\" cellpadding=\"4\">";

std::string Cell(const std::string& content) {
  return "<td align=\"center\" bgcolor=\"#FFFFFF\">" + content + "</td>";
}

std::string Header(const std::string& content) {
  return "<th bgcolor=\"#E5E5E5\">" + content + "</th>";
}

std::string OrDash(const std::string& text) { return text.empty() ? std::string("-") : text; }
std::string OrBlank(const std::string& text) { return text.empty() ? std::string(" ") : text; }

// The conductivity cell. Unlike the tables, the page shows the limit value
// 1e19 itself as a number; only conductivities above it show INF.
std::string SigmaCell(double sigma) {
  return sigma <= kInfiniteSigmaLimit ? Cell(ConductivityNumberText(sigma)) : Cell("INF");
}

std::string MetalModelText(const TMetal& m) {
  switch (MetalModelOf(m.SonMetalType)) {
    case TMetalModel::Normal:
      return "\"Normal\", CR=" + FormatGeneral(m.currentRatio);
    case TMetalModel::Thick:
      return "\"ThickMetalModel\", NS=" + IntToStr(m.numSheets);
    default:
      return "(other)";
  }
}

std::string FillTypeText(const TMetal& m) {
  std::string text = HtmlEscape(m.filltype);
  if (m.crossSection.empty()) return text;
  if (m.xmin != 1) text += " xmin=" + IntToStr(m.xmin);
  if (m.xmax != 100) text += " xmax=" + IntToStr(m.xmax);
  if (m.ymin != 1) text += " ymin=" + IntToStr(m.ymin);
  if (m.ymax != 100) text += " ymax=" + IntToStr(m.ymax);
  if (m.useEdgeMesh != "EdgeMeshOn") text += " " + HtmlEscape(m.useEdgeMesh);
  return text;
}

std::string ViaModelText(const TVia& v) {
  const std::string um = std::string(kMicro) + "m";
  switch (MetalModelOf(v.SonMetalType)) {
    case TMetalModel::Normal:
      return "\"Normal\",  wt=" + FormatGeneral(v.thickness) + um +
             ", CR=" + FormatGeneral(v.currentRatio);
    case TMetalModel::Thick:
      return "\"Thick metal model\",  wall thickness=" + FormatGeneral(v.thickness) + um;
    case TMetalModel::Volume:
      if (v.voltype == "Wall") return "Hollow tube with wt=" + FormatGeneral(v.thickness) + um;
      return "\"Via Volume\" " + HtmlEscape(v.voltype);
    case TMetalModel::Surface:
      return "\"Via Surface\"";
    case TMetalModel::Array:
      return "\"Via Array\", fill factor=" + FormatGeneral(v.fillfactor) + "%";
    default:
      return "(other)";
  }
}

// The mapping cells of one object, as far as the page has those columns.
void AddMappingCells(std::vector<std::string>& lines, const std::string& gds,
                     const std::string& dxf, bool gdsColumns, bool dxfColumn) {
  if (gdsColumns) {
    const TGdsMapping parts = SplitGdsMapping(gds);
    lines.push_back(Cell(OrBlank(HtmlEscape(parts.layer))));
    lines.push_back(Cell(OrBlank(HtmlEscape(parts.dataType))));
  }
  if (dxfColumn) lines.push_back(Cell(OrBlank(HtmlEscape(SplitGdsMapping(dxf).layer))));
}

void AddMappingHeaders(std::vector<std::string>& lines, bool gdsColumns, bool dxfColumn) {
  if (gdsColumns) {
    lines.push_back(Header(" GDSII layer number"));
    lines.push_back(Header(" GDSII data type"));
  }
  if (dxfColumn) lines.push_back(Header(" DXF layer name"));
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

void WriteHTML(const Tmatl& matl, std::vector<std::string>& lines, const std::string& path) {
  lines.clear();
  const std::string um = std::string(kMicro) + "m";
  const std::string file = HtmlEscape(path);
  const bool gdsColumns = matl.ExistGDSMappings();
  const bool dxfColumn = matl.ExistDXFMappings();

  lines.emplace_back("<html>");
  lines.push_back("<title>Plystack Technology File Editor - " + file + "</title>");
  lines.emplace_back("</head>");
  lines.emplace_back("<body>");
  lines.push_back("<br><br><h3>Stackup Summary " + file + "</h3><br>");

  // Level picture: the metals on each level, from the top down.
  lines.emplace_back("<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\" align=\"left\">");
  for (const char* line :
       {"<tr>", "<td align=\"right\">", "<b>Metal<br>Level<br>top</b>", "</td>", "</tr>"})
    lines.emplace_back(line);
  for (int i = 0; i < matl.DielectricCount(); ++i) {
    lines.emplace_back("<tr>");
    lines.emplace_back("<td align=\"right\">");
    for (const TMetal* m : matl.DielectricList[static_cast<size_t>(i)]->MetalsOnLevel) {
      lines.push_back(" " + FormatGeneral(m->thickness) + um + " ");
      lines.push_back(" " + HtmlEscape(m->MetalName) + " -- ");
    }
    lines.push_back("<b>" + HtmlEscape(matl.LayerNumberToString(i)) + "</b>");
    lines.emplace_back("</td>");
    lines.emplace_back("</tr>");
  }
  lines.emplace_back("</table>");

  // Dielectric table.
  lines.emplace_back(kTableStart);
  lines.emplace_back("<tr>");
  lines.push_back(Header(" Thickness <br>[" + um + "]"));
  lines.push_back(Header(" Material <br>Name"));
  lines.push_back(Header(" Epsilon "));
  lines.push_back(Header(" Dielectric<br>Loss Tangent "));
  lines.push_back(Header(" Diel Cond<br>[S/m] "));
  lines.emplace_back("</tr>");
  for (const auto& d : matl.DielectricList) {
    lines.emplace_back("<tr>");
    lines.push_back(Cell(FormatGeneral(d->thickness)));
    lines.push_back(Cell(HtmlEscape(d->name)));
    lines.push_back(Cell(FormatGeneral(d->erel)));
    lines.push_back(Cell(FormatGeneral(d->tane)));
    lines.push_back(Cell(FormatGeneral(d->sigma)));
    lines.emplace_back("</tr>");
  }
  lines.emplace_back("</table><br><br>");

  // Metal table.
  lines.emplace_back("<br><br><h3>Metal Summary</h3><br>");
  lines.emplace_back(kTableStart);
  lines.emplace_back("<tr>");
  lines.push_back(Header(" Sonnet<br>Level"));
  lines.push_back(Header(" Material name"));
  lines.push_back(Header(" Thickness <br>[" + um + "]"));
  lines.push_back(Header(" Conductivity<br>[S/m] "));
  lines.push_back(Header(" mOhm/square "));
  lines.push_back(Header(" Metal<br>Model  "));
  lines.push_back(Header(" Fill type  "));
  lines.push_back(Header(" Cadence/ADS layer name"));
  AddMappingHeaders(lines, gdsColumns, dxfColumn);
  lines.emplace_back("</tr>");
  for (const auto& m : matl.MetalList) {
    lines.emplace_back("<tr>");
    lines.push_back(Cell(HtmlEscape(OrDash(m->SonLevel.Text()))));
    lines.push_back(Cell(HtmlEscape(m->MetalName)));
    lines.push_back(Cell(FormatGeneral(m->thickness)));
    lines.push_back(SigmaCell(m->sigma));
    lines.push_back(Cell(SheetResistanceText(m->sigma, m->thickness)));
    lines.push_back(Cell(MetalModelText(*m)));
    lines.push_back(Cell(FillTypeText(*m)));
    lines.push_back(Cell(HtmlEscape(OrDash(m->LayerName))));
    AddMappingCells(lines, m->GDSLayer, m->DXFLayer, gdsColumns, dxfColumn);
    lines.emplace_back("</tr>");
  }
  lines.emplace_back("</table><br><br>");

  // Via table.
  lines.emplace_back("<br><br><h3>Via Summary</h3><br>");
  lines.emplace_back(kTableStart);
  lines.emplace_back("<tr>");
  lines.push_back(Header(" From Level"));
  lines.push_back(Header(" To Level"));
  lines.push_back(Header(" Material name"));
  lines.push_back(Header(" Conductivity<br>[S/m] "));
  lines.push_back(Header(" Metal<br>Model  "));
  lines.push_back(Header(" Cadence/ADS layer name"));
  AddMappingHeaders(lines, gdsColumns, dxfColumn);
  lines.emplace_back("</tr>");
  for (const auto& v : matl.ViaList) {
    lines.emplace_back("<tr>");
    lines.push_back(Cell(HtmlEscape(OrDash(v->SonLevel.Text()))));
    lines.push_back(Cell(HtmlEscape(OrDash(v->SonToLevel.Text()))));
    lines.push_back(Cell(HtmlEscape(v->MetalName)));
    lines.push_back(SigmaCell(v->sigma));
    lines.push_back(Cell(ViaModelText(*v)));
    lines.push_back(Cell(HtmlEscape(OrDash(v->LayerName))));
    AddMappingCells(lines, v->GDSLayer, v->DXFLayer, gdsColumns, dxfColumn);
    lines.emplace_back("</tr>");
  }
  lines.emplace_back("</table><br><br>");
  lines.emplace_back("</body>");
}
