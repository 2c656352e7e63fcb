#include "cli/CheckCommands.h"

#include <cmath>
#include <new>
#include <nlohmann/json.hpp>

#include "check/Check.h"
#include "check/Diff.h"

namespace {

using nlohmann::ordered_json;

void PrintFinding(const std::string& file, const TFinding& f, std::ostream& stream) {
  stream << file << ": " << SeverityName(f.severity) << ": " << f.message << "\n";
}

ordered_json FindingJson(const std::string& file, const TFinding& f) {
  ordered_json j;
  j["file"] = file;
  j["severity"] = SeverityName(f.severity);
  j["kind"] = ObjectKindName(f.kind);
  j["index"] = f.index;
  j["name"] = f.name;
  j["rule"] = f.rule;
  if (!f.fields.empty()) j["fields"] = f.fields;
  j["message"] = f.message;
  return j;
}

std::string Dump(const ordered_json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int RunCheckCommand(const std::string& file, const std::string& forKind, bool json,
                    const TOpenStackup& open, std::ostream& out, std::ostream& err) {
  TCheckTarget target = TCheckTarget::None;
  if (!forKind.empty() && !CheckTargetByName(forKind, target)) {
    std::string kinds;
    const std::vector<std::string> names = CheckTargetNames();
    for (size_t i = 0; i < names.size(); ++i)
      kinds += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    err << "plystack-cli: unknown kind \"" << forKind << "\" for --for; use " << kinds << "\n";
    return 2;
  }
  const auto r = open(file);
  if (!r) return 1;
  const std::vector<TFinding> findings = CheckStackup(*r->matl, target);
  if (json) {
    ordered_json j;
    j["file"] = file;
    j["for"] = forKind;
    j["findings"] = ordered_json::array();
    for (const TFinding& f : findings) j["findings"].push_back(FindingJson(file, f));
    out << Dump(j) << "\n";
  } else {
    for (const TFinding& f : findings) PrintFinding(file, f, out);
  }
  return HasErrors(findings) ? 1 : 0;
}

int RunDiffCommand(const std::string& fileA, const std::string& fileB, double tolerance, bool json,
                   const TOpenStackup& open, std::ostream& out, std::ostream& err,
                   const TCompareStackups& compare) {
  if (!(tolerance >= 0) || !std::isfinite(tolerance)) {
    err << "plystack-cli: --tolerance must be a finite number of 0 or more\n";
    return 2;
  }
  const auto a = open(fileA);
  if (!a) return 1;
  const auto b = open(fileB);
  if (!b) return 1;
  std::vector<TObjectDiff> diffs;
  try {
    diffs = compare ? compare(*a->matl, *b->matl, tolerance)
                    : DiffStackups(*a->matl, *b->matl, tolerance);
  } catch (const std::bad_alloc&) {
    // Both files were read: it is the comparison that ran out of memory.
    err << "plystack-cli: not enough memory to compare \"" << fileA << "\" with \"" << fileB
        << "\"\n";
    return 1;
  }
  if (json) {
    ordered_json j;
    j["a"] = fileA;
    j["b"] = fileB;
    j["tolerance"] = tolerance;
    j["equal"] = diffs.empty();
    j["differences"] = ordered_json::array();
    for (const TObjectDiff& d : diffs) {
      ordered_json x;
      x["change"] = d.change == TDiffChange::Added     ? "added"
                    : d.change == TDiffChange::Removed ? "removed"
                                                       : "changed";
      x["kind"] = ObjectKindName(d.kind);
      x["name"] = d.name;
      x["indexA"] = d.indexA;
      x["indexB"] = d.indexB;
      x["fields"] = ordered_json::array();
      for (const TFieldChange& f : d.fields)
        x["fields"].push_back({{"field", f.field}, {"a", f.a}, {"b", f.b}});
      j["differences"].push_back(x);
    }
    out << Dump(j) << "\n";
  } else {
    for (const TObjectDiff& d : diffs)
      for (const std::string& line : FormatDiff(d)) out << line << "\n";
  }
  return diffs.empty() ? 0 : 1;
}

bool ReportConvertFindings(const Tmatl& matl, const std::string& kind, const std::string& file,
                           bool strict, std::ostream& err) {
  TCheckTarget target = TCheckTarget::None;
  CheckTargetByName(kind, target);
  const std::vector<TFinding> findings = CheckStackup(matl, target);
  // A layer map without any mapping is refused by the export itself, which says so.
  bool errors = false;
  for (const TFinding& f : findings) {
    if (f.severity == TSeverity::Info || f.rule == "map-nothing-mapped") continue;
    PrintFinding(file, f, err);
    errors = errors || f.severity == TSeverity::Error;
  }
  if (strict && errors) {
    err << "plystack-cli: nothing written: --strict refuses to write a file with errors\n";
    return false;
  }
  return true;
}
