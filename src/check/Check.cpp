#include "check/Check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

std::string SeverityName(TSeverity severity) {
  switch (severity) {
    case TSeverity::Error:
      return "error";
    case TSeverity::Warning:
      return "warning";
    case TSeverity::Info:
      return "info";
  }
  return {};
}

namespace {

struct TTargetName {
  TCheckTarget target;
  const char* name;
};

constexpr TTargetName kTargets[] = {
    {TCheckTarget::Matl, "matl"}, {TCheckTarget::Son13, "son13"}, {TCheckTarget::Son12, "son12"},
    {TCheckTarget::Lay, "lay"},   {TCheckTarget::Lyr, "lyr"},     {TCheckTarget::Html, "html"},
    {TCheckTarget::Gym, "gym"},   {TCheckTarget::Tek, "tek"},     {TCheckTarget::Subst, "subst"},
};

}  // namespace

bool CheckTargetByName(const std::string& name, TCheckTarget& target) {
  for (const auto& t : kTargets)
    if (name == t.name) {
      target = t.target;
      return true;
    }
  return false;
}

std::string CheckTargetName(TCheckTarget target) {
  for (const auto& t : kTargets)
    if (t.target == target) return t.name;
  return {};
}

bool HasErrors(const std::vector<TFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const TFinding& f) { return f.severity == TSeverity::Error; });
}

std::vector<TFinding> TargetLosses(const Tmatl& matl, TCheckTarget target) {
  if (target == TCheckTarget::None) return {};
  const std::vector<TFinding> own = CheckStackup(matl, TCheckTarget::None);
  std::vector<TFinding> losses;
  for (TFinding& f : CheckStackup(matl, target)) {
    if (f.severity == TSeverity::Info || f.rule == "map-nothing-mapped") continue;
    const bool stackupFinding = std::any_of(own.begin(), own.end(), [&f](const TFinding& o) {
      return o.rule == f.rule && o.kind == f.kind && o.index == f.index && o.message == f.message;
    });
    if (!stackupFinding) losses.push_back(std::move(f));
  }
  return losses;
}

std::string FormatLossSummary(const std::vector<TFinding>& findings, std::size_t maxLines) {
  std::string text;
  std::size_t shown = 0, left = 0;
  for (const TFinding& f : findings) {
    if (f.severity == TSeverity::Info) continue;
    if (shown == maxLines) {
      ++left;
      continue;
    }
    if (!text.empty()) text += "\n";
    text += SeverityName(f.severity) + ": " + f.message;
    ++shown;
  }
  if (left > 0) text += "\nand " + IntToStr(static_cast<long long>(left)) + " more.";
  return text;
}

namespace {

std::string Num(double x) { return FormatGeneral(x); }

// A name as the messages show it: in double quotes, with line breaks and
// other control characters spelled out so a message stays on one line.
std::string Shown(const std::string& name) {
  std::string s = "\"";
  for (unsigned char c : name) {
    if (c == '\n')
      s += "\\n";
    else if (c == '\r')
      s += "\\r";
    else if (c == '\t')
      s += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789ABCDEF";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

// The items joined by ", ".
std::string CommaList(const std::vector<std::string>& items) {
  std::string list;
  for (size_t k = 0; k < items.size(); ++k) list += (k ? ", " : "") + items[k];
  return list;
}

// The losses of a dielectric that a format holding only its permittivity
// drops, as "loss tangent 0.02 is not written" (empty when it has none).
std::string UnwrittenLosses(const TDielectric& d) {
  std::vector<std::string> lost;
  if (d.tane != 0) lost.push_back("loss tangent " + Num(d.tane));
  if (d.tanm != 0) lost.push_back("magnetic loss tangent " + Num(d.tanm));
  if (d.mrel != 1) lost.push_back("permeability " + Num(d.mrel));
  if (lost.empty()) return {};
  return CommaList(lost) + (lost.size() > 1 ? " are" : " is") + " not written";
}

bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

bool HasBlank(const std::string& text) { return text.find_first_of(" \t") != std::string::npos; }

bool FitsCp1252(const std::string& text) {
  std::string out;
  return Utf8ToCp1252(text, out);
}

bool IsInteger(const std::string& text) {
  if (text.empty()) return false;
  try {
    StrToIntStrict(text);
    return true;
  } catch (const ECannotConvert&) {
    return false;
  }
}

bool Lossless(double sigma) { return sigma >= kInfiniteSigmaLimit; }

// GDSII mapping "17" and "17;0" name the same layer and data type.
std::string GdsKey(const std::string& mapping) {
  const auto semi = mapping.find(';');
  std::string layer = semi == std::string::npos ? mapping : mapping.substr(0, semi);
  std::string type = semi == std::string::npos ? "0" : mapping.substr(semi + 1);
  auto trim = [](std::string s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  };
  layer = trim(layer);
  type = trim(type);
  if (IsInteger(layer)) layer = IntToStr(StrToIntStrict(layer));
  if (IsInteger(type)) type = IntToStr(StrToIntStrict(type));
  return layer + ";" + type;
}

std::unique_ptr<Tmatl> CopyStackup(const Tmatl& source) {
  auto copy = std::make_unique<Tmatl>();
  for (const auto& d : source.DielectricList)
    copy->DielectricList.push_back(std::make_unique<TDielectric>(*d));
  for (const auto& m : source.MetalList) copy->MetalList.push_back(std::make_unique<TMetal>(*m));
  for (const auto& v : source.ViaList) copy->ViaList.push_back(std::make_unique<TVia>(*v));
  copy->FreeSpaceHeight = source.FreeSpaceHeight;
  copy->MinDisplayThick = source.MinDisplayThick;
  copy->MaxDisplayThick = source.MaxDisplayThick;
  copy->DisplayMode = source.DisplayMode;
  copy->SetDependencies();
  return copy;
}

enum class TLevelState { Empty, Valid, NotALevel, Outside };

// A level as the checks see it in this stack-up.
struct TCheckedLevel {
  TLevelState state = TLevelState::Empty;
  int number = -2;  // -1 TOP, 0..N-1, N for "GND"; a level that names none keeps -2
};

class TChecker {
 public:
  TChecker(const Tmatl& matl, TCheckTarget target)
      : m_(CopyStackup(matl)), target_(target), n_(m_->DielectricCount()) {}

  std::vector<TFinding> Run();

 private:
  // ------------------------------------------------------------ helpers
  void Add(TSeverity severity, TObjectKind kind, int index, const char* rule, std::string message) {
    TFinding f;
    f.severity = severity;
    f.kind = kind;
    f.index = index;
    f.name = NameOf(kind, index);
    f.rule = rule;
    f.message = std::move(message);
    findings_.push_back(std::move(f));
  }
  std::string NameOf(TObjectKind kind, int index) const {
    if (index < 0) return {};
    const auto i = static_cast<size_t>(index);
    switch (kind) {
      case TObjectKind::Dielectric:
        return m_->DielectricList[i]->name;
      case TObjectKind::Metal:
        return m_->MetalList[i]->MetalName;
      case TObjectKind::Via:
        return m_->ViaList[i]->MetalName;
      case TObjectKind::Stackup:
        break;
    }
    return {};
  }
  // metal "Alu" (row 3): rows count from 1 as in the editor's tables.
  std::string Obj(TObjectKind kind, int index) const {
    return ObjectKindName(kind) + " " + Shown(NameOf(kind, index)) + " (row " +
           IntToStr(index + 1) + ")";
  }
  std::string Obj(TObjectKind kind, int index, bool capital) const {
    std::string s = Obj(kind, index);
    if (capital && !s.empty()) s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  }

  TCheckedLevel Level(const TLevel& level) const {
    TCheckedLevel l;
    if (level.empty()) return l;
    const std::optional<int> k = m_->LevelNumber(level);
    if (!k) {
      l.state = TLevelState::NotALevel;
      return l;
    }
    l.number = *k;
    if (level.Kind() == TLevelKind::Ground)
      l.state = TLevelState::Valid;
    else if (*k < -1 || *k >= n_)
      l.state = TLevelState::Outside;
    else
      l.state = TLevelState::Valid;
    return l;
  }
  bool Usable(const TCheckedLevel& l) const { return l.state == TLevelState::Valid; }
  bool Broken(const TCheckedLevel& l) const {
    return l.state == TLevelState::NotALevel || l.state == TLevelState::Outside;
  }
  std::string LevelsText() const {
    if (n_ == 0) return "the stack-up has no dielectric layers, so it has no levels";
    if (n_ == 1) return "its levels are TOP and GND";
    if (n_ == 2) return "its levels are TOP, 0 and GND";
    return "its levels are TOP, 0 to " + IntToStr(n_ - 2) + " and GND";
  }
  // True when more than one metal or via has this layout layer name.
  bool SharesLayerName(const std::string& layer) const {
    int n = 0;
    for (const auto& m : m_->MetalList) n += m->LayerName == layer;
    for (const auto& v : m_->ViaList) n += v->LayerName == layer;
    return n > 1;
  }
  bool ViaPlaced(const TVia& v) const {
    return Usable(Level(v.SonLevel)) && Usable(Level(v.SonToLevel));
  }

  // ------------------------------------------------------------ the stack-up
  void CheckDielectrics();
  void CheckMetals();
  void CheckVias();
  void CheckNames();
  void CheckMappings();
  // ------------------------------------------------------------ targets
  void CheckMatl();
  void CheckSonnet(int version);
  void CheckLayerMap(bool gds);
  void CheckEmpire();
  void CheckAsitic();
  void CheckSubst();
  void CheckEncoding(const std::string& format);

  std::unique_ptr<Tmatl> m_;
  TCheckTarget target_;
  int n_;
  std::vector<TFinding> findings_;
};

std::vector<TFinding> TChecker::Run() {
  CheckDielectrics();
  CheckMetals();
  CheckVias();
  CheckNames();
  CheckMappings();
  switch (target_) {
    case TCheckTarget::None:
    case TCheckTarget::Html:  // the HTML summary shows every field and escapes every name
      break;
    case TCheckTarget::Matl:
      CheckMatl();
      break;
    case TCheckTarget::Son13:
      CheckSonnet(13);
      break;
    case TCheckTarget::Son12:
      CheckSonnet(12);
      break;
    case TCheckTarget::Lay:
      CheckLayerMap(true);
      break;
    case TCheckTarget::Lyr:
      CheckLayerMap(false);
      break;
    case TCheckTarget::Gym:
      CheckEmpire();
      break;
    case TCheckTarget::Tek:
      CheckAsitic();
      break;
    case TCheckTarget::Subst:
      CheckSubst();
      break;
  }
  std::stable_sort(findings_.begin(), findings_.end(), [](const TFinding& a, const TFinding& b) {
    if (a.severity != b.severity) return a.severity < b.severity;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.index < b.index;
  });
  return std::move(findings_);
}

// ---------------------------------------------------------------- dielectrics

void TChecker::CheckDielectrics() {
  if (n_ == 0)
    Add(TSeverity::Error, TObjectKind::Stackup, -1, "no-dielectrics",
        "The stack-up has no dielectric layers, so nothing can be placed in it; add its layers "
        "from top to bottom.");
  for (int i = 0; i < n_; ++i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    const auto D = TObjectKind::Dielectric;
    std::vector<std::string> bad;
    if (!(d.thickness > 0) || !std::isfinite(d.thickness))
      bad.push_back("thickness " + Num(d.thickness) + " µm (it needs a positive thickness)");
    if (!(d.erel > 0) || !std::isfinite(d.erel))
      bad.push_back("relative permittivity " + Num(d.erel) +
                    " (it needs a finite value, 1 or more for a real material)");
    if (!(d.mrel > 0) || !std::isfinite(d.mrel))
      bad.push_back("relative permeability " + Num(d.mrel) +
                    " (it needs a finite value, 1 for a non-magnetic material)");
    const std::pair<const char*, double> losses[] = {{"dielectric loss tangent", d.tane},
                                                     {"magnetic loss tangent", d.tanm},
                                                     {"conductivity", d.sigma}};
    for (const auto& [what, value] : losses)
      if (!(value >= 0) || !std::isfinite(value))
        bad.push_back(std::string(what) + " " + Num(value) + " (a loss cannot be negative)");
    if (!bad.empty()) {
      Add(TSeverity::Error, D, i, "dielectric-value",
          Obj(D, i, true) + " has " + CommaList(bad) + "; correct it in the layer's properties.");
    } else if (d.erel < 1) {
      Add(TSeverity::Warning, D, i, "dielectric-permittivity-below-one",
          Obj(D, i, true) + " has a relative permittivity of " + Num(d.erel) +
              ", below that of vacuum; check the value.");
    }
  }
}

// ---------------------------------------------------------------- metals

void TChecker::CheckMetals() {
  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    const TCheckedLevel level = Level(m.SonLevel);
    if (level.state == TLevelState::Empty) {
      if (!m.LayerName.empty() || !m.GDSLayer.empty() || !m.DXFLayer.empty())
        Add(TSeverity::Warning, M, i, "unplaced-mapped",
            Obj(M, i, true) + " is mapped from layout layer " + Shown(m.LayerName) +
                " but has no level, so layout shapes on that layer go nowhere; choose its level.");
      else
        Add(TSeverity::Info, M, i, "unplaced",
            Obj(M, i, true) + " has no level: it is a material definition only.");
    } else if (level.state == TLevelState::NotALevel) {
      Add(TSeverity::Error, M, i, "level-not-a-level",
          Obj(M, i, true) + " is on level " + Shown(m.SonLevel.Text()) +
              ", which is not a level name; " + LevelsText() + ". Choose one of them.");
    } else if (level.state == TLevelState::Outside) {
      Add(TSeverity::Error, M, i, "level-outside",
          Obj(M, i, true) + " is on level " + m.SonLevel.Text() + ", outside the stack-up of " +
              IntToStr(n_) + " dielectric layers; " + LevelsText() + ". Move it to one of them.");
    }

    std::vector<std::string> bad;
    if (!(m.thickness >= 0) || !std::isfinite(m.thickness))
      bad.push_back("thickness " + Num(m.thickness) + " µm");
    if (!(m.sigma >= 0)) bad.push_back("conductivity " + Num(m.sigma) + " S/m");
    if (!bad.empty()) {
      Add(TSeverity::Error, M, i, "metal-value",
          Obj(M, i, true) + " has " + bad[0] + (bad.size() > 1 ? " and " + bad[1] : "") +
              "; enter a value of 0 or more.");
      continue;
    }

    // A thick metal grows from its level into the layer above it (or below
    // it for the downward model) and must fit in that layer.
    const TMetalModel model = MetalModelOf(m.SonMetalType);
    const bool up = model == TMetalModel::Thick || model == TMetalModel::ThickUp;
    const bool down = model == TMetalModel::ThickDown;
    if ((up || down) && m.thickness == 0 && Usable(level))
      Add(TSeverity::Warning, M, i, "thick-metal-zero",
          Obj(M, i, true) +
              " uses the thick-metal model with a thickness of 0 µm; enter its "
              "thickness or use the Normal model.");
    if (!Usable(level) || !(up || down)) continue;
    int layer = -1;
    if (up && level.number >= 0) layer = std::min(level.number, n_ - 1);
    if (down) layer = level.number + 1;
    if (layer < 0 || layer >= n_) continue;
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(layer)];
    if (m.thickness > d.thickness && d.thickness > 0)
      Add(TSeverity::Error, M, i, "thick-metal-too-thick",
          Obj(M, i, true) + " is " + Num(m.thickness) + " µm thick but grows into " +
              Obj(TObjectKind::Dielectric, layer) + ", which is only " + Num(d.thickness) +
              " µm thick; make the metal thinner or the layer thicker.");
  }
}

// ---------------------------------------------------------------- vias

void TChecker::CheckVias() {
  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    const TCheckedLevel a = Level(v.SonLevel), b = Level(v.SonToLevel);
    const bool emptyA = a.state == TLevelState::Empty, emptyB = b.state == TLevelState::Empty;

    std::vector<std::string> bad;
    if (!(v.thickness >= 0) || !std::isfinite(v.thickness))
      bad.push_back("wall thickness " + Num(v.thickness) + " µm");
    if (!(v.sigma >= 0)) bad.push_back("conductivity " + Num(v.sigma) + " S/m");
    if (MetalModelOf(v.SonMetalType) == TMetalModel::Array &&
        (!(v.fillfactor > 0) || v.fillfactor > 100))
      bad.push_back("fill factor " + Num(v.fillfactor) +
                    " % (it needs more than 0 and at most 100)");
    if (!bad.empty()) {
      Add(TSeverity::Error, V, i, "via-value",
          Obj(V, i, true) + " has " + CommaList(bad) + "; correct it in the via's properties.");
    }

    if (emptyA && emptyB) {
      if (!v.LayerName.empty() || !v.GDSLayer.empty() || !v.DXFLayer.empty())
        Add(TSeverity::Warning, V, i, "unplaced-mapped",
            Obj(V, i, true) + " is mapped from layout layer " + Shown(v.LayerName) +
                " but has no levels, so layout shapes on that layer go nowhere; choose the two "
                "levels it joins.");
      else
        Add(TSeverity::Info, V, i, "unplaced",
            Obj(V, i, true) + " has no levels: it is a via material definition only.");
      continue;
    }
    if (emptyA || emptyB) {
      Add(TSeverity::Error, V, i, "via-one-level",
          Obj(V, i, true) + " has only one level (" + (emptyA ? v.SonToLevel : v.SonLevel).Text() +
              "); choose the level it reaches as well.");
      continue;
    }
    if (Broken(a) || Broken(b)) {
      std::string which;
      for (const auto* l : {&v.SonLevel, &v.SonToLevel})
        if (Broken(Level(*l))) which += (which.empty() ? "" : " and ") + Shown(l->Text());
      Add(TSeverity::Error, V, i, "via-level-outside",
          Obj(V, i, true) + " joins levels " + Shown(v.SonLevel.Text()) + " and " +
              Shown(v.SonToLevel.Text()) + ", but " + which +
              (which.find(" and ") != std::string::npos ? " are not levels" : " is not a level") +
              " of this stack-up; " + LevelsText() + ". Choose two of them.");
      continue;
    }
    if (a.number == b.number) {
      Add(TSeverity::Error, V, i, "via-same-level",
          Obj(V, i, true) + " goes from level " + v.SonLevel.Text() + " to level " +
              v.SonToLevel.Text() + ", the same level; a via must join two different levels.");
      continue;
    }
    const double length = m_->GetEffectiveViaLength(v);
    if (!(length > 0) || !std::isfinite(length)) {
      Add(TSeverity::Error, V, i, "via-no-length",
          Obj(V, i, true) + " from level " + v.SonLevel.Text() + " to " + v.SonToLevel.Text() +
              " has an effective length of " + Num(length) +
              " µm (the layers it crosses, less a thick metal on its lower level); check its "
              "levels and the thicknesses.");
      continue;
    }
    // A via joins metals: a numbered level it ends on should carry one.
    for (const auto* l : {&v.SonLevel, &v.SonToLevel}) {
      const TCheckedLevel lv = Level(*l);
      if (l->Kind() == TLevelKind::Ground || lv.number < 0 || lv.number >= n_ - 1) continue;
      if (m_->DielectricList[static_cast<size_t>(lv.number)]->MetalsOnLevel.empty())
        Add(TSeverity::Warning, V, i, "via-level-without-metal",
            Obj(V, i, true) + " ends on level " + l->Text() +
                ", where no metal is placed; place the metal it lands on, or move the via.");
    }
  }
}

// ---------------------------------------------------------------- names

void TChecker::CheckNames() {
  auto check = [&](TObjectKind kind, int i, std::initializer_list<const std::string*> texts,
                   const std::string& name) {
    for (const std::string* t : texts)
      if (HasControl(*t)) {
        Add(TSeverity::Error, kind, i, "name-line-break",
            Obj(kind, i, true) + " has a line break or control character in " + Shown(*t) +
                "; every file of a stack-up holds one record per line, so the record would "
                "break apart. Remove it.");
        return;
      }
    if (name.empty())
      Add(TSeverity::Warning, kind, i, "name-empty",
          Obj(kind, i, true) +
              " has no name; give it one so tables and exports can tell it "
              "apart.");
  };
  for (int i = 0; i < n_; ++i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    check(TObjectKind::Dielectric, i, {&d.name}, d.name);
  }
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    check(TObjectKind::Metal, i,
          {&m.MetalName, &m.LayerName, &m.SonLevel.Text(), &m.SonMetalType, &m.filltype,
           &m.crossSection, &m.useEdgeMesh, &m.GDSLayer, &m.DXFLayer},
          m.MetalName);
  }
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    check(TObjectKind::Via, i,
          {&v.MetalName, &v.LayerName, &v.SonLevel.Text(), &v.SonToLevel.Text(), &v.SonMetalType,
           &v.filltype, &v.pads, &v.voltype, &v.GDSLayer, &v.DXFLayer},
          v.MetalName);
  }
}

// ------------------------------------------------------ layer names and maps

void TChecker::CheckMappings() {
  struct TRef {
    TObjectKind kind;
    int index;
  };
  std::vector<TRef> objects;
  for (int i = 0; i < m_->MetalCount(); ++i) objects.push_back({TObjectKind::Metal, i});
  for (int i = 0; i < m_->ViaCount(); ++i) objects.push_back({TObjectKind::Via, i});
  auto field = [&](const TRef& r, int which) -> const std::string& {
    if (r.kind == TObjectKind::Metal) {
      const TMetal& m = *m_->MetalList[static_cast<size_t>(r.index)];
      return which == 0 ? m.LayerName : which == 1 ? m.GDSLayer : m.DXFLayer;
    }
    const TVia& v = *m_->ViaList[static_cast<size_t>(r.index)];
    return which == 0 ? v.LayerName : which == 1 ? v.GDSLayer : v.DXFLayer;
  };

  std::map<std::string, TRef> byLayerName, byGds, byDxf;
  for (const TRef& r : objects) {
    const std::string& layer = field(r, 0);
    if (layer.empty()) continue;
    const auto [it, fresh] = byLayerName.emplace(layer, r);
    if (!fresh)
      Add(TSeverity::Warning, r.kind, r.index, "layer-name-shared",
          Obj(r.kind, r.index, true) + " has the layout layer name " + Shown(layer) + " of " +
              Obj(it->second.kind, it->second.index) +
              ": a layout layer maps to one object only, and a GDSII or DXF mapping reaches both. "
              "Give each its own layer name.");
  }
  for (int which : {1, 2}) {
    auto& seen = which == 1 ? byGds : byDxf;
    for (const TRef& r : objects) {
      const std::string& target = field(r, which);
      if (target.empty()) continue;
      const std::string key = which == 1 ? GdsKey(target) : target;
      const auto [it, fresh] = seen.emplace(key, r);
      if (fresh) continue;
      // Objects of one layer name share their mapping by design; that case is reported above.
      if (!field(r, 0).empty() && field(r, 0) == field(it->second, 0)) continue;
      Add(TSeverity::Warning, r.kind, r.index, which == 1 ? "gds-layer-shared" : "dxf-layer-shared",
          Obj(r.kind, r.index, true) + " and " + Obj(it->second.kind, it->second.index) +
              " are both mapped to " + (which == 1 ? "GDSII layer " : "DXF layer ") +
              Shown(target) +
              ", so the layout shapes on it become both; give each its own layout layer.");
    }
  }
}

// ---------------------------------------------------------------- encoding

void TChecker::CheckEncoding(const std::string& format) {
  auto check = [&](TObjectKind kind, int i, std::initializer_list<const std::string*> texts) {
    for (const std::string* t : texts)
      if (!FitsCp1252(*t)) {
        Add(TSeverity::Warning, kind, i, "name-encoding",
            Obj(kind, i, true) + " has " + Shown(*t) +
                ", which holds characters outside Windows-1252: the whole " + format +
                " file is then written as UTF-8 with a byte-order mark, which " + format +
                " may not read. Use Latin characters.");
        return;
      }
  };
  for (int i = 0; i < n_; ++i)
    check(TObjectKind::Dielectric, i, {&m_->DielectricList[static_cast<size_t>(i)]->name});
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    check(TObjectKind::Metal, i, {&m.MetalName, &m.LayerName, &m.GDSLayer, &m.DXFLayer});
  }
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    check(TObjectKind::Via, i, {&v.MetalName, &v.LayerName, &v.GDSLayer, &v.DXFLayer});
  }
}

// ------------------------------------------------------------ material file

void TChecker::CheckMatl() {
  // Save and read back, as the editor does, then compare object by object.
  std::string text;
  for (const std::string& line : MatlLines(*m_)) text += line + "\r\n";
  Tmatl back;
  ReadMatlText(text, back);
  if (back.DielectricCount() != n_ || back.MetalCount() != m_->MetalCount() ||
      back.ViaCount() != m_->ViaCount()) {
    Add(TSeverity::Error, TObjectKind::Stackup, -1, "matl-record-count",
        "Saved as a material file, the stack-up would read back as " +
            IntToStr(back.DielectricCount()) + " dielectrics, " + IntToStr(back.MetalCount()) +
            " metals and " + IntToStr(back.ViaCount()) + " vias instead of " + IntToStr(n_) + ", " +
            IntToStr(m_->MetalCount()) + " and " + IntToStr(m_->ViaCount()) +
            "; remove the line breaks from its names first.");
    return;
  }
  constexpr double kTolerance = 1e-13;  // the file keeps 15 significant digits
  auto rest = [](const std::vector<TFieldChange>& changes,
                 std::initializer_list<const char*> explained) {
    std::string list;
    for (const TFieldChange& c : changes) {
      if (std::any_of(explained.begin(), explained.end(),
                      [&](const char* f) { return c.field == f; }))
        continue;
      list +=
          (list.empty() ? "" : ", ") + c.field + " " + c.ShownA() + " reads back as " + c.ShownB();
    }
    return list;
  };

  for (int i = 0; i < n_; ++i) {
    const auto changes =
        CompareDielectrics(*m_->DielectricList[static_cast<size_t>(i)],
                           *back.DielectricList[static_cast<size_t>(i)], kTolerance);
    const std::string lost = rest(changes, {});
    if (!lost.empty())
      Add(TSeverity::Warning, TObjectKind::Dielectric, i, "matl-field-lost",
          "Saved as a material file, " + Obj(TObjectKind::Dielectric, i) + " changes: " + lost +
              ". Remove double quotes from its name.");
  }

  // The fields of a metal or via that read back changed, and what to do: an
  // unplaced object (no record) keeps only its material, a shared layer name
  // mixes the objects of that name, and otherwise quotes in its names are
  // what breaks it.
  auto fieldsLost = [&](TObjectKind kind, int i, const std::string& lost, bool record,
                        const std::string& layerName, const char* materialHint) {
    std::string hint = " Remove double quotes from its names.";
    if (!record)
      hint = materialHint;
    else if (SharesLayerName(layerName))
      hint =
          " Its layout layer name is shared, and a mapping line reaches every object of a "
          "layer name: give each object its own layer name.";
    Add(TSeverity::Warning, kind, i, "matl-field-lost",
        "Saved as a material file, " + Obj(kind, i) + " changes: " + lost + "." + hint);
  };

  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    const auto changes = CompareMetals(m, *back.MetalList[static_cast<size_t>(i)], kTolerance);
    if (changes.empty()) continue;
    std::string mappings;
    if (!m.GDSLayer.empty()) mappings += " and GDSII layer " + m.GDSLayer;
    if (!m.DXFLayer.empty()) mappings += " and DXF layer " + m.DXFLayer;
    std::string lost;
    if (!m.SonLevel.empty() && m.LayerName.empty()) {
      Add(TSeverity::Warning, M, i, "matl-level-lost",
          Obj(M, i, true) + " is on level " + m.SonLevel.Text() + mappings +
              ", but a material file keeps a level only for a metal with a layout layer name: "
              "it is saved as a material definition and loses its level. Give it the layout "
              "layer name it is drawn on.");
      lost = rest(changes, {"SonLevel", "GDSLayer", "DXFLayer"});
    } else if (m.SonLevel.empty() && !m.LayerName.empty()) {
      Add(TSeverity::Warning, M, i, "matl-layer-name-lost",
          Obj(M, i, true) + " has the layout layer name " + Shown(m.LayerName) + mappings +
              " but no level, and a material file keeps a layer name only for a placed metal: "
              "it is saved as a material definition and loses them. Choose its level.");
      lost = rest(changes, {"LayerName", "GDSLayer", "DXFLayer"});
    } else {
      lost = rest(changes, {});
    }
    if (lost.empty()) continue;
    fieldsLost(M, i, lost, m.IsMetalRecord(), m.LayerName,
               " A material definition keeps no fill type or growth: place it with a layout "
               "layer name to keep them.");
  }

  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    const auto changes = CompareVias(v, *back.ViaList[static_cast<size_t>(i)], kTolerance);
    if (changes.empty()) continue;
    const bool record = v.IsViaRecord();
    std::string lost;
    if (!record && v.LayerName.empty() && (!v.SonLevel.empty() || !v.SonToLevel.empty())) {
      Add(TSeverity::Warning, V, i, "matl-level-lost",
          Obj(V, i, true) + " joins levels " + (v.SonLevel.empty() ? "-" : v.SonLevel.Text()) +
              " and " + (v.SonToLevel.empty() ? "-" : v.SonToLevel.Text()) +
              ", but a material file keeps levels only for a via with a layout layer name: it is "
              "saved as a via material and loses them. Give it the layout layer name it is drawn "
              "on.");
      lost = rest(changes, {"SonLevel", "SonToLevel", "GDSLayer", "DXFLayer"});
    } else if (!record && !v.LayerName.empty()) {
      Add(TSeverity::Warning, V, i, "matl-layer-name-lost",
          Obj(V, i, true) + " has the layout layer name " + Shown(v.LayerName) +
              " but not both levels, and a material file keeps a layer name only for a via with "
              "two levels: it is saved as a via material and loses its layer name, levels and "
              "mappings. Choose both levels.");
      lost = rest(changes, {"SonLevel", "SonToLevel", "LayerName", "GDSLayer", "DXFLayer"});
    } else {
      lost = rest(changes, {});
    }
    if (lost.empty()) continue;
    fieldsLost(V, i, lost, record, v.LayerName,
               " A via material keeps no pads, growth, current ratio or fill type: place it "
               "with a layout layer name to keep them.");
  }
}

// ------------------------------------------------------------ Sonnet project

void TChecker::CheckSonnet(int version) {
  const std::string format = "Sonnet " + IntToStr(version);
  bool placed = false;
  for (const auto& m : m_->MetalList) placed = placed || !m->SonLevel.empty();
  for (const auto& v : m_->ViaList) placed = placed || !v->SonLevel.empty();
  if (placed)
    Add(TSeverity::Info, TObjectKind::Stackup, -1, "son-no-placements",
        "A Sonnet project written from a stack-up holds the metal types and the dielectric "
        "layers only: levels, layout layer names and GDSII/DXF mappings are not written. Export "
        "a GDSII or DXF layer map as well to carry them.");

  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    const std::string& t = m.SonMetalType;
    const TMetalModel model = MetalModelOf(t);
    const bool known = model == TMetalModel::Normal || model == TMetalModel::Thick ||
                       model == TMetalModel::Resistor || model == TMetalModel::RdcRrf ||
                       model == TMetalModel::Sense || model == TMetalModel::Rough;
    if (!known)
      Add(TSeverity::Warning, M, i, "son-metal-model-dropped",
          Obj(M, i, true) + " uses the model " + Shown(t) +
              ", which has no Sonnet metal type: it is left out of the project. Choose Normal, "
              "ThickMetalModel, Resistor, Rdc/Rrf, SenseMetal or RoughMetal.");
    else if (model == TMetalModel::Rough && version == 12)
      Add(TSeverity::Warning, M, i, "son-metal-model-dropped",
          Obj(M, i, true) +
              " uses the rough-metal model, which Sonnet 12 does not have: it is left out of the "
              "project. Export a Sonnet 13 project, or choose another model.");
    else if (model == TMetalModel::Rough && m.crossSection.empty())
      Add(TSeverity::Error, M, i, "son-rough-without-cross-section",
          Obj(M, i, true) +
              " uses the rough-metal model without a cross-section keyword, so its RUF line "
              "lacks a field and Sonnet misreads it. Enter its cross-section.");
    else if (model == TMetalModel::Thick && m.numSheets != 2)
      Add(TSeverity::Warning, M, i, "son-sheets",
          Obj(M, i, true) + " has " + IntToStr(m.numSheets) +
              " sheets, but its thick-metal type is always written with 2; set the sheet count "
              "in Sonnet.");
    if (m.MetalName.find('"') != std::string::npos)
      Add(TSeverity::Error, M, i, "name-quote",
          Obj(M, i, true) + " has a double quote in its name, which ends the quoted name in the " +
              format + " project early; remove it.");
  }

  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    const std::string& t = v.SonMetalType;
    const TMetalModel model = MetalModelOf(t);
    if (version == 12)
      Add(TSeverity::Warning, V, i, "son12-via-as-metal",
          Obj(V, i, true) +
              " is written as a planar metal type (NOR with its conductivity, "
              "current ratio and wall thickness), as Sonnet 12 has no via types: "
              "its model " +
              Shown(t) + " is lost. Export a Sonnet 13 project to keep it.");
    else if (!(model == TMetalModel::Normal || model == TMetalModel::Thick ||
               model == TMetalModel::Volume || model == TMetalModel::Array))
      Add(TSeverity::Warning, V, i, "son-via-model-dropped",
          Obj(V, i, true) + " uses the model " + Shown(t) +
              ", which has no Sonnet via type: it is left out of the project. Choose Volume or "
              "Array.");
    else if (model == TMetalModel::Volume && v.voltype != "Solid" && v.voltype != "Wall")
      Add(TSeverity::Warning, V, i, "son-via-volume-kind",
          Obj(V, i, true) +
              " has no volume kind (Solid or Wall), so it is written as a hollow "
              "via with " +
              Num(v.thickness) + " µm walls; choose Solid or Wall.");
    if (v.MetalName.find('"') != std::string::npos)
      Add(TSeverity::Error, V, i, "name-quote",
          Obj(V, i, true) + " has a double quote in its name, which ends the quoted name in the " +
              format + " project early; remove it.");
  }

  const auto D = TObjectKind::Dielectric;
  for (int i = 0; i < n_; ++i) {
    const std::string& name = m_->DielectricList[static_cast<size_t>(i)]->name;
    if (name.empty() || name.find('"') != std::string::npos)
      Add(TSeverity::Warning, D, i, "son-dielectric-name",
          Obj(D, i, true) + " is written at the end of its layer line, " +
              (name.empty()
                   ? std::string("where an empty name leaves the field out")
                   : "where a double quote in the name ends it early, so Sonnet reads only " +
                         Shown(name.substr(0, name.find('"')))) +
              "; use one word of letters, digits and underscores.");
  }

  // Sonnet knows metal types by name: two different types of one name clash.
  std::map<std::string, std::pair<TObjectKind, int>> seen;
  auto same = [&](const std::pair<TObjectKind, int>& r, const std::string& type, double sigma,
                  double thickness) {
    const auto i = static_cast<size_t>(r.second);
    if (r.first == TObjectKind::Metal) {
      const TMetal& o = *m_->MetalList[i];
      return o.SonMetalType == type && SameNumber(o.sigma, sigma, 1e-12) &&
             SameNumber(o.thickness, thickness, 1e-12);
    }
    const TVia& o = *m_->ViaList[i];
    return o.SonMetalType == type && SameNumber(o.sigma, sigma, 1e-12) &&
           SameNumber(o.thickness, thickness, 1e-12);
  };
  auto clash = [&](TObjectKind kind, int i, const std::string& name, const std::string& type,
                   double sigma, double thickness) {
    const auto [it, fresh] = seen.emplace(name, std::make_pair(kind, i));
    if (fresh || same(it->second, type, sigma, thickness)) return;
    Add(TSeverity::Warning, kind, i, "son-type-name-clash",
        Obj(kind, i, true) + " and " + Obj(it->second.first, it->second.second) +
            " have the same name but different properties; Sonnet knows metal types by name, so "
            "one hides the other. Rename one of them.");
  };
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    clash(M, i, m.MetalName, m.SonMetalType, m.sigma, m.thickness);
  }
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    clash(V, i, v.MetalName, v.SonMetalType, v.sigma, v.thickness);
  }
  CheckEncoding(format);
}

// ------------------------------------------------------------ layer maps

void TChecker::CheckLayerMap(bool gds) {
  const std::string format = gds ? "GDSII layer map" : "DXF layer map";
  const std::string mapping = gds ? "GDSII layer" : "DXF layer";
  auto target = [gds](const std::string& g, const std::string& d) -> const std::string& {
    return gds ? g : d;
  };
  if (gds ? !m_->ExistGDSMappings() : !m_->ExistDXFMappings()) {
    Add(TSeverity::Error, TObjectKind::Stackup, -1, "map-nothing-mapped",
        std::string("No metal or via has a ") + mapping +
            ", so the export is refused; enter the layout layers first.");
    return;
  }
  // The levels of one object as the map writes them.
  auto checkLevels = [&](TObjectKind kind, int i, const std::string& what,
                         std::initializer_list<const TLevel*> levels) {
    for (const TLevel* l : levels) {
      const TCheckedLevel lv = Level(*l);
      if (Broken(lv)) return;  // reported with the stack-up
      if (lv.state == TLevelState::Empty) {
        Add(TSeverity::Error, kind, i, "map-no-level",
            Obj(kind, i, true) + " has " + mapping + " " + Shown(what) + " but " +
                (levels.size() > 1 ? "not both levels" : "no level") + ": its line in the " +
                format +
                " has empty level fields, which Sonnet cannot read. Place it, or remove the "
                "mapping.");
        return;
      }
      if (l->Kind() == TLevelKind::Top) {
        Add(TSeverity::Error, kind, i, "map-level-top",
            Obj(kind, i, true) +
                " is on level TOP, which a Sonnet layer map cannot name (Sonnet "
                "numbers its levels from 0 under the top layer); move it to "
                "level 0 or below.");
        return;
      }
      if (l->Kind() != TLevelKind::Ground && lv.number == n_ - 1) {
        Add(TSeverity::Error, kind, i, "map-level-bottom-number",
            Obj(kind, i, true) + " is on level " + l->Text() +
                ", the ground plane, which Sonnet calls GND; its line would name a level the "
                "Sonnet project does not have. Write its level as GND.");
        return;
      }
    }
  };
  auto checkTarget = [&](TObjectKind kind, int i, const std::string& text) {
    if (gds) {
      const auto semi = text.find(';');
      const std::string layer = text.substr(0, semi);
      const std::string type = semi == std::string::npos ? "0" : text.substr(semi + 1);
      if (!IsInteger(layer) || (!IsInteger(type) && type.size() <= 10))
        Add(TSeverity::Error, kind, i, "map-gds-not-number",
            Obj(kind, i, true) + " has GDSII layer " + Shown(text) +
                ", which is not a layer number with an optional \";\" and data type (such as 17 "
                "or 17;0); correct it.");
      else if (type.size() > 10)
        Add(TSeverity::Warning, kind, i, "map-gds-data-type-cut",
            Obj(kind, i, true) + " has GDSII data type " + Shown(type) +
                ", which the map cuts to its first 10 characters; shorten it.");
    } else if (text.find('"') != std::string::npos) {
      Add(TSeverity::Error, kind, i, "name-quote",
          Obj(kind, i, true) + " has a double quote in its DXF layer " + Shown(text) +
              ", which ends the quoted layer in the map early; remove it.");
    }
  };
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    const std::string& t = target(m.GDSLayer, m.DXFLayer);
    if (t.empty()) continue;
    checkLevels(TObjectKind::Metal, i, t, {&m.SonLevel});
    checkTarget(TObjectKind::Metal, i, t);
    if (m.MetalName.find('"') != std::string::npos)
      Add(TSeverity::Error, TObjectKind::Metal, i, "name-quote",
          Obj(TObjectKind::Metal, i, true) +
              " has a double quote in its name, which ends the quoted name in the map early; "
              "remove it.");
  }
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    const std::string& t = target(v.GDSLayer, v.DXFLayer);
    if (t.empty()) continue;
    checkLevels(TObjectKind::Via, i, t, {&v.SonLevel, &v.SonToLevel});
    checkTarget(TObjectKind::Via, i, t);
    if (v.MetalName.find('"') != std::string::npos)
      Add(TSeverity::Error, TObjectKind::Via, i, "name-quote",
          Obj(TObjectKind::Via, i, true) +
              " has a double quote in its name, which ends the quoted name in the map early; "
              "remove it.");
  }
  CheckEncoding(format);
}

// ------------------------------------------------------------ Empire XCcell

void TChecker::CheckEmpire() {
  const auto D = TObjectKind::Dielectric;
  auto quoteOrComma = [](const std::string& s) {
    return s.find_first_of("',") != std::string::npos;
  };
  auto nameProblem = [&](TObjectKind kind, int i, const std::string& written) {
    if (quoteOrComma(written))
      Add(TSeverity::Error, kind, i, "gym-name-quote",
          Obj(kind, i, true) + " is written as " + Shown(written) +
              ", whose apostrophe or comma breaks the quoted list of its Empire layer; remove "
              "it.");
  };
  for (int i = 0; i < n_; ++i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    nameProblem(D, i, d.name);
    const std::string lost = UnwrittenLosses(d);
    if (lost.empty()) continue;
    Add(TSeverity::Warning, D, i, "gym-dielectric-fields",
        "Empire XCcell gets only the permittivity and conductivity of " + Obj(D, i) + ": its " +
            lost + "; enter them in Empire.");
  }
  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    nameProblem(M, i, m.GDSLayer.empty() ? m.MetalName : m.GDSLayer);
    const TCheckedLevel l = Level(m.SonLevel);
    const std::string z = " at z = " + Num(m.zmin) + " to " + Num(m.zmax) + " µm";
    if (l.state == TLevelState::Empty)
      Add(TSeverity::Warning, M, i, "gym-unplaced",
          Obj(M, i, true) + " has no level but gets an Empire layer" + z +
              "; place it, or delete it from the layer file.");
    else if (m.SonLevel.Kind() == TLevelKind::Top)
      Add(TSeverity::Error, M, i, "gym-misplaced",
          Obj(M, i, true) + " is on level TOP, but Empire gets it" + z +
              ", not on top of the stack-up; move it to level 0 or correct it in Empire.");
    else if (Usable(l) && (MetalModelOf(m.SonMetalType) == TMetalModel::ThickUp ||
                           MetalModelOf(m.SonMetalType) == TMetalModel::ThickDown))
      Add(TSeverity::Warning, M, i, "gym-flat-thick",
          Obj(M, i, true) + " uses the model " + m.SonMetalType +
              ", which Empire gets as a sheet of no height: its " + Num(m.thickness) +
              " µm thickness is lost. Use ThickMetalModel.");
  }
  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    nameProblem(V, i, v.GDSLayer.empty() ? v.MetalName : v.GDSLayer);
    if (v.SonLevel.empty() && v.SonToLevel.empty())
      Add(TSeverity::Warning, V, i, "gym-unplaced",
          Obj(V, i, true) + " has no levels but gets an Empire layer at z = " + Num(v.zmin) +
              " to " + Num(v.zmax) + " µm; place it, or delete it from the layer file.");
  }
  CheckEncoding("Empire XCcell");
}

// ------------------------------------------------------------ ASITIC

void TChecker::CheckAsitic() {
  const auto D = TObjectKind::Dielectric;
  for (int i = 0; i < n_; ++i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    const std::string lost = UnwrittenLosses(d);
    if (lost.empty()) continue;
    Add(TSeverity::Warning, D, i, "tek-dielectric-fields",
        "ASITIC gets only the thickness, permittivity and resistivity of " + Obj(D, i) + ": its " +
            lost + ".");
  }

  // The metal register: placed metals from the last to the first. A via
  // names the metals it joins by their place in it.
  std::vector<int> reg;
  for (int i = m_->MetalCount() - 1; i >= 0; --i)
    if (!m_->MetalList[static_cast<size_t>(i)]->SonLevel.empty()) reg.push_back(i);

  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    const TCheckedLevel l = Level(m.SonLevel);
    if (l.state == TLevelState::Empty) continue;  // a material definition: not written
    if (m.SonLevel.Kind() == TLevelKind::Top) {
      Add(TSeverity::Error, M, i, "tek-misplaced",
          Obj(M, i, true) + " is on level TOP, which ASITIC gets as layer " + IntToStr(n_) +
              ", a layer that does not exist (the layers are 0 to " + IntToStr(n_ - 1) +
              "); move it to a numbered level.");
    }
    if (m.LayerName.empty())
      Add(TSeverity::Error, M, i, "tek-no-layer-name",
          Obj(M, i, true) +
              " has no layout layer name, and ASITIC names its metals by it (the "
              "name line stays empty, and vias find their metals by it); give it "
              "its layer name.");
    else if (HasBlank(m.LayerName))
      Add(TSeverity::Error, M, i, "tek-name-blank",
          Obj(M, i, true) + " has the layer name " + Shown(m.LayerName) +
              ", whose blank splits the name in the ASITIC file; use underscores.");
    if (Usable(l)) {
      const std::string& t = m.SonMetalType;
      if (const TMetalModel model = MetalModelOf(t); model == TMetalModel::Resistor ||
                                                     model == TMetalModel::RdcRrf ||
                                                     model == TMetalModel::Sense)
        Add(TSeverity::Warning, M, i, "tek-metal-model",
            Obj(M, i, true) + " uses the model " + t +
                ", but ASITIC gets a sheet resistance from conductivity and thickness only: its "
                "Rdc, Rrf and Xdc are not written.");
      else if (m.sigma >= 0 && m.thickness >= 0 && !Lossless(m.sigma) &&
               !(m.sigma > 1e-19 && m.thickness > 1e-19))
        Add(TSeverity::Warning, M, i, "tek-metal-lossless",
            Obj(M, i, true) + " has a conductivity of " + Num(m.sigma) +
                " S/m and a thickness of " + Num(m.thickness) +
                " µm, so ASITIC gets it as a lossless metal (rsh = 0); enter both.");
    }
  }

  // Vias: the writer finds the metal of a level through the level's first
  // metal and then the first register entry with its layer name (any case).
  // "GND" and the bottom level number name one plane there, so both resolve
  // to the same metals.
  auto plane = [&](const TLevel& level) {
    const std::optional<int> k = m_->LevelNumber(level);
    if (!k) return -2;
    if (*k == n_) return n_ - 1;
    return *k >= -1 && *k < n_ ? *k : -2;
  };
  std::map<int, const TMetal*> firstOnPlane;
  for (const auto& m : m_->MetalList) {
    const int k = plane(m->SonLevel);
    if (k != -2) firstOnPlane.try_emplace(k, m.get());
  }
  std::map<const TMetal*, int> registerPlace;
  std::map<std::string, int> firstByName;
  for (size_t k = 0; k < reg.size(); ++k) {
    const TMetal* m = m_->MetalList[static_cast<size_t>(reg[k])].get();
    registerPlace.emplace(m, static_cast<int>(k));
    firstByName.try_emplace(UpperText(m->LayerName), static_cast<int>(k));
  }
  auto metalNumber = [&](const TLevel& level, int& intended) {
    intended = -1;
    const auto first = firstOnPlane.find(plane(level));
    if (first == firstOnPlane.end()) return -1;
    if (const auto at = registerPlace.find(first->second); at != registerPlace.end())
      intended = at->second;
    const auto named = firstByName.find(UpperText(first->second->LayerName));
    return named == firstByName.end() ? -1 : named->second;
  };
  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    // Vias without both levels are not written; those are reported with the stack-up.
    if (!ViaPlaced(v)) continue;
    // Both levels name an interface here (ViaPlaced).
    const int a = m_->LevelNumber(v.SonLevel).value_or(-2);
    const int b = m_->LevelNumber(v.SonToLevel).value_or(-2);
    const TLevel& upper = b > a ? v.SonLevel : v.SonToLevel;
    const TLevel& lower = b > a ? v.SonToLevel : v.SonLevel;
    int wantTop = -1, wantBottom = -1;
    const int top = metalNumber(upper, wantTop), bottom = metalNumber(lower, wantBottom);
    if (top < 0 || bottom < 0) {
      const std::string& missing = (top < 0 ? upper : lower).Text();
      Add(TSeverity::Warning, V, i, "tek-via-skipped",
          Obj(V, i, true) + " from level " + v.SonLevel.Text() + " to " + v.SonToLevel.Text() +
              " is not written: ASITIC joins metals, and it finds none on level " + missing +
              ". Place a metal there, or add the via in ASITIC.");
      continue;
    }
    if (top != wantTop || bottom != wantBottom)
      Add(TSeverity::Error, V, i, "tek-via-wrong-metal",
          Obj(V, i, true) + " is written to join ASITIC metals " + IntToStr(top) + " and " +
              IntToStr(bottom) + " instead of " + IntToStr(wantTop) + " and " +
              IntToStr(wantBottom) +
              ", because metals in the file are found by layout layer name (in any letter case) "
              "and several placed metals share one; give each metal its own layer name.");
    if (!(v.sigma > 1e-19))
      Add(TSeverity::Warning, V, i, "tek-via-lossless",
          Obj(V, i, true) + " has a conductivity of " + Num(v.sigma) +
              " S/m, which ASITIC gets as a lossless via (r = 0); enter its conductivity.");
  }
  CheckEncoding("ASITIC");
}

// ------------------------------------------------------------ ADS 2011

void TChecker::CheckSubst() {
  if (n_ < 2) {
    Add(TSeverity::Error, TObjectKind::Stackup, -1, "subst-too-few-layers",
        "An ADS 2011 substrate needs at least two dielectric layers; with " + IntToStr(n_) +
            " only an empty substrate is written (the material database still gets the "
            "materials). Add the layers.");
    return;
  }
  const auto D = TObjectKind::Dielectric;
  const TDielectric& top = *m_->DielectricList[0];
  const TDielectric& bottom = *m_->DielectricList[static_cast<size_t>(n_ - 1)];
  const bool topIsAir = top.erel < 1.001;
  if (topIsAir)
    Add(top.tane != 0 || top.sigma > 1e-20 || top.mrel != 1 ? TSeverity::Warning : TSeverity::Info,
        D, 0, "subst-top-is-air",
        "ADS gets the top layer, " + Obj(D, 0) +
            ", as the open air above the substrate: its thickness of " + Num(top.thickness) +
            " µm and its losses are not written.");
  else
    Add(TSeverity::Warning, D, 0, "subst-top-cover",
        "ADS gets a perfect-conductor cover on top of the top layer, " + Obj(D, 0) +
            ", as its permittivity is not 1; add an air layer on top if the substrate is open.");
  if (bottom.erel < 1.001)
    Add(TSeverity::Info, D, n_ - 1, "subst-bottom-open",
        "ADS gets no ground plane under the bottom layer, " + Obj(D, n_ - 1) +
            ", as its permittivity is 1: the substrate is open below.");
  for (int i = 0; i < n_; ++i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    if (i == 0 && topIsAir) continue;
    if (d.tanm != 0)
      Add(TSeverity::Warning, D, i, "subst-dielectric-fields",
          "ADS gets no magnetic loss tangent for " + Obj(D, i) + ": its " + Num(d.tanm) +
              " is not written.");
    if (d.sigma > 1e-20 && d.tane != 0)
      Add(TSeverity::Warning, D, i, "subst-dielectric-fields",
          "ADS gets " + Obj(D, i) + " as a semiconductor, which has no loss tangent: its " +
              Num(d.tane) + " is not written.");
  }

  // Interface index of a level: (D - 1) - number; 0 is the bottom, D - 1
  // the interface under the top layer, D the top cover, which exists only
  // when the top layer is not air. The writer puts an empty level two above
  // the top face, at D + 1.
  auto index = [&](const TLevel& level) { return (n_ - 1) - m_->LevelNumber(level).value_or(-2); };
  auto checkLevel = [&](TObjectKind kind, int i, const TLevel& level) {
    const TCheckedLevel l = Level(level);
    if (Broken(l)) return false;  // reported with the stack-up
    const int x = index(level);
    std::string why;
    if (l.state == TLevelState::Empty)
      why = "no level, which ADS gets as interface " + IntToStr(x) + ", above the whole substrate";
    else if (level.Kind() == TLevelKind::Ground)
      why = "level GND, which ADS gets as interface -1, below the substrate";
    else if (level.Kind() == TLevelKind::Top && topIsAir)
      why = "level TOP, which ADS gets as interface " + IntToStr(x) +
            ", which does not exist: the top layer is written as air";
    if (why.empty()) return false;
    Add(TSeverity::Error, kind, i, "subst-misplaced",
        Obj(kind, i, true) + " has " + why + "; " +
            (level.Kind() == TLevelKind::Ground
                 ? "give it the numbered level " + IntToStr(n_ - 1) + " instead."
                 : "choose its level."));
    return true;
  };

  // ADS places a conductor on the layout layer of its GDSII number.
  auto checkGdsLayer = [&](TObjectKind kind, int i, const std::string& gds) {
    if (!IsInteger(gds.substr(0, gds.find(';'))))
      Add(TSeverity::Warning, kind, i, "subst-gds-layer",
          Obj(kind, i, true) +
              (gds.empty() ? std::string(" has no GDSII layer")
                           : " has the GDSII layer " + Shown(gds) + ", which is not a number") +
              ", so ADS gets it on layout layer 0; enter its GDSII layer number.");
  };
  const auto M = TObjectKind::Metal;
  for (int i = 0; i < m_->MetalCount(); ++i) {
    const TMetal& m = *m_->MetalList[static_cast<size_t>(i)];
    checkLevel(M, i, m.SonLevel);
    const std::string& t = m.SonMetalType;
    const TMetalModel model = MetalModelOf(t);
    if (model == TMetalModel::ThickUp || model == TMetalModel::ThickDown)
      Add(TSeverity::Warning, M, i, "subst-sheet",
          Obj(M, i, true) + " uses the model " + t + ", which ADS gets as a sheet: its " +
              Num(m.thickness) + " µm thickness is not used. Use ThickMetalModel.");
    else if (model == TMetalModel::Resistor || model == TMetalModel::RdcRrf ||
             model == TMetalModel::Sense)
      Add(TSeverity::Warning, M, i, "subst-metal-model",
          Obj(M, i, true) + " uses the model " + t +
              ", but ADS gets a conductor with a conductivity only: its Rdc, Rrf and Xdc are not "
              "written.");
    checkGdsLayer(M, i, m.GDSLayer);
  }
  const auto V = TObjectKind::Via;
  for (int i = 0; i < m_->ViaCount(); ++i) {
    const TVia& v = *m_->ViaList[static_cast<size_t>(i)];
    if (!checkLevel(V, i, v.SonLevel)) checkLevel(V, i, v.SonToLevel);
    const TMetalModel model = MetalModelOf(v.SonMetalType);
    if ((model == TMetalModel::Array && v.fillfactor < 100) ||
        (model == TMetalModel::Volume && v.voltype == "Wall"))
      Add(TSeverity::Warning, V, i, "subst-via-model",
          Obj(V, i, true) + " is " +
              (model == TMetalModel::Array
                   ? "an array via with fill factor " + Num(v.fillfactor) + " %"
                   : std::string("a hollow via")) +
              ", but ADS gets a solid via of its conductivity; correct its conductivity in ADS.");
    checkGdsLayer(V, i, v.GDSLayer);
  }

  // The database knows materials by name: two different ones of a name clash.
  std::map<std::string, int> dielectrics;
  for (int i = n_ - 1; i >= 0; --i) {
    const TDielectric& d = *m_->DielectricList[static_cast<size_t>(i)];
    const auto [it, fresh] = dielectrics.emplace(d.name, i);
    if (fresh) continue;
    const TDielectric& o = *m_->DielectricList[static_cast<size_t>(it->second)];
    if (SameNumber(o.erel, d.erel, 1e-12) && SameNumber(o.mrel, d.mrel, 1e-12) &&
        SameNumber(o.tane, d.tane, 1e-12) && SameNumber(o.sigma, d.sigma, 1e-12))
      continue;
    Add(TSeverity::Warning, D, i, "subst-name-clash",
        Obj(D, i, true) + " and " + Obj(D, it->second) +
            " have the same name but different properties; the ADS material database knows "
            "materials by name, so both layers get one of them. Rename one.");
  }
  std::map<std::string, std::pair<TObjectKind, int>> conductors;
  auto conductor = [&](TObjectKind kind, int i, const std::string& name, double sigma) {
    const auto [it, fresh] = conductors.emplace(name, std::make_pair(kind, i));
    if (fresh) return;
    const auto j = static_cast<size_t>(it->second.second);
    const double other =
        it->second.first == TObjectKind::Metal ? m_->MetalList[j]->sigma : m_->ViaList[j]->sigma;
    if (SameNumber(other, sigma, 1e-12) || (Lossless(other) && Lossless(sigma))) return;
    Add(TSeverity::Warning, kind, i, "subst-name-clash",
        Obj(kind, i, true) + " and " + Obj(it->second.first, it->second.second) +
            " have the same name but different conductivities; the ADS material database knows "
            "conductors by name, so both get one of them. Rename one.");
  };
  for (int i = 0; i < m_->MetalCount(); ++i)
    conductor(M, i, m_->MetalList[static_cast<size_t>(i)]->MetalName,
              m_->MetalList[static_cast<size_t>(i)]->sigma);
  for (int i = 0; i < m_->ViaCount(); ++i)
    conductor(V, i, m_->ViaList[static_cast<size_t>(i)]->MetalName,
              m_->ViaList[static_cast<size_t>(i)]->sigma);
}

}  // namespace

std::vector<TFinding> CheckStackup(const Tmatl& matl, TCheckTarget target) {
  return TChecker(matl, target).Run();
}
