#include "check/Diff.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "model/MetalModel.h"
#include "model/Str_util.h"

std::string ObjectKindName(TObjectKind kind) {
  switch (kind) {
    case TObjectKind::Stackup:
      return "stack-up";
    case TObjectKind::Dielectric:
      return "dielectric";
    case TObjectKind::Metal:
      return "metal";
    case TObjectKind::Via:
      return "via";
  }
  return {};
}

bool SameNumber(double a, double b, double tolerance) {
  if (a == b) return true;
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return false;
  return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b));
}

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Collects the changed fields of one pair of objects.
class TFieldCompare {
 public:
  explicit TFieldCompare(double tolerance) : tolerance_(tolerance) {}

  void Real(const char* field, double a, double b) {
    if (!SameNumber(a, b, tolerance_))
      changes.push_back({field, FormatGeneral(a), FormatGeneral(b)});
  }
  // Every conductivity at or above the limit is the same perfect conductor.
  void Sigma(const char* field, double a, double b) {
    if (a >= kInfiniteSigmaLimit && b >= kInfiniteSigmaLimit) return;
    auto text = [](double x) { return x >= kInfiniteSigmaLimit ? "INF" : FormatGeneral(x); };
    if (!SameNumber(a, b, tolerance_)) changes.push_back({field, text(a), text(b)});
  }
  void Int(const char* field, long long a, long long b) {
    if (a != b) changes.push_back({field, IntToStr(a), IntToStr(b)});
  }
  void Text(const char* field, const std::string& a, const std::string& b) {
    if (a != b) changes.push_back({field, a, b, true});
  }

  std::vector<TFieldChange> changes;

 private:
  double tolerance_;
};

// Levels are equal when they are the same text or the same integer.
bool SameLevelText(const TLevel& a, const TLevel& b) {
  if (a == b) return true;
  return a.Kind() == TLevelKind::Number && b.Kind() == TLevelKind::Number && a.Value() == b.Value();
}

// The fields a metal and a via share after their levels, in file order.
template <typename T>
void CompareConductor(TFieldCompare& c, const T& a, const T& b) {
  c.Text("SonMetalType", a.SonMetalType, b.SonMetalType);
  c.Sigma("sigma", a.sigma, b.sigma);
  c.Real("thickness", a.thickness, b.thickness);
  c.Real("Rdc", a.Rdc, b.Rdc);
  c.Real("Rrf", a.Rrf, b.Rrf);
  c.Real("Xdc", a.Xdc, b.Xdc);
  c.Real("Ls", a.Ls, b.Ls);
  c.Int("color", a.color, b.color);
  c.Real("currentRatio", a.currentRatio, b.currentRatio);
  c.Int("numSheets", a.numSheets, b.numSheets);
  c.Real("growth", a.growth, b.growth);
  c.Text("filltype", a.filltype, b.filltype);
}

bool HasViaTail(const std::string& type) {
  const TMetalModel model = MetalModelOf(type);
  return model == TMetalModel::Volume || model == TMetalModel::Surface ||
         model == TMetalModel::Array;
}

std::string Pads(const std::string& pads) { return pads.empty() ? "PadsOff" : pads; }
double FillFactor(double f) { return f < 1e-8 ? 100.0 : f; }

}  // namespace

std::vector<TFieldChange> CompareDielectrics(const TDielectric& a, const TDielectric& b,
                                             double tolerance) {
  TFieldCompare c(tolerance);
  c.Text("name", a.name, b.name);
  c.Real("thickness", a.thickness, b.thickness);
  c.Real("erel", a.erel, b.erel);
  c.Real("mrel", a.mrel, b.mrel);
  c.Real("tane", a.tane, b.tane);
  c.Real("tanm", a.tanm, b.tanm);
  c.Real("sigma", a.sigma, b.sigma);
  return std::move(c.changes);
}

namespace {

// A metal or a via, field by field in file order: the names, the levels (the
// kind knows how its levels compare), the fields both kinds have, the kind's
// own fields, then the layer mappings.
template <typename T, typename CompareLevels, typename CompareOwnFields>
std::vector<TFieldChange> CompareConductorObjects(const T& a, const T& b, double tolerance,
                                                  const TSameLevel& sameLevel,
                                                  CompareLevels compareLevels,
                                                  CompareOwnFields compareOwnFields) {
  const TSameLevel& SameLevel = sameLevel ? sameLevel : TSameLevel(SameLevelText);
  TFieldCompare c(tolerance);
  c.Text("MetalName", a.MetalName, b.MetalName);
  c.Text("LayerName", a.LayerName, b.LayerName);
  compareLevels(c, SameLevel);
  CompareConductor(c, a, b);
  compareOwnFields(c);
  c.Text("GDSLayer", a.GDSLayer, b.GDSLayer);
  c.Text("DXFLayer", a.DXFLayer, b.DXFLayer);
  return std::move(c.changes);
}

}  // namespace

std::vector<TFieldChange> CompareMetals(const TMetal& a, const TMetal& b, double tolerance,
                                        const TSameLevel& sameLevel) {
  return CompareConductorObjects(
      a, b, tolerance, sameLevel,
      [&](TFieldCompare& c, const TSameLevel& SameLevel) {
        if (!SameLevel(a.SonLevel, b.SonLevel))
          c.Text("SonLevel", a.SonLevel.Text(), b.SonLevel.Text());
      },
      [&](TFieldCompare& c) {
        c.Text("crossSection", a.crossSection, b.crossSection);
        c.Real("topRough", a.topRough, b.topRough);
        c.Real("botRough", a.botRough, b.botRough);
        if (!a.crossSection.empty() || !b.crossSection.empty()) {
          c.Int("xmin", a.xmin, b.xmin);
          c.Int("xmax", a.xmax, b.xmax);
          c.Int("ymin", a.ymin, b.ymin);
          c.Int("ymax", a.ymax, b.ymax);
          c.Text("useEdgeMesh", a.useEdgeMesh, b.useEdgeMesh);
        }
      });
}

std::vector<TFieldChange> CompareVias(const TVia& a, const TVia& b, double tolerance,
                                      const TSameLevel& sameLevel) {
  return CompareConductorObjects(
      a, b, tolerance, sameLevel,
      [&](TFieldCompare& c, const TSameLevel& SameLevel) {
        const bool inOrder =
            SameLevel(a.SonLevel, b.SonLevel) && SameLevel(a.SonToLevel, b.SonToLevel);
        const bool swapped =
            SameLevel(a.SonLevel, b.SonToLevel) && SameLevel(a.SonToLevel, b.SonLevel);
        if (!inOrder && !swapped) {
          c.Text("SonLevel", a.SonLevel.Text(), b.SonLevel.Text());
          c.Text("SonToLevel", a.SonToLevel.Text(), b.SonToLevel.Text());
        }
      },
      [&](TFieldCompare& c) {
        if (HasViaTail(a.SonMetalType) || HasViaTail(b.SonMetalType)) {
          c.Text("pads", Pads(a.pads), Pads(b.pads));
          c.Real("fillfactor", FillFactor(a.fillfactor), FillFactor(b.fillfactor));
          c.Text("voltype", a.voltype, b.voltype);
        }
      });
}

namespace {

using TPairs = std::vector<std::pair<int, int>>;

// Dielectrics: the longest common subsequence of names, then the layers left
// between two matched ones paired by position.
TPairs MatchDielectrics(const Tmatl& a, const Tmatl& b) {
  const size_t n = a.DielectricList.size(), m = b.DielectricList.size();
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a.DielectricList[i]->name == b.DielectricList[j]->name
                      ? lcs[i + 1][j + 1] + 1
                      : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  TPairs anchors;
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (a.DielectricList[i]->name == b.DielectricList[j]->name) {
      anchors.emplace_back(static_cast<int>(i), static_cast<int>(j));
      ++i;
      ++j;
    } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  TPairs pairs;
  int i0 = 0, j0 = 0;
  anchors.emplace_back(static_cast<int>(n), static_cast<int>(m));  // closes the last gap
  for (const auto& [ia, jb] : anchors) {
    for (int k = 0; i0 + k < ia && j0 + k < jb; ++k) pairs.emplace_back(i0 + k, j0 + k);
    if (ia < static_cast<int>(n)) pairs.emplace_back(ia, jb);
    i0 = ia + 1;
    j0 = jb + 1;
  }
  return pairs;
}

// Metals and vias: passes over keys from the most to the least specific; in
// each, the k-th unmatched object of a key in A pairs with the k-th in B.
TPairs MatchInPasses(int countA, int countB,
                     const std::vector<std::function<std::string(bool, int)>>& keys) {
  std::vector<bool> usedA(static_cast<size_t>(countA)), usedB(static_cast<size_t>(countB));
  TPairs pairs;
  for (const auto& key : keys) {
    std::map<std::string, std::vector<int>> waiting;  // key -> unmatched B objects
    for (int j = 0; j < countB; ++j)
      if (!usedB[static_cast<size_t>(j)]) {
        std::string k = key(false, j);
        if (!k.empty()) waiting[k].push_back(j);
      }
    std::map<std::string, size_t> taken;
    for (int i = 0; i < countA; ++i) {
      if (usedA[static_cast<size_t>(i)]) continue;
      const std::string k = key(true, i);
      if (k.empty()) continue;
      const auto it = waiting.find(k);
      if (it == waiting.end()) continue;
      size_t& next = taken[k];
      if (next >= it->second.size()) continue;
      const int j = it->second[next++];
      usedA[static_cast<size_t>(i)] = usedB[static_cast<size_t>(j)] = true;
      pairs.emplace_back(i, j);
    }
  }
  // The rest by list order.
  int j = 0;
  for (int i = 0; i < countA; ++i) {
    if (usedA[static_cast<size_t>(i)]) continue;
    while (j < countB && usedB[static_cast<size_t>(j)]) ++j;
    if (j >= countB) break;
    usedA[static_cast<size_t>(i)] = usedB[static_cast<size_t>(j)] = true;
    pairs.emplace_back(i, j);
  }
  return pairs;
}

constexpr char kSep = '\x1f';

// A level's text, a number in its plain decimal form.
std::string LevelKey(const TLevel& level) {
  return level.Kind() == TLevelKind::Number ? IntToStr(level.Value()) : level.Text();
}

template <typename T>
std::vector<std::function<std::string(bool, int)>> MatchKeys(
    const Tmatl& a, const Tmatl& b, const std::vector<std::unique_ptr<T>> Tmatl::*list,
    std::function<std::string(const T&)> levels) {
  auto at = [&a, &b, list](bool inA, int i) -> const T& {
    return *((inA ? a : b).*list)[static_cast<size_t>(i)];
  };
  return {
      [=](bool inA, int i) {
        const T& o = at(inA, i);
        return o.MetalName + kSep + o.LayerName + kSep + levels(o) + kSep + "1";
      },
      [=](bool inA, int i) {
        const T& o = at(inA, i);
        return o.MetalName + kSep + o.LayerName + kSep + "2";
      },
      [=](bool inA, int i) { return at(inA, i).MetalName + kSep + "3"; },
      [=](bool inA, int i) {
        const T& o = at(inA, i);
        return o.LayerName.empty() ? std::string() : o.LayerName + kSep + "4";
      },
  };
}

template <typename T, typename Compare>
void DiffList(TObjectKind kind, const std::vector<std::unique_ptr<T>>& listA,
              const std::vector<std::unique_ptr<T>>& listB, const TPairs& pairs,
              std::function<std::string(const T&)> nameOf, Compare compare,
              std::vector<TObjectDiff>& out) {
  std::vector<int> partnerOfA(listA.size(), -1);
  std::vector<bool> matchedB(listB.size());
  for (const auto& [i, j] : pairs) {
    partnerOfA[static_cast<size_t>(i)] = j;
    matchedB[static_cast<size_t>(j)] = true;
  }
  for (size_t i = 0; i < listA.size(); ++i) {
    TObjectDiff d;
    d.kind = kind;
    d.indexA = static_cast<int>(i);
    d.name = nameOf(*listA[i]);
    const int j = partnerOfA[i];
    if (j < 0) {
      d.change = TDiffChange::Removed;
    } else {
      d.indexB = j;
      d.fields = compare(*listA[i], *listB[static_cast<size_t>(j)]);
      if (d.fields.empty()) continue;
    }
    out.push_back(std::move(d));
  }
  for (size_t j = 0; j < listB.size(); ++j) {
    if (matchedB[j]) continue;
    TObjectDiff d;
    d.change = TDiffChange::Added;
    d.kind = kind;
    d.indexB = static_cast<int>(j);
    d.name = nameOf(*listB[j]);
    out.push_back(std::move(d));
  }
}

}  // namespace

std::vector<TObjectDiff> DiffStackups(const Tmatl& a, const Tmatl& b, double tolerance) {
  std::vector<TObjectDiff> out;
  const TPairs dielectrics = MatchDielectrics(a, b);
  // Level k of A is the interface under A's dielectric k: it names the same
  // interface as level j of B when those two dielectrics are matched.
  std::vector<int> partner(a.DielectricList.size(), -1);
  for (const auto& [i, j] : dielectrics) partner[static_cast<size_t>(i)] = j;
  const TSameLevel sameLevel = [&](const TLevel& x, const TLevel& y) {
    auto named = [](const TLevel& l) {
      return l.Kind() == TLevelKind::Top || l.Kind() == TLevelKind::Ground || l.empty();
    };
    if (named(x) || named(y)) return x == y;
    const std::optional<int> k = a.LevelNumber(x), j = b.LevelNumber(y);
    if (!k || !j || *k < 0 || *k >= a.DielectricCount() || *j < 0 || *j >= b.DielectricCount())
      return SameLevelText(x, y);
    return partner[static_cast<size_t>(*k)] == *j;
  };
  DiffList<TDielectric>(
      TObjectKind::Dielectric, a.DielectricList, b.DielectricList, dielectrics,
      [](const TDielectric& d) { return d.name; },
      [&](const TDielectric& x, const TDielectric& y) {
        return CompareDielectrics(x, y, tolerance);
      },
      out);

  const auto metalKeys = MatchKeys<TMetal>(a, b, &Tmatl::MetalList,
                                           [](const TMetal& m) { return LevelKey(m.SonLevel); });
  DiffList<TMetal>(
      TObjectKind::Metal, a.MetalList, b.MetalList,
      MatchInPasses(a.MetalCount(), b.MetalCount(), metalKeys),
      [](const TMetal& m) { return m.MetalName; },
      [&](const TMetal& x, const TMetal& y) { return CompareMetals(x, y, tolerance, sameLevel); },
      out);

  // The two levels of a via in a fixed order, so a swapped pair matches.
  const auto viaKeys = MatchKeys<TVia>(a, b, &Tmatl::ViaList, [](const TVia& v) {
    std::string x = LevelKey(v.SonLevel), y = LevelKey(v.SonToLevel);
    if (y < x) std::swap(x, y);
    return x + kSep + y;
  });
  DiffList<TVia>(
      TObjectKind::Via, a.ViaList, b.ViaList, MatchInPasses(a.ViaCount(), b.ViaCount(), viaKeys),
      [](const TVia& v) { return v.MetalName; },
      [&](const TVia& x, const TVia& y) { return CompareVias(x, y, tolerance, sameLevel); }, out);
  return out;
}

std::vector<std::string> FormatDiff(const TObjectDiff& d) {
  const std::string what = ObjectKindName(d.kind) + " " + Quoted(d.name);
  const std::string rowA = "A row " + IntToStr(d.indexA + 1);
  const std::string rowB = "B row " + IntToStr(d.indexB + 1);
  switch (d.change) {
    case TDiffChange::Removed:
      return {"- " + what + " (" + rowA + ")"};
    case TDiffChange::Added:
      return {"+ " + what + " (" + rowB + ")"};
    case TDiffChange::Changed:
      break;
  }
  std::vector<std::string> lines;
  for (const TFieldChange& f : d.fields)
    lines.push_back("~ " + what + " (" + rowA + ", " + rowB + "): " + f.field + " " + f.ShownA() +
                    " -> " + f.ShownB());
  return lines;
}
