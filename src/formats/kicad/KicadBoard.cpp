#include "formats/kicad/KicadBoard.h"

#include <cmath>
#include <map>

#include "formats/common/InputText.h"
#include "formats/kicad/SExpr.h"
#include "model/Str_util.h"

namespace {

using Severity = TDiagnosticSeverity;

struct TSheet {  // one dielectric layer or sub-layer
  std::string name;
  double thickness = 0;  // um
  double erel = 1, tane = 0;
  bool hasErel = false;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

class TBoardReader {
 public:
  TBoardReader(const TSExpr& board, TFormatReadResult& r) : board_(board), r_(r) {}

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
    Tmatl& matl = *r_.matl;
    AddDielectric({"Air", kKicadAirThickness, 1, 0, true}, 0);
    int coppers = 0;
    double copperThickness = 0;
    for (const auto& layer : stackup->items) {
      if (layer.Head() != "layer") continue;
      const std::string name = layer.TextAt(1);
      const TSExpr* typeItem = layer.Find("type");
      const std::string type = typeItem ? typeItem->TextAt(1) : std::string();
      const std::string kind = Lower(type);
      if (kind == "copper") {
        auto m = TMetal::CreateFromScratch();
        m->MetalName = "Copper";
        m->SonMetalType = "ThickMetalModel";
        m->sigma = kKicadCopperSigma;
        m->thickness = Thickness(layer, name);
        const auto user = userNames_.find(name);
        m->LayerName = user != userNames_.end() ? user->second : name;
        // The copper lies on the bottom of the dielectric above it.
        m->SonLevel = IntToStr(matl.DielectricCount() - 1);
        copperThickness += m->thickness;
        matl.MetalList.push_back(std::move(m));
        ++coppers;
      } else if (kind.find("silk") != std::string::npos ||
                 kind.find("paste") != std::string::npos) {
        continue;  // printed or pasted on the surface: no layer of its own
      } else if (kind.find("mask") != std::string::npos) {
        TSheet s = Sheet(layer, name);
        if (s.thickness > 0)
          AddDielectric(s, layer.line);
        else
          r_.Add(Severity::Note, layer.line,
                 "Solder mask \"" + name + "\" has no thickness and is left out");
      } else {
        ReadDielectric(layer, name);
      }
    }
    AddDielectric({"Air", kKicadAirThickness, 1, 0, true}, 0);
    if (coppers == 0) r_.Add(Severity::Warning, stackup->line, "The stack-up has no copper layer");
    if (copperLayersInTable_ > 0 && copperLayersInTable_ != coppers)
      r_.Add(Severity::Warning, stackup->line,
             "The layer table lists " + std::to_string(copperLayersInTable_) +
                 " copper layers, the stack-up " + std::to_string(coppers));
    if (copperThickness > 0)
      r_.Add(Severity::Note, 0,
             "Copper layers lie on the interfaces and take no height of their own: the board "
             "is " +
                 FormatGeneral(copperThickness) +
                 " um thinner here than the sum of its layers in KiCad");
  }

 private:
  // User names of the copper layers from (layers (0 "F.Cu" signal "Top Layer") ...).
  void ReadLayerTable() {
    const TSExpr* layers = board_.Find("layers");
    if (!layers) return;
    for (const auto& entry : layers->items) {
      if (!entry.IsList() || entry.items.size() < 3) continue;
      const std::string name = entry.TextAt(1);
      if (name.size() < 3 || name.compare(name.size() - 3, 3, ".Cu") != 0) continue;
      ++copperLayersInTable_;
      const std::string user = entry.TextAt(3);
      if (!user.empty()) userNames_[name] = user;
    }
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

  double Thickness(const TSExpr& layer, const std::string& owner) {
    const TSExpr* t = layer.Find("thickness");
    return t ? Millimetres(*t, owner) : 0;
  }

  TSheet Sheet(const TSExpr& layer, const std::string& name) {
    TSheet s;
    s.name = name;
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
    } else if (head == "material") {
      const std::string material = item.TextAt(1);
      if (!material.empty()) s.name = material;
    }
  }

  // A core or prepreg: its own values, then one sheet per (addsublayer),
  // each starting from the values of the sheet before it.
  void ReadDielectric(const TSExpr& layer, const std::string& name) {
    std::vector<TSheet> sheets(1);
    sheets.back().name = name;
    std::vector<int> lines = {layer.line};
    for (size_t i = 2; i < layer.items.size(); ++i) {
      const TSExpr& item = layer.items[i];
      const bool starts = (item.kind == TSExpr::Kind::Atom && item.text == "addsublayer") ||
                          item.Head() == "addsublayer";
      if (starts) {
        TSheet next = sheets.back();
        next.thickness = 0;
        sheets.push_back(next);
        lines.push_back(item.line);
        continue;
      }
      Apply(item, sheets.back(), name);
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
      if (!sheets[i].hasErel)
        r_.Add(Severity::Warning, lines[i],
               "Dielectric \"" + name + "\" gives no epsilon_r; 1 is used");
      AddDielectric(sheets[i], lines[i]);
    }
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
  TFormatReadResult& r_;
  std::map<std::string, std::string> userNames_;
  int copperLayersInTable_ = 0;
};

}  // namespace

TFormatReadResult ReadKicadBoard(std::string_view text) {
  TFormatReadResult r;
  r.labelled = true;
  try {
    // Only the layer table and the setup are kept; footprints, tracks and
    // zones are checked for their syntax and dropped as they are read.
    const TSExprParse parsed = ParseSExpr(text, {"layers", "setup"});
    if (!parsed.ok) {
      r.Fail(parsed.errorLine, "The board file cannot be read: " + parsed.error);
      return r;
    }
    const TSExpr* board = nullptr;
    for (const auto& root : parsed.roots)
      if (root.Head() == "kicad_pcb") {
        board = &root;
        break;
      }
    if (!board) {
      r.Fail(0, "The file is not a KiCad board: it holds no (kicad_pcb ...) list");
      return r;
    }
    TBoardReader(*board, r).Run();
  } catch (const std::exception& e) {  // memory exhaustion and the like
    r.Fail(0, e.what());
  }
  return r;
}

TFormatReadResult ReadKicadBoardFile(const std::string& path, const TReadOptions& options) {
  return ReadTextInput(path, options, ReadKicadBoard);
}
