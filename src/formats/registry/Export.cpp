#include "formats/registry/Export.h"

#include "formats/registry/Formats.h"
#include "model/TextFile.h"

const std::vector<TExportKind>& ExportKinds() {
  static const std::vector<TExportKind> kinds = [] {
    std::vector<TExportKind> list;
    for (int index = 1; const TFormat* f = FormatByExportIndex(index); ++index)
      list.push_back({index, f->exportCaption, f->pattern, f->extension, f->name});
    return list;
  }();
  return kinds;
}

const TExportKind* ExportKindByName(const std::string& cliName) {
  for (const auto& k : ExportKinds())
    if (k.cliName == cliName) return &k;
  return nullptr;
}

std::string ExportFilterText() {
  std::string text;
  for (const auto& k : ExportKinds()) {
    if (!text.empty()) text += "|";
    text += k.caption + "|" + k.pattern;
  }
  return text;
}

namespace {

// The export is saved in the encoding the Import/Export text was last read
// with when that had a byte-order mark, else as 8-bit text.
TextEncoding SaveEncoding(const TImportMemo& memo) {
  switch (memo.encoding) {
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      return memo.encoding;
    default:
      return TextEncoding::Ansi;
  }
}

}  // namespace

std::vector<std::string> ExportOutputPaths(int filterIndex, const std::string& fileName) {
  const TFormat* format = FormatByExportIndex(filterIndex);
  if (!format) return {};
  if (format->outputPaths) return format->outputPaths(fileName);
  return {ChangeFileExt(fileName, format->extension)};
}

std::string RunExport(int filterIndex, const Tmatl& matl, const Preferences& prefs,
                      const std::string& fileName, TImportMemo& memo,
                      const std::function<void(const std::string&)>& notify) {
  const TFormat* format = FormatByExportIndex(filterIndex);
  if (!format) return {};
  if (format->exportFiles) return format->exportFiles(matl, fileName, memo);
  if (format->refusal) {
    const std::string refusal = format->refusal(matl);
    if (!refusal.empty()) throw EExportRefused(refusal);
  }

  const std::string path = ChangeFileExt(fileName, format->extension);
  std::vector<std::string>& lines = memo.lines;
  memo.set = true;  // the Import/Export text now shows the export
  memo.text.reset();
  if (format->notice && notify) notify(format->notice(matl));
  std::vector<std::string> notices;
  format->write(matl, prefs, path, lines, notices);
  std::string notice;
  for (const auto& n : notices) notice += (notice.empty() ? "" : "\n") + n;
  if (notify && !notice.empty()) notify(notice);
  WriteTextFile(path, lines, SaveEncoding(memo));
  return path;
}
