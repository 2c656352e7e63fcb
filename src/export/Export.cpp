#include "export/Export.h"

// Placeholder until the writers land.
const std::vector<TExportKind>& ExportKinds() {
  static const std::vector<TExportKind> kinds;
  return kinds;
}
const TExportKind* ExportKindByName(const std::string&) { return nullptr; }
std::string ExportFilterText() { return {}; }
std::string RunExport(int, const Tmatl&, const Preferences&, const std::string&, TImportMemo&,
                      const std::function<void(const std::string&)>&) {
  throw std::runtime_error("This export is not available yet.");
}
