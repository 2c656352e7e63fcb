#include "formats/registry/Export.h"

#include "formats/ads2011/write_ADS2011.h"
#include "formats/asitic/write_Asitic.h"
#include "formats/empire/write_Empire.h"
#include "formats/html/write_HTML.h"
#include "formats/layermap/write_layermap.h"
#include "formats/son/write_son.h"
#include "formats/stackxml/StackXml.h"
#include "model/TextFile.h"

const std::vector<TExportKind>& ExportKinds() {
  static const std::vector<TExportKind> kinds = {
      {1, "Sonnet 13.52 project ", "*.son", ".son", "son13"},
      {2, "Sonnet 12.52 project ", "*.son", ".son", "son12"},
      {3, "GDSII layer mapping", "*.lay", ".lay", "lay"},
      {4, "DXF layer mapping", "*.lyr", ".lyr", "lyr"},
      {5, "Documentation", "*.html", ".html", "html"},
      {6, "Empire XCcell 3D model", "*.gym", ".gym", "gym"},
      {7, "Asitic tech file", "*.tek", ".tek", "tek"},
      {8, "ADS 2011 substrate file", "*.subst", ".subst", "subst"},
      {9, "XML stack-up (open RFIC flows)", "*.xml", ".xml", "stackxml"},
  };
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
  for (const auto& k : ExportKinds()) {
    if (k.filterIndex != filterIndex) continue;
    if (filterIndex != 8) return {ChangeFileExt(fileName, k.extension)};
    std::vector<std::string> paths = {ChangeFileExt(fileName, k.extension),
                                      ADS2011DatabasePath(fileName)};
    for (const auto& b : ADS2011BackupPaths(paths[1])) paths.push_back(b);
    return paths;
  }
  return {};
}

std::string RunExport(int filterIndex, const Tmatl& matl, const Preferences& prefs,
                      const std::string& fileName, TImportMemo& memo,
                      const std::function<void(const std::string&)>& notify) {
  const TExportKind* kind = nullptr;
  for (const auto& k : ExportKinds())
    if (k.filterIndex == filterIndex) kind = &k;
  if (!kind) return {};
  if (filterIndex == 8) return ExportADS2011(matl, fileName, memo);

  if (filterIndex == 3 && !matl.ExistGDSMappings())
    throw EExportRefused(
        "No GDSII layer numbers are defined. Please add them before exporting a GDSII mapping "
        "file!");
  if (filterIndex == 4 && !matl.ExistDXFMappings())
    throw EExportRefused(
        "No DXF layer names are defined. Please add them before exporting a DXF mapping file!");

  const std::string path = ChangeFileExt(fileName, kind->extension);
  std::vector<std::string>& lines = memo.lines;
  memo.set = true;  // the Import/Export text now shows the export
  switch (filterIndex) {
    case 1:
      WriteSonProject(matl, lines, 13, prefs);
      break;
    case 2:
      WriteSonProject(matl, lines, 12, prefs);
      break;
    case 3:
      WriteGDSLayerMap(matl, lines);
      break;
    case 4:
      WriteDXFLayerMap(matl, lines);
      break;
    case 5:
      WriteHTML(matl, lines, path);
      break;
    case 6:
      if (notify) notify(EmpireExportNotice());
      WriteEmpireModel(matl, lines, prefs);
      break;
    case 7:
      if (notify) notify(AsiticExportNotice(matl));
      WriteAsiticTechFile(matl, lines, path, prefs);
      break;
    case 9: {
      std::vector<std::string> notices;
      WriteStackXml(matl, lines, notices);
      std::string notice;
      for (const auto& n : notices) notice += (notice.empty() ? "" : "\n") + n;
      if (notify && !notice.empty()) notify(notice);
      break;
    }
    default:
      return {};
  }
  WriteTextFile(path, lines, SaveEncoding(memo));
  return path;
}
