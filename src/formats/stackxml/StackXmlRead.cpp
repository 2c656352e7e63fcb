#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>

#include "formats/common/InputText.h"
#include "formats/stackxml/StackXml.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

using Severity = TDiagnosticSeverity;

struct TMaterialValues {
  std::string type;  // "Conductor", "Dielectric", "Semiconductor" as written
  double erel = 1, tane = 0, sigma = 0;
};

struct TShape {  // one conductor or via layer
  bool isVia = false;
  // A conductor layer of a dielectric material (a capacitor's insulator): a
  // dielectric layer between its heights.
  bool isSheet = false;
  const TMaterialValues* sheetValues = nullptr;
  std::string name, material, gds;
  double zmin = 0, zmax = 0;  // micrometres above the bottom of the dielectric stack
  int line = 0;
};

struct TSlab {  // one dielectric while the stack is built, from the bottom up
  std::string name, material;
  double thickness = 0;
  int line = 0;
};

// Line numbers of byte offsets into the parsed text.
class TLineIndex {
 public:
  explicit TLineIndex(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') breaks_.push_back(static_cast<ptrdiff_t>(i));
  }
  int Line(ptrdiff_t offset) const {
    if (offset < 0) return 0;
    return 1 + static_cast<int>(std::lower_bound(breaks_.begin(), breaks_.end(), offset) -
                                breaks_.begin());
  }
  int Line(const pugi::xml_node& n) const { return Line(n.offset_debug()); }

 private:
  std::vector<ptrdiff_t> breaks_;
};

// An attribute's text with line breaks read as blanks and the ends trimmed:
// names end up in line-oriented files, where a break would split a record.
std::string Attr(const pugi::xml_node& n, const char* name) {
  std::string text = n.attribute(name).value();
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// True when text is written as a decimal number but is beyond what a double
// holds ("1e400").
bool TooLargeNumber(const std::string& text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
          c == ' '))
      return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isinf(v);
}

// A number attribute: def when missing; a text that is not a finite number
// gives def and a warning. "INF", which the material files read as a
// perfect conductor, is no length or permittivity here.
double Number(const pugi::xml_node& n, const char* name, double def, TFormatReadResult& r,
              int line) {
  const std::string text = Attr(n, name);
  if (text.empty()) return def;
  const std::string what = std::string(n.name()) + " " + name + " \"" + text + "\"";
  if (TooLargeNumber(text)) {
    r.Add(Severity::Warning, line, what + " is too large; " + FormatGeneral(def) + " is used");
    return def;
  }
  if (Lower(text) != "inf") {
    try {
      const double v = StrToFloatStrict(text);
      if (std::isfinite(v)) return v;
    } catch (const ECannotConvert&) {
    }
  }
  r.Add(Severity::Warning, line, what + " is not a number; " + FormatGeneral(def) + " is used");
  return def;
}

// A difference of two heights to 12 significant digits: the heights carry
// the offset of their origin, and the last digits of the difference are the
// rounding noise of that sum, which would otherwise show in every thickness.
double Difference(double upper, double lower) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", upper - lower);
  return std::strtod(text, nullptr);
}

double StoredSigma(double sigma) { return sigma >= kInfiniteSigmaLimit ? kInfiniteSigma : sigma; }

// Micrometres per length unit; 0 for an unknown unit.
double UnitFactor(const std::string& unit) {
  static const std::map<std::string, double> factors = {
      {"um", 1}, {"nm", 0.001}, {"mm", 1000}, {"cm", 10000}, {"m", 1e6}, {"mil", 25.4}};
  const auto it = factors.find(unit);
  return it == factors.end() ? 0 : it->second;
}

// The k-th part name of a split dielectric, unused by any other layer.
std::string PartName(const std::string& base, int k, std::set<std::string>& used) {
  std::string name = base + "_" + std::to_string(k);
  while (used.count(name)) name += "_" + std::to_string(k);
  used.insert(name);
  return name;
}

class TReader {
 public:
  TReader(std::string_view text, TFormatReadResult& r) : text_(text), lines_(text), r_(r) {}

  void Run() {
    pugi::xml_document doc;
    // The default options leave a document type declaration unparsed and
    // never expand an entity other than the predefined and numeric ones;
    // nothing outside the text is ever loaded.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
      r_.Fail(0, "The file cannot be read: not enough memory");
      return;
    }
    if (!parsed) {
      r_.Fail(lines_.Line(parsed.offset),
              std::string("The file is not well-formed XML: ") + parsed.description());
      return;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root || std::string(root.name()) != "Stackup") {
      r_.Fail(root ? lines_.Line(root) : 0, std::string("The root element is <") +
                                                (root ? root.name() : "") + ">, not <Stackup>");
      return;
    }
    const std::string version = Attr(root, "schemaVersion");
    if (!version.empty() && version.rfind("2", 0) != 0)
      r_.Add(Severity::Warning, lines_.Line(root),
             "Schema version " + version + " is not known; the file is read as version 2.0");

    ReadMaterials(root.child("Materials"));
    // Names the format reserves: air is a dielectric of permittivity 1 and
    // PEC a perfect conductor unless the file defines them otherwise.
    materials_.emplace("AIR", TMaterialValues{"Dielectric", 1, 0, 0});
    materials_.emplace("PEC", TMaterialValues{"Conductor", 1, 0, kInfiniteSigma});
    const pugi::xml_node elayers = root.child("ELayers");
    if (!elayers) {
      r_.Fail(lines_.Line(root), "The file has no <ELayers> element");
      return;
    }
    const std::string unit = Attr(elayers, "LengthUnit");
    unit_ = unit.empty() ? 1 : UnitFactor(unit);
    if (unit_ == 0) {
      r_.Add(Severity::Warning, lines_.Line(elayers),
             "Length unit \"" + unit + "\" is not known; lengths are read as micrometres");
      unit_ = 1;
    }
    elayers_ = elayers;
    ReadDielectrics(elayers.child("Dielectrics"));
    if (slabs_.empty()) {
      r_.Fail(lines_.Line(elayers), "The file has no dielectric layers");
      return;
    }
    ReadLayers(elayers.child("Layers"));
    Build();
  }

 private:
  void ReadMaterials(const pugi::xml_node& list) {
    int coloured = 0;
    for (pugi::xml_node m = list.child("Material"); m; m = m.next_sibling("Material")) {
      const int line = lines_.Line(m);
      const std::string name = Attr(m, "Name");
      if (name.empty()) {
        r_.Add(Severity::Warning, line, "A material without a name is skipped");
        continue;
      }
      TMaterialValues v;
      v.type = Attr(m, "Type");
      v.erel = Number(m, "Permittivity", 1, r_, line);
      v.tane = Number(m, "DielectricLossTangent", 0, r_, line);
      v.sigma = StoredSigma(Number(m, "Conductivity", 0, r_, line));
      if (!Attr(m, "Color").empty()) ++coloured;
      if (!materials_.emplace(name, v).second)
        r_.Add(Severity::Warning, line,
               "Material \"" + name + "\" is defined again; the first definition is used");
    }
    if (coloured > 0)
      r_.Add(Severity::Note, 0,
             "The colours of " + std::to_string(coloured) +
                 " materials are not kept: the stack-up has no place for them");
  }

  const TMaterialValues* Material(const std::string& name, const std::string& what, int line) {
    const auto it = materials_.find(name);
    if (it != materials_.end()) return &it->second;
    r_.Add(Severity::Warning, line, what + " uses the undefined material \"" + name + "\"");
    return nullptr;
  }

  void ReadDielectrics(const pugi::xml_node& list) {
    std::vector<TSlab> topDown;
    for (pugi::xml_node d = list.child("Dielectric"); d; d = d.next_sibling("Dielectric")) {
      TSlab s;
      s.line = lines_.Line(d);
      s.name = Attr(d, "Name");
      s.material = Attr(d, "Material");
      if (s.name.empty()) s.name = s.material;
      // Dielectrics are stacked by their thicknesses in file order; a place
      // given otherwise is not followed, and that is said.
      const bool placed =
          !Attr(d, "Reference").empty() || !Attr(d, "Zmin").empty() || !Attr(d, "Zmax").empty();
      if (placed)
        r_.Add(Severity::Warning, s.line,
               "Dielectric \"" + s.name +
                   "\" is placed by Zmin, Zmax or Reference, which this reader does not "
                   "follow; it is stacked in file order by its Thickness");
      if (Attr(d, "Thickness").empty())
        r_.Add(Severity::Warning, s.line,
               "Dielectric \"" + s.name + "\" gives no Thickness; 0 is used");
      s.thickness = Number(d, "Thickness", 0, r_, s.line) * unit_;
      if (!std::isfinite(s.thickness)) {
        r_.Add(Severity::Warning, s.line,
               "Dielectric \"" + s.name + "\" has a thickness of \"" + Attr(d, "Thickness") +
                   "\" " + Attr(elayers_, "LengthUnit") + ", which is too large; 0 is used");
        s.thickness = 0;
      } else if (s.thickness < 0) {
        r_.Add(Severity::Warning, s.line,
               "Dielectric \"" + s.name + "\" has a negative thickness; 0 is used");
        s.thickness = 0;
      }
      topDown.push_back(std::move(s));
    }
    slabs_.assign(topDown.rbegin(), topDown.rend());
  }

  void ReadLayers(const pugi::xml_node& list) {
    const pugi::xml_node substrate = list.child("Substrate");
    const double offset = Number(substrate, "Offset", 0, r_, lines_.Line(substrate)) * unit_;
    for (pugi::xml_node l = list.child("Layer"); l; l = l.next_sibling("Layer")) {
      const int line = lines_.Line(l);
      const std::string name = Attr(l, "Name");
      const std::string type = Lower(Attr(l, "Type"));
      if (type == "dielectric") {
        r_.Add(Severity::Warning, line,
               "Dielectric region \"" + name + "\" of " + Attr(l, "Material") + " from Zmin " +
                   Attr(l, "Zmin") + " to Zmax " + Attr(l, "Zmax") +
                   " is left out: the stack-up holds only whole dielectric layers");
        continue;
      }
      const double zmin = Number(l, "Zmin", 0, r_, line) * unit_ + offset;
      const double zmax = Number(l, "Zmax", 0, r_, line) * unit_ + offset;
      if (type != "conductor" && type != "via") {
        r_.Add(Severity::Warning, line,
               "Layer \"" + name + "\" of type \"" + Attr(l, "Type") + "\" is skipped");
        continue;
      }
      if (Attr(l, "Zmin").empty() || Attr(l, "Zmax").empty()) {
        r_.Add(Severity::Warning, line,
               "Layer \"" + name + "\" gives no " + (Attr(l, "Zmin").empty() ? "Zmin" : "Zmax") +
                   "; skipped");
        continue;
      }
      if (!Attr(l, "Reference").empty()) {
        r_.Add(Severity::Warning, line,
               "Layer \"" + name + "\" is placed relative to \"" + Attr(l, "Reference") +
                   "\", which this reader does not resolve; skipped");
        continue;
      }
      if (!std::isfinite(zmin) || !std::isfinite(zmax)) {
        r_.Add(Severity::Warning, line,
               "Layer \"" + name + "\" lies too high or too low (Zmin \"" + Attr(l, "Zmin") +
                   "\", Zmax \"" + Attr(l, "Zmax") + "\"); skipped");
        continue;
      }
      TShape s;
      s.isVia = type == "via";
      s.name = name;
      s.material = Attr(l, "Material");
      s.gds = Attr(l, "Layer");
      s.zmin = std::min(zmin, zmax);
      s.zmax = std::max(zmin, zmax);
      s.line = line;
      if (zmin > zmax)
        r_.Add(Severity::Warning, line,
               "Layer \"" + name + "\" has Zmin above Zmax; the two are exchanged");
      const auto found = materials_.find(s.material);
      if (found != materials_.end() && Lower(found->second.type) == "dielectric") {
        const TMaterialValues& v = found->second;
        const std::string what = std::string(s.isVia ? "Via" : "Conductor") + " layer \"" + name +
                                 "\" is of the dielectric material \"" + s.material + "\" (" +
                                 "permittivity " + FormatGeneral(v.erel) + ")";
        if (s.isVia || !(s.zmax - s.zmin > 0)) {
          // Holes filled with a dielectric (or etched away) are no whole layer.
          r_.Add(Severity::Warning, line,
                 what + "; it is left out: the stack-up holds " +
                     (s.isVia ? "no dielectric of the shape of holes" : "no sheet of no height"));
          continue;
        }
        r_.Add(Severity::Warning, line,
               what + "; it is read as a dielectric layer from " + FormatGeneral(s.zmin) + " to " +
                   FormatGeneral(s.zmax) +
                   " um over the whole stack-up, which holds only whole layers");
        s.isSheet = true;
        s.sheetValues = &v;
      }
      shapes_.push_back(std::move(s));
    }
  }

  // Adds air under or over the stack where conductors or vias reach beyond
  // it, so that every one of them lies on an interface of the stack-up.
  void Extend(double& total) {
    double low = 0, high = total;
    bool above = false;
    for (const auto& s : shapes_) {
      low = std::min(low, s.zmin);
      if (s.isVia || s.isSheet ? s.zmax > total + tol_ : s.zmin > total - tol_) {
        above = true;
        high = std::max(high, s.zmax);
      }
    }
    if (low < -tol_) {
      const double t = -low;
      for (auto& s : shapes_) s.zmin += t, s.zmax += t;
      slabs_.insert(slabs_.begin(), TSlab{"AddedAirBelow", "", t, 0});
      total += t;
      high += t;
      r_.Add(Severity::Note, 0,
             "Conductors or vias reach " + FormatGeneral(t) +
                 " um below the dielectric stack; a layer of air that thick was added under it");
    }
    if (above) {
      double t = high - total;
      if (t <= tol_) t = 1;
      slabs_.push_back(TSlab{"AddedAirAbove", "", t, 0});
      total += t;
      r_.Add(Severity::Note, 0,
             "Conductors or vias lie at or above the top of the dielectric stack; a layer of "
             "air " +
                 FormatGeneral(t) + " um thick was added over it");
    }
  }

  void Build() {
    double total = 0;
    for (const auto& s : slabs_) total += s.thickness;
    tol_ = 1e-9 * std::max(1.0, total);
    for (const auto& s : shapes_)
      tol_ = std::max(tol_, 1e-9 * std::max(std::abs(s.zmin), std::abs(s.zmax)));
    Extend(total);

    // The heights where an interface must lie.
    std::vector<double> cuts;
    for (const auto& s : shapes_) {
      cuts.push_back(s.zmin);
      if (s.isVia || s.isSheet) cuts.push_back(s.zmax);
    }
    std::sort(cuts.begin(), cuts.end());

    std::set<std::string> used;
    for (const auto& s : slabs_) used.insert(s.name);
    std::vector<const TShape*> sheets;
    for (const auto& s : shapes_)
      if (s.isSheet) sheets.push_back(&s);

    // Dielectrics, top down, with the height of each one's bottom.
    Tmatl& matl = *r_.matl;
    std::vector<double> bottoms;
    double top = total;
    for (auto it = slabs_.rbegin(); it != slabs_.rend(); ++it) {
      const double lo = top - it->thickness;
      std::vector<double> inside;  // cut heights strictly inside, top down
      const auto first = std::upper_bound(cuts.begin(), cuts.end(), lo + tol_);
      auto c = std::lower_bound(first, cuts.end(), top - tol_);
      while (c != first) {
        --c;
        if (inside.empty() || inside.back() - *c > tol_) inside.push_back(*c);
      }
      const TMaterialValues* values = nullptr;
      if (!it->material.empty())
        values = Material(it->material, "Dielectric \"" + it->name + "\"", it->line);
      else if (it->line > 0)
        r_.Add(Severity::Warning, it->line, "Dielectric \"" + it->name + "\" has no material");
      double upper = top;
      for (size_t k = 0; k <= inside.size(); ++k) {
        const double lower = k < inside.size() ? inside[k] : lo;
        auto d = TDielectric::CreateFromScratch();
        d->name = inside.empty() ? it->name : PartName(it->name, static_cast<int>(k + 1), used);
        d->thickness = inside.empty() ? it->thickness : Difference(upper, lower);
        const TMaterialValues* partValues = values;
        // A dielectric sheet over this part replaces its material (the last
        // one of the file where sheets overlap).
        for (const TShape* sheet : sheets)
          if (sheet->zmin <= lower + tol_ && upper <= sheet->zmax + tol_) {
            partValues = sheet->sheetValues;
            d->name =
                used.insert(sheet->name).second ? sheet->name : PartName(sheet->name, 1, used);
          }
        if (partValues) {
          d->erel = partValues->erel;
          d->tane = partValues->tane;
          d->sigma = partValues->sigma;
        }
        matl.DielectricList.push_back(std::move(d));
        bottoms.push_back(lower);
        upper = lower;
      }
      if (!inside.empty())
        r_.Add(Severity::Note, it->line,
               "Dielectric \"" + it->name + "\" is split into " +
                   std::to_string(inside.size() + 1) +
                   " layers so that the conductors and vias inside it lie on interfaces");
      top = lo;
    }

    // The interface at a height: the number of the dielectric whose bottom it
    // is, -1 for the top face, -2 for none.
    auto levelAt = [&](double z) {
      if (std::abs(z - total) <= tol_) return -1;
      // bottoms fall from the top down: the first one not above z + tol.
      const auto it = std::lower_bound(bottoms.begin(), bottoms.end(), z + tol_,
                                       [](double b, double v) { return b > v; });
      if (it == bottoms.end() || std::abs(*it - z) > tol_) return -2;
      return static_cast<int>(it - bottoms.begin());
    };

    for (const auto& s : shapes_) {
      if (s.isSheet) continue;
      const std::string what = std::string(s.isVia ? "Via" : "Conductor") + " \"" + s.name + "\"";
      const TMaterialValues* values = Material(s.material, what, s.line);
      const int low = levelAt(s.zmin);
      if (!s.isVia) {
        auto m = TMetal::CreateFromScratch();
        m->MetalName = s.material;
        m->LayerName = s.name;
        m->GDSLayer = s.gds;
        m->SonMetalType = "ThickMetalModel";
        m->thickness = Difference(s.zmax, s.zmin);
        if (values) m->sigma = values->sigma;
        // The bottom interface keeps its number, so the metal is listed on
        // the bottom layer and gets its heights like every other metal.
        if (low >= 0) m->SonLevel = std::to_string(low);
        if (low < 0)
          r_.Add(Severity::Warning, s.line, what + " lies on no interface; it is kept unplaced");
        matl.MetalList.push_back(std::move(m));
        continue;
      }
      auto v = TVia::CreateFromScratch();
      v->MetalName = s.material;
      v->LayerName = s.name;
      v->GDSLayer = s.gds;
      if (values) v->sigma = values->sigma;
      const int high = levelAt(s.zmax);
      if (s.zmax - s.zmin <= tol_)
        r_.Add(Severity::Warning, s.line, what + " has no height; it is kept unplaced");
      else if (low == -2 || high == -2)
        r_.Add(Severity::Warning, s.line, what + " lies on no interface; it is kept unplaced");
      else {
        v->SonLevel = matl.LayerNumberToString(high);
        v->SonToLevel = matl.LayerNumberToString(low);
      }
      matl.ViaList.push_back(std::move(v));
    }
  }

  std::string_view text_;
  TLineIndex lines_;
  TFormatReadResult& r_;
  std::map<std::string, TMaterialValues> materials_;
  std::vector<TSlab> slabs_;  // bottom up
  std::vector<TShape> shapes_;
  double unit_ = 1;
  double tol_ = 1e-9;
  pugi::xml_node elayers_;
};

}  // namespace

TFormatReadResult ReadStackXml(std::string_view text) {
  TFormatReadResult r;
  r.labelled = true;
  try {
    TReader(text, r).Run();
  } catch (const std::bad_alloc&) {
    r.Fail(0, "The file cannot be read: not enough memory");
  } catch (const std::length_error&) {
    r.Fail(0, "The file cannot be read: not enough memory");
  } catch (const std::exception& e) {
    r.Fail(0, std::string("The file cannot be read: ") + e.what());
  }
  return r;
}

TFormatReadResult ReadStackXmlFile(const std::string& path, const TReadOptions& options) {
  return ReadTextInput(path, options, ReadStackXml);
}

namespace {

// XmlRootElementName; cut is set when the text ended before the name did
// (inside a comment, a declaration or the name), so that a longer text may
// give another answer.
std::string RootElementName(std::string_view text, bool& cut) {
  cut = false;
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  auto skipPast = [&](std::string_view end) {
    const auto p = text.find(end, i);
    i = p == std::string_view::npos ? text.size() : p + end.size();
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (text.substr(i, 2) == "<?") {
      skipPast("?>");
    } else if (text.substr(i, 4) == "<!--") {
      skipPast("-->");
    } else if (text.substr(i, 9) == "<!DOCTYPE") {
      // Up to the ">" outside the internal subset's brackets.
      int depth = 0;
      for (i += 9; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']') --depth;
        if (text[i] == '>' && depth <= 0) break;
      }
      ++i;
    } else if (c == '<') {
      size_t e = i + 1;
      while (e < text.size() && text[e] != ' ' && text[e] != '>' && text[e] != '/' &&
             text[e] != '\t' && text[e] != '\r' && text[e] != '\n')
        ++e;
      cut = e == text.size();
      return std::string(text.substr(i + 1, e - i - 1));
    } else {
      return {};
    }
  }
  cut = true;
  return {};
}

}  // namespace

std::string XmlRootElementName(std::string_view text) {
  bool cut = false;
  return RootElementName(text, cut);
}

bool IsStackXmlFile(const std::string& path) {
  // The root element is nearly always among the first bytes: only they are
  // read, so that choosing the reader does not read a large file whole
  // before the reader does. The whole file only when they do not tell.
  std::string bytes, error;
  bool whole = false;
  if (!ReadFileStart(path, std::size_t{1} << 16, bytes, whole, error)) return false;
  TextEncoding encoding;
  bool cut = false;
  const std::string name = RootElementName(DecodeText(bytes, encoding), cut);
  if (whole || !cut) return name == "Stackup";
  std::string text;
  if (!ReadTextFile(path, text, encoding, error)) return false;
  return XmlRootElementName(text) == "Stackup";
}
