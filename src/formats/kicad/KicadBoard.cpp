#include "formats/kicad/KicadBoard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "formats/common/InputText.h"
#include "formats/kicad/SExpr.h"
#include "model/Str_util.h"

namespace {

using Severity = TDiagnosticSeverity;

struct TSheet {  // one dielectric layer or sub-layer
  std::string name;
  double thickness = 0;  // um
  double erel = 1, tane = 0;
  bool hasErel = false, hasTane = false;
  int line = 0;  // where it starts in the file
};

// One entry of the stack-up section that takes part in the cross-section.
struct TEntry {
  enum class Kind { Copper, Mask, Dielectric };
  Kind kind = Kind::Dielectric;
  std::string name;            // the canonical layer name ("F.Cu", "dielectric 1")
  bool core = false;           // a dielectric of type core
  std::vector<TSheet> sheets;  // a mask's or a dielectric's sheets, top down
  double thickness = 0;        // a copper's thickness, um
  int line = 0;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsCopperName(const std::string& name) {
  return name.size() >= 3 && name.compare(name.size() - 3, 3, ".Cu") == 0;
}

class TBoardReader {
 public:
  TBoardReader(const TSExpr& board, const std::map<std::pair<std::string, std::string>, int>& vias,
               TFormatReadResult& r)
      : board_(board), vias_(vias), r_(r) {}

  void Run() {
    ReadLayerTable();
    const TSExpr* setup = board_.Find("setup");
    const TSExpr* stackup = setup ? setup->Find("stackup") : nullptr;
    if (!stackup) {
      r_.Fail(setup ? setup->line : board_.line,
              "The board has no stack-up: its setup holds no (stackup ...) section. Define the "
              "stack-up in KiCad's Board Setup and save the board again");
      return;
    }
    std::vector<TEntry> entries = ReadEntries(*stackup);
    int coppers = 0;
    for (const auto& e : entries) coppers += e.kind == TEntry::Kind::Copper;
    if (coppers == 0) r_.Add(Severity::Warning, stackup->line, "The stack-up has no copper layer");
    if (copperLayersInTable_ > 0 && copperLayersInTable_ != coppers)
      r_.Add(Severity::Warning, stackup->line,
             "The layer table lists " + std::to_string(copperLayersInTable_) +
                 " copper layers, the stack-up " + std::to_string(coppers));
    Build(entries, coppers);
    AddVias();
  }

 private:
  // User names of the copper layers from the layer table, whose entries are
  // (ordinal canonical-name type [user-name] [flags]). KiCad writes the user
  // name as a quoted string and flags such as hide as bare words, so only a
  // quoted string that is not a flag is a user name.
  void ReadLayerTable() {
    const TSExpr* layers = board_.Find("layers");
    if (!layers) return;
    for (const auto& entry : layers->items) {
      if (!entry.IsList() || entry.items.size() < 3) continue;
      const std::string name = entry.TextAt(1);
      if (!IsCopperName(name)) continue;
      ++copperLayersInTable_;
      if (entry.items.size() < 4 || entry.items[3].kind != TSExpr::Kind::String) continue;
      const std::string& user = entry.items[3].text;
      if (!user.empty() && user != "hide") userNames_[name] = user;
    }
  }

  std::vector<TEntry> ReadEntries(const TSExpr& stackup) {
    std::vector<TEntry> entries;
    for (const auto& layer : stackup.items) {
      if (layer.Head() != "layer") continue;
      const std::string name = layer.TextAt(1);
      const TSExpr* typeItem = layer.Find("type");
      const std::string kind = Lower(typeItem ? typeItem->TextAt(1) : std::string());
      TEntry e;
      e.name = name;
      e.line = layer.line;
      if (kind == "copper") {
        e.kind = TEntry::Kind::Copper;
        const TSExpr* t = layer.Find("thickness");
        e.thickness = t ? Millimetres(*t, name) : 0;
        if (e.thickness <= 0)
          r_.Add(
              Severity::Warning, layer.line,
              "Copper layer \"" + name + "\" has no thickness; it is read as a sheet of no height");
      } else if (kind.find("silk") != std::string::npos ||
                 kind.find("paste") != std::string::npos) {
        continue;  // printed or pasted on the surface: no layer of its own
      } else if (kind.find("mask") != std::string::npos) {
        e.kind = TEntry::Kind::Mask;
        TSheet s = Sheet(layer, name);
        if (s.thickness <= 0) {
          r_.Add(Severity::Note, layer.line,
                 "Solder mask \"" + name + "\" has no thickness and is left out");
          continue;
        }
        if (!s.hasErel) {
          // Solder masks are epoxy resins of a permittivity near 3.3; air
          // (1) would be further from any real mask.
          s.erel = kKicadMaskErel;
          r_.Add(Severity::Note, layer.line,
                 "Solder mask \"" + name + "\" gives no epsilon_r; " +
                     FormatGeneral(kKicadMaskErel) + ", the usual value of a solder mask, is used" +
                     (s.hasTane ? "" : ", and no loss_tangent: it is read as lossless"));
        } else if (!s.hasTane) {
          r_.Add(Severity::Note, layer.line,
                 "Solder mask \"" + name + "\" gives no loss_tangent; it is read as lossless");
        }
        e.sheets.push_back(s);
      } else {
        e.core = kind == "core";
        e.sheets = DielectricSheets(layer, name);
      }
      entries.push_back(std::move(e));
    }
    return entries;
  }

  // The sheet that fills the layer of a copper: the mask or the air outside
  // an outer copper, the prepreg that is pressed around the traces of an
  // inner one. Between two dielectrics of the same kind, a copper of the
  // upper half of the board takes the one above, of the lower half the one
  // below, as in a board built up from its middle.
  TSheet FillOf(const std::vector<TEntry>& entries, size_t i, int ordinal, int coppers) {
    const TEntry* above = nullptr;
    const TEntry* below = nullptr;
    for (size_t k = i; k-- > 0;)
      if (entries[k].kind != TEntry::Kind::Copper) {
        above = &entries[k];
        break;
      }
    for (size_t k = i + 1; k < entries.size(); ++k)
      if (entries[k].kind != TEntry::Kind::Copper) {
        below = &entries[k];
        break;
      }
    const TSheet air{"Air", 0, 1, 0, true, true, 0};
    auto outside = [](const TEntry* e) { return !e || e->kind == TEntry::Kind::Mask; };
    auto sheet = [&](const TEntry* e, bool last) {
      if (!e || e->sheets.empty()) return air;
      return last ? e->sheets.back() : e->sheets.front();
    };
    if (outside(above)) return sheet(above, true);
    if (outside(below)) return sheet(below, false);
    bool up = 2 * ordinal < coppers;
    if (above->core != below->core) up = below->core;
    return up ? sheet(above, true) : sheet(below, false);
  }

  // Each copper lies in a layer of its own thickness, filled with the
  // dielectric around its traces, so the board keeps its thickness and every
  // dielectric its height between the copper planes, as the fabricator's
  // stack-up gives them; the copper is a thick metal on the bottom of that
  // layer and fills it. This also keeps an outer copper out of the thin mask
  // over it: planar EM simulators see the mask as a coating of its own
  // thickness over the copper, with the mask material between the traces.
  void Build(const std::vector<TEntry>& entries, int coppers) {
    Tmatl& matl = *r_.matl;
    AddDielectric({"Air", kKicadAirThickness, 1, 0, true, true, 0}, 0);
    int ordinal = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const TEntry& e = entries[i];
      if (e.kind != TEntry::Kind::Copper) {
        for (const auto& sheet : e.sheets) AddDielectric(sheet, sheet.line);
        continue;
      }
      auto m = TMetal::CreateFromScratch();
      m->MetalName = "Copper";
      m->sigma = kKicadCopperSigma;
      m->thickness = e.thickness;
      const auto user = userNames_.find(e.name);
      m->LayerName = user != userNames_.end() ? user->second : e.name;
      if (e.thickness > 0) {
        TSheet fill = FillOf(entries, i, ordinal, coppers);
        fill.thickness = e.thickness;
        fill.line = 0;
        AddDielectric(fill, 0);
        m->SonMetalType = "ThickMetalModel";
      } else {
        m->SonMetalType = "Normal";
      }
      m->SonLevel = IntToStr(matl.DielectricCount() - 1);
      levels_[e.name] = matl.DielectricCount() - 1;
      order_[e.name] = ordinal++;
      copperNames_.push_back(e.name);
      matl.MetalList.push_back(std::move(m));
    }
    AddDielectric({"Air", kKicadAirThickness, 1, 0, true, true, 0}, 0);
    if (coppers > 0)
      r_.Add(Severity::Note, 0,
             "Each copper layer lies in a layer of its own thickness filled with the dielectric "
             "around its traces (the solder mask or air outside, the prepreg inside), so the "
             "board keeps the thickness of its KiCad stack-up");
  }

  // One via per distinct span of the board's vias, named by the copper
  // layers it joins.
  void AddVias() {
    Tmatl& matl = *r_.matl;
    std::map<std::pair<int, int>, int> spans;  // copper ordinals -> number of vias
    std::set<std::string> unknown;
    for (const auto& [names, count] : vias_) {
      auto a = order_.find(names.first);
      auto b = order_.find(names.second);
      if (a == order_.end() || b == order_.end()) {
        const std::string& missing = a == order_.end() ? names.first : names.second;
        if (unknown.insert(missing).second)
          r_.Add(Severity::Warning, 0,
                 "Vias reach the layer \"" + missing +
                     "\", which is no copper layer of the stack-up; they are left out");
        continue;
      }
      if (a->second == b->second) {
        r_.Add(Severity::Warning, 0,
               "Vias from \"" + names.first + "\" to itself join no two layers; they are left out");
        continue;
      }
      const auto key = std::minmax(a->second, b->second);
      spans[{key.first, key.second}] += count;
    }
    if (spans.empty()) return;
    const std::vector<std::string>& byOrdinal = copperNames_;
    std::string list;
    for (const auto& [span, count] : spans) {
      const std::string& upper = byOrdinal[static_cast<size_t>(span.first)];
      const std::string& lower = byOrdinal[static_cast<size_t>(span.second)];
      auto v = TVia::CreateFromScratch();
      v->MetalName = "Copper";
      v->LayerName = upper + "-" + lower;
      v->sigma = kKicadCopperSigma;
      v->SonLevel = matl.LayerNumberToString(levels_[upper]);
      v->SonToLevel = matl.LayerNumberToString(levels_[lower]);
      list += (list.empty() ? "" : ", ") + v->LayerName + " (" + std::to_string(count) + ")";
      matl.ViaList.push_back(std::move(v));
    }
    r_.Add(Severity::Note, 0,
           "The board's vias give one solid copper via per span they have: " + list);
  }

  // The first number of a (keyword number ...) item; def when missing, a
  // warning and def when it is not a finite number.
  double Value(const TSExpr& item, const std::string& owner, double def) {
    const std::string text = item.TextAt(1);
    try {
      const double v = StrToFloatStrict(text);
      if (std::isfinite(v) && !text.empty()) return v;
    } catch (const ECannotConvert&) {
    }
    r_.Add(Severity::Warning, item.line,
           "Layer \"" + owner + "\": " + item.Head() + " \"" + text + "\" is not a number; " +
               FormatGeneral(def) + " is used");
    return def;
  }

  // A thickness in millimetres as micrometres; "locked" after it is ignored.
  double Millimetres(const TSExpr& item, const std::string& owner) {
    const double v = Value(item, owner, 0) * 1000;
    if (v >= 0 && std::isfinite(v)) return v;
    r_.Add(Severity::Warning, item.line,
           "Layer \"" + owner + "\" has a negative or too large thickness; 0 is used");
    return 0;
  }

  TSheet Sheet(const TSExpr& layer, const std::string& name) {
    TSheet s;
    s.name = name;
    s.line = layer.line;
    for (const auto& item : layer.items) Apply(item, s, name);
    return s;
  }

  // Applies one property item of a layer to a sheet.
  void Apply(const TSExpr& item, TSheet& s, const std::string& owner) {
    const std::string& head = item.Head();
    if (head == "thickness") {
      s.thickness = Millimetres(item, owner);
    } else if (head == "epsilon_r") {
      s.erel = Value(item, owner, 1);
      s.hasErel = true;
    } else if (head == "loss_tangent") {
      s.tane = Value(item, owner, 0);
      s.hasTane = true;
    } else if (head == "material") {
      const std::string material = item.TextAt(1);
      if (!material.empty()) s.name = material;
    }
  }

  // A core or prepreg: its own values, then one sheet per (addsublayer),
  // each starting from the values of the sheet before it.
  std::vector<TSheet> DielectricSheets(const TSExpr& layer, const std::string& name) {
    std::vector<TSheet> sheets(1);
    sheets.back().name = name;
    sheets.back().line = layer.line;
    for (size_t i = 2; i < layer.items.size(); ++i) {
      const TSExpr& item = layer.items[i];
      const bool starts = (item.kind == TSExpr::Kind::Atom && item.text == "addsublayer") ||
                          item.Head() == "addsublayer";
      if (starts) {
        TSheet next = sheets.back();
        next.thickness = 0;
        next.line = item.line;
        sheets.push_back(next);
        continue;
      }
      Apply(item, sheets.back(), name);
    }
    for (const auto& sheet : sheets) {
      if (!sheet.hasErel)
        r_.Add(Severity::Warning, sheet.line,
               "Dielectric \"" + name + "\" gives no epsilon_r; 1 is used");
      if (!sheet.hasTane)
        r_.Add(Severity::Note, sheet.line,
               "Dielectric \"" + name + "\" gives no loss_tangent; it is read as lossless");
    }
    return sheets;
  }

  void AddDielectric(const TSheet& s, int line) {
    if (s.thickness <= 0 && line > 0)
      r_.Add(Severity::Warning, line, "Dielectric \"" + s.name + "\" has no thickness");
    auto d = TDielectric::CreateFromScratch();
    d->name = s.name;
    d->thickness = s.thickness;
    d->erel = s.erel;
    d->tane = s.tane;
    r_.matl->DielectricList.push_back(std::move(d));
  }

  const TSExpr& board_;
  const std::map<std::pair<std::string, std::string>, int>& vias_;
  TFormatReadResult& r_;
  std::map<std::string, std::string> userNames_;
  int copperLayersInTable_ = 0;
  std::map<std::string, int> levels_;     // copper name -> its level
  std::map<std::string, int> order_;      // copper name -> its place from the top
  std::vector<std::string> copperNames_;  // by place from the top
};

// The span of a (via ...) list: its (layers a b), or for a through via that
// gives none the outer coppers.
bool ViaSpan(const TSExpr& via, std::pair<std::string, std::string>& span) {
  const TSExpr* layers = via.Find("layers");
  if (layers && layers->items.size() >= 3) {
    span = {layers->TextAt(1), layers->TextAt(2)};
    return true;
  }
  std::string type = via.TextAt(1);
  if (const TSExpr* t = via.Find("type")) type = t->TextAt(1);
  if (type == "blind" || type == "micro" || type == "buried") return false;
  span = {"F.Cu", "B.Cu"};
  return true;
}

}  // namespace

TFormatReadResult ReadKicadBoard(std::string_view text) {
  TFormatReadResult r;
  r.labelled = true;
  try {
    // Only the layer table and the setup are kept, and the span of every via
    // counted; footprints, tracks and zones are checked for their syntax and
    // passed over without being built.
    std::map<std::pair<std::string, std::string>, int> vias;
    int spanless = 0, spanlessLine = 0;
    TSExprFilter filter;
    filter.root = "kicad_pcb";
    filter.keep = {"layers", "setup"};
    filter.visit = {"via"};
    filter.onVisit = [&](const TSExpr& via) {
      std::pair<std::string, std::string> span;
      if (ViaSpan(via, span))
        ++vias[span];
      else if (spanless++ == 0)
        spanlessLine = via.line;
    };
    const TSExprParse parsed = ParseSExpr(text, filter);
    if (!parsed.ok) {
      r.Fail(parsed.errorLine, "The board file cannot be read: " + parsed.error);
      return r;
    }
    const TSExpr* board = parsed.roots.empty() ? nullptr : &parsed.roots.front();
    if (!board) {
      r.Fail(0, "The file is not a KiCad board: it holds no (kicad_pcb ...) list");
      return r;
    }
    if (spanless > 0)
      r.Add(
          Severity::Warning, spanlessLine,
          std::to_string(spanless) + " blind or micro vias give no (layers ...) and are left out");
    TBoardReader(*board, vias, r).Run();
  } catch (const std::bad_alloc&) {
    r.Fail(0, "The board cannot be read: not enough memory");
  } catch (const std::length_error&) {
    r.Fail(0, "The board cannot be read: not enough memory");
  } catch (const std::exception& e) {
    r.Fail(0, std::string("The board cannot be read: ") + e.what());
  }
  return r;
}

TFormatReadResult ReadKicadBoardFile(const std::string& path, const TReadOptions& options) {
  return ReadTextInput(path, options, ReadKicadBoard);
}
