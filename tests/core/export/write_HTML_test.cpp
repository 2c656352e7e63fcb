// The HTML summary: cells of metals and vias, optional mapping columns, empty
// lists, and escaping of every text taken from the stack-up or the path.
#include "formats/html/write_HTML.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/ExportTestUtil.h"

using namespace exporttest;

namespace {

std::string C(const std::string& x) {
  return "<td align=\"center\" bgcolor=\"#FFFFFF\">" + x + "</td>";
}

std::vector<std::string> Page(const Tmatl& matl, const std::string& path = "/tmp/p.html") {
  std::vector<std::string> lines;
  WriteHTML(matl, lines, path);
  return lines;
}

// The cells of table row `row` (0 = header) after the heading `heading`.
std::vector<std::string> Row(const std::vector<std::string>& page, const std::string& heading,
                             int row) {
  auto it = std::find(page.begin(), page.end(), heading);
  std::vector<std::string> cells;
  int seen = -1;
  for (; it != page.end() && *it != "</table><br><br>"; ++it) {
    if (*it == "<tr>") {
      ++seen;
      continue;
    }
    if (seen == row && *it != "</tr>") cells.push_back(*it);
  }
  return cells;
}

const std::string kMetals = "<br><br><h3>Metal Summary</h3><br>";
const std::string kVias = "<br><br><h3>Via Summary</h3><br>";

TEST(SheetResistance, Cases) {
  struct Case {
    double sigma, thickness;
    const char* text;
  };
  const Case cases[] = {
      {58000000, 3, "5.7 mOhm/sq"},
      {500000, 1, "2.0 Ohm/sq"},
      {1e20, 3, "Lossless"},
      {1e19, 3, "Lossless"},
      {58000000, 0, "Lossless"},
      {58000000, 1e-9, "Lossless"},
      // A metal that does not conduct has an infinite sheet resistance.
      {0, 2, "INF Ohm/sq"},
      {1e-320, 1e-5, "INF Ohm/sq"},
      {1e-305, 1e-8, "INF Ohm/sq"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SheetResistanceText(c.sigma, c.thickness), c.text) << c.sigma << " " << c.thickness;
}

TEST(HTMLMetalRow, CellsByMetal) {
  struct Case {
    std::vector<std::string> record;  // material-file lines after the dielectrics
    std::vector<std::string> cells;   // the first metal's row
  };
  const Case cases[] = {
      {{"MATERIAL \"Gold\" 0 0 0 0 1 \"Normal\" INF 2 0 2"},
       {C("-"), C("Gold"), C("2"), C("INF"), C("Lossless"), C("\"Normal\", CR=0"), C("Default"),
        C("-")}},
      {{"MATERIAL \"Ideal\" 0 0 0 0 1 \"Normal\" 1e19 2 0 2"},
       {C("-"), C("Ideal"), C("2"), C("1.000E19"), C("Lossless"), C("\"Normal\", CR=0"),
        C("Default"), C("-")}},
      {{"METAL M3 0 0 0 0 0 1 \"Thick\" 0 \"ThickMetalModel\" 35000000 1 0.5 3 \"Default\""},
       {C("0"), C("Thick"), C("1"), C("3.500E7"), C("28.6 mOhm/sq"), C("\"ThickMetalModel\", NS=3"),
        C("Default"), C("M3")}},
      {{"MATERIAL \"Res\" 10 0 0 0 1 \"Resistor\" 0 0 0 2"},
       {C("-"), C("Res"), C("0"), C("0.000E0"), C("Lossless"), C("(other)"), C("Default"), C("-")}},
      // Conductivity 0 with a thickness: the sheet resistance is infinite.
      {{"MATERIAL \"Poly\" 0 0 0 0 1 \"Normal\" 0 0.3 0 2"},
       {C("-"), C("Poly"), C("0.3"), C("0.000E0"), C("INF Ohm/sq"), C("\"Normal\", CR=0"),
        C("Default"), C("-")}},
      // A negative conductivity is shown as stored, its sheet resistance as infinite.
      {{"MATERIAL \"Neg\" 0 0 0 0 1 \"Normal\" -5e7 2 0 2"},
       {C("-"), C("Neg"), C("2"), C("-5.000E7"), C("INF Ohm/sq"), C("\"Normal\", CR=0"),
        C("Default"), C("-")}},
      {{"METAL M1 0 0 0 0 0 1 \"Rough\" 0 \"RoughMetal\" 58000000 3 0 2 \"Staircase\" 1 100 5 100 "
        "\"EdgeMeshOff\" \"Thin\" 1 1"},
       {C("0"), C("Rough"), C("3"), C("5.800E7"), C("5.7 mOhm/sq"), C("(other)"),
        C("Staircase ymin=5 EdgeMeshOff"), C("M1")}},
      {{"METAL M1 0 0 0 0 0 1 \"Rough\" 0 \"RoughMetal\" 58000000 3 0 2 \"Default\" 2 90 3 80 "
        "\"EdgeMeshOn\" \"Thin\" 1 1"},
       {C("0"), C("Rough"), C("3"), C("5.800E7"), C("5.7 mOhm/sq"), C("(other)"),
        C("Default xmin=2 xmax=90 ymin=3 ymax=80"), C("M1")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"DIEL 100 1 1 0 0 0 \"Air\"", "DIEL 25 9.8 1 0 0 0 \"Sub\""};
    lines.insert(lines.end(), c.record.begin(), c.record.end());
    auto matl = StackupFromLines(lines);
    EXPECT_EQ(Row(Page(*matl), kMetals, 1), c.cells) << c.record[0];
  }
}

TEST(HTMLViaRow, ModelTextByType) {
  struct Case {
    const char* record;
    const char* model;
  };
  const Case cases[] = {
      {"VIA V 0 0 0 0 0 1 \"W\" 0 GND \"Normal\" 1000 2.5 0.5 2 \"Default\"",
       "\"Normal\",  wt=2.5\xC2\xB5m, CR=0.5"},
      {"VIA V 0 0 0 0 0 1 \"W\" 0 GND \"ThickMetalModel\" 1000 2 0 2 \"Default\"",
       "\"Thick metal model\",  wall thickness=2\xC2\xB5m"},
      {"VMATERIAL \"W\" 0 0 0 1 \"Volume\" 1000 3 100 \"Wall\" ", "Hollow tube with wt=3\xC2\xB5m"},
      {"VMATERIAL \"W\" 0 0 0 1 \"Volume\" 1000 3 100 \"Solid\" ", "\"Via Volume\" Solid"},
      {"VMATERIAL \"W\" 0 0 0 1 \"Surface\" 1000 3 100 \"Solid\" ", "\"Via Surface\""},
      {"VMATERIAL \"W\" 0 0 0 1 \"Array\" 1000 3 40 \"Solid\" ", "\"Via Array\", fill factor=40%"},
      {"VMATERIAL \"W\" 0 0 0 1 \"Rdc/Rrf\" 1000 3 40 \"Solid\" ", "(other)"},
  };
  for (const Case& c : cases) {
    auto matl = StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"", c.record});
    const auto cells = Row(Page(*matl), kVias, 1);
    ASSERT_EQ(cells.size(), 6u) << c.record;
    EXPECT_EQ(cells[4], C(c.model)) << c.record;
  }
}

TEST(HTMLMappingColumns, PresentOnlyWhenSomeObjectIsMapped) {
  auto matl = StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"",
                                "METAL M1 0 0 0 0 0 1 \"A\" 0 \"Normal\" 1 1 0 2 \"Default\"",
                                "METAL M2 0 0 0 0 0 1 \"B\" 0 \"Normal\" 1 1 0 2 \"Default\"",
                                "METAL M3 0 0 0 0 0 1 \"C\" 0 \"Normal\" 1 1 0 2 \"Default\""});
  EXPECT_EQ(Row(Page(*matl), kMetals, 0).size(), 8u);
  EXPECT_EQ(Row(Page(*matl), kVias, 0).size(), 6u);
  matl->MetalList[0]->GDSLayer = "17";
  matl->MetalList[1]->GDSLayer = "17;5";
  matl->MetalList[2]->DXFLayer = "METAL3;x";
  const auto page = Page(*matl);
  const auto header = Row(page, kMetals, 0);
  ASSERT_EQ(header.size(), 11u);
  EXPECT_EQ(header[10], "<th bgcolor=\"#E5E5E5\"> DXF layer name</th>");
  EXPECT_EQ(Row(page, kVias, 0).size(), 9u);
  auto tail = [&](int row) {
    const auto cells = Row(page, kMetals, row);
    return std::vector<std::string>(cells.end() - 3, cells.end());
  };
  EXPECT_EQ(tail(1), (std::vector<std::string>{C("17"), C("0"), C(" ")}));
  EXPECT_EQ(tail(2), (std::vector<std::string>{C("17"), C("5"), C(" ")}));
  EXPECT_EQ(tail(3), (std::vector<std::string>{C(" "), C(" "), C("METAL3")}));
}

TEST(HTMLLevelPicture, EmptyStackupAndUnlistedMetals) {
  Tmatl empty;
  const auto page = Page(empty);
  // Head, picture header only, three tables of their header rows only, end.
  ASSERT_EQ(page.size(), 5u + 7u + 9u + 13u + 11u + 1u);
  EXPECT_EQ(page[11], "</table>");
  EXPECT_EQ(page.back(), "</body>");

  // A metal on "GND" is in the metal table, not in the picture.
  auto matl =
      StackupFromLines({"DIEL 100 1 1 0 0 0 \"Air\"", "DIEL 25 9.8 1 0 0 0 \"Sub\"",
                        "METAL M1 0 0 0 0 0 1 \"Bottom\" GND \"Normal\" 1 1 0 2 \"Default\""});
  const auto withMetal = Page(*matl);
  EXPECT_EQ(std::count(withMetal.begin(), withMetal.end(), " Bottom -- "), 0);
  EXPECT_EQ(Row(withMetal, kMetals, 1)[0], C("GND"));
}

// Names come from foreign files and the page opens in a browser: markup
// characters are written as character references, so they show as stored.
TEST(HTMLEscaping, NamesAndPathShowAsStored) {
  Tmatl matl;
  auto d = TDielectric::CreateFromScratch();
  d->name = "<script>alert(1)</script>";
  d->thickness = 10;
  matl.DielectricList.push_back(std::move(d));
  matl.DielectricList.push_back(TDielectric::CreateFromScratch());
  auto m = TMetal::CreateFromScratch();
  m->MetalName = "A&B \"x\"";
  m->SonLevel = "0";
  m->LayerName = "<M1>";
  m->GDSLayer = "1<2;3>4";
  m->DXFLayer = "\"D&X\"";
  m->filltype = "F<";
  m->crossSection = "Thin";
  m->useEdgeMesh = "E>";
  matl.MetalList.push_back(std::move(m));
  auto v = TVia::CreateFromScratch();
  v->MetalName = "<v>";
  v->SonLevel = "0";
  v->SonToLevel = "a<b";
  v->voltype = "S&";
  matl.ViaList.push_back(std::move(v));
  matl.SetDependencies();

  const auto page = Page(matl, "C:\\a&b\\<x>.html");
  EXPECT_EQ(page[1],
            "<title>Plystack Technology File Editor - C:\\a&amp;b\\&lt;x&gt;.html</title>");
  EXPECT_EQ(page[4], "<br><br><h3>Stackup Summary C:\\a&amp;b\\&lt;x&gt;.html</h3><br>");
  EXPECT_NE(std::find(page.begin(), page.end(), " A&amp;B &quot;x&quot; -- "), page.end());
  EXPECT_EQ(Row(page, "<br><br><h3>Stackup Summary C:\\a&amp;b\\&lt;x&gt;.html</h3><br>", 0).size(),
            3u);  // the picture's header row is unchanged
  const std::string table =
      "<table border=\"1\" bgcolor=\"#000000\" cellspacing=\"0\" cellpadding=\"4\">";
  EXPECT_EQ(Row(page, table, 1)[1], C("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_EQ(
      Row(page, kMetals, 1),
      (std::vector<std::string>{C("0"), C("A&amp;B &quot;x&quot;"), C("0"), C("INF"), C("Lossless"),
                                C("\"ThickMetalModel\", NS=2"), C("F&lt; E&gt;"), C("&lt;M1&gt;"),
                                C("1&lt;2"), C("3&gt;4"), C("&quot;D&amp;X&quot;")}));
  EXPECT_EQ(Row(page, kVias, 1),
            (std::vector<std::string>{C("0"), C("a&lt;b"), C("&lt;v&gt;"), C("INF"),
                                      C("\"Via Volume\" S&amp;"), C("-"), C(" "), C(" "), C(" ")}));
  // No raw markup from the stack-up survives anywhere on the page.
  for (const auto& line : page) {
    EXPECT_EQ(line.find("<script"), std::string::npos) << line;
    EXPECT_EQ(line.find("<x>"), std::string::npos) << line;
  }
}

}  // namespace
