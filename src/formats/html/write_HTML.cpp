#include "formats/html/write_HTML.h"

#include <functional>
#include <memory>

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

// The conductivity text. Unlike the tables, the page shows the limit value
// 1e19 itself as a number; only conductivities above it show INF.
std::string SigmaText(double sigma) {
  return sigma <= kInfiniteSigmaLimit ? ConductivityNumberText(sigma) : std::string("INF");
}

std::string MetalModelCellText(const TMetal& m) {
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

// One column of a summary table: its header and the text of an object's cell.
template <typename T>
struct TColumn {
  std::string header;
  std::function<std::string(const T&)> text;
};

// The mapping columns of the metal or via table, as far as the stack-up has
// such mappings.
template <typename T>
void AddMappingColumns(std::vector<TColumn<T>>& columns, bool gdsColumns, bool dxfColumn) {
  if (gdsColumns) {
    columns.push_back({" GDSII layer number", [](const T& o) {
                         return OrBlank(HtmlEscape(SplitGdsMapping(o.GDSLayer).layer));
                       }});
    columns.push_back({" GDSII data type", [](const T& o) {
                         return OrBlank(HtmlEscape(SplitGdsMapping(o.GDSLayer).dataType));
                       }});
  }
  if (dxfColumn)
    columns.push_back({" DXF layer name", [](const T& o) {
                         return OrBlank(HtmlEscape(SplitGdsMapping(o.DXFLayer).layer));
                       }});
}

// A summary table: a header row, then one row per object.
template <typename T>
void AddTable(std::vector<std::string>& lines, const std::vector<TColumn<T>>& columns,
              const std::vector<std::unique_ptr<T>>& objects) {
  lines.emplace_back(kTableStart);
  lines.emplace_back("<tr>");
  for (const TColumn<T>& column : columns) lines.push_back(Header(column.header));
  lines.emplace_back("</tr>");
  for (const auto& object : objects) {
    lines.emplace_back("<tr>");
    for (const TColumn<T>& column : columns) lines.push_back(Cell(column.text(*object)));
    lines.emplace_back("</tr>");
  }
  lines.emplace_back("</table><br><br>");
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
  const std::vector<TColumn<TDielectric>> dielectricColumns = {
      {" Thickness <br>[" + um + "]",
       [](const TDielectric& d) { return FormatGeneral(d.thickness); }},
      {" Material <br>Name", [](const TDielectric& d) { return HtmlEscape(d.name); }},
      {" Epsilon ", [](const TDielectric& d) { return FormatGeneral(d.erel); }},
      {" Dielectric<br>Loss Tangent ", [](const TDielectric& d) { return FormatGeneral(d.tane); }},
      {" Diel Cond<br>[S/m] ", [](const TDielectric& d) { return FormatGeneral(d.sigma); }},
  };
  AddTable(lines, dielectricColumns, matl.DielectricList);

  // Metal table.
  lines.emplace_back("<br><br><h3>Metal Summary</h3><br>");
  std::vector<TColumn<TMetal>> metalColumns = {
      {" Sonnet<br>Level", [](const TMetal& m) { return HtmlEscape(OrDash(m.SonLevel.Text())); }},
      {" Material name", [](const TMetal& m) { return HtmlEscape(m.MetalName); }},
      {" Thickness <br>[" + um + "]", [](const TMetal& m) { return FormatGeneral(m.thickness); }},
      {" Conductivity<br>[S/m] ", [](const TMetal& m) { return SigmaText(m.sigma); }},
      {" mOhm/square ", [](const TMetal& m) { return SheetResistanceText(m.sigma, m.thickness); }},
      {" Metal<br>Model  ", MetalModelCellText},
      {" Fill type  ", FillTypeText},
      {" Cadence/ADS layer name", [](const TMetal& m) { return HtmlEscape(OrDash(m.LayerName)); }},
  };
  AddMappingColumns(metalColumns, gdsColumns, dxfColumn);
  AddTable(lines, metalColumns, matl.MetalList);

  // Via table.
  lines.emplace_back("<br><br><h3>Via Summary</h3><br>");
  std::vector<TColumn<TVia>> viaColumns = {
      {" From Level", [](const TVia& v) { return HtmlEscape(OrDash(v.SonLevel.Text())); }},
      {" To Level", [](const TVia& v) { return HtmlEscape(OrDash(v.SonToLevel.Text())); }},
      {" Material name", [](const TVia& v) { return HtmlEscape(v.MetalName); }},
      {" Conductivity<br>[S/m] ", [](const TVia& v) { return SigmaText(v.sigma); }},
      {" Metal<br>Model  ", ViaModelText},
      {" Cadence/ADS layer name", [](const TVia& v) { return HtmlEscape(OrDash(v.LayerName)); }},
  };
  AddMappingColumns(viaColumns, gdsColumns, dxfColumn);
  AddTable(lines, viaColumns, matl.ViaList);
  lines.emplace_back("</body>");
}
