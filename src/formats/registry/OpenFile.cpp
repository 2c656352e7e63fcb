#include "formats/registry/OpenFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "formats/ads2011/ImportSubst.h"
#include "formats/kicad/KicadBoard.h"
#include "formats/matl/MatlReader.h"
#include "formats/procfile/ImportProcfile.h"
#include "formats/slm/ImportSLM.h"
#include "formats/son/ImportSon.h"
#include "formats/stackxml/StackXml.h"
#include "model/FileName.h"
#include "model/Str_util.h"

TReaderKind ChooseReader(const std::string& path) {
  if (path.find(".matl") != std::string::npos) return TReaderKind::Matl;
  if (path.find(".slm") != std::string::npos) return TReaderKind::SLM;
  if (path.find(".subst") != std::string::npos) return TReaderKind::Subst;
  if (path.find(".son") != std::string::npos) return TReaderKind::Son;
  if (path.find("procfile") != std::string::npos) return TReaderKind::Procfile;
  const std::string name = UpperText(ExtractFileName(path));
  auto endsWith = [&](const std::string& ext) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  if (endsWith(".KICAD_PCB")) return TReaderKind::KicadBoard;
  if (endsWith(".XML") && IsStackXmlFile(path)) return TReaderKind::StackXml;
  return TReaderKind::None;
}

namespace {

std::string LoadMaterialFile(const std::string& path, TOpenResult& r) {
  std::string text;
  if (!ReadTextFile(path, text, r.matlEncoding, r.error)) return {};
  if (r.importMemo.keepLines) {
    r.matlText = SplitLines(text);
    TMatlReader reader(*r.matl);
    for (const auto& line : r.matlText) reader.ParseLine(line);
  } else {
    // Without the Material File tab the lines are parsed where they lie.
    ReadMatlText(text, *r.matl);
  }
  r.fileRead = true;
  return {};
}

// The open formats' readers report a failed read instead of a message.
void TakeFormatResult(TFormatReadResult result, TOpenResult& r) {
  r.matl = std::move(result.matl);
  if (result.failed)
    r.error = result.Message();
  else
    r.message = result.Message();
  r.fileRead = !result.failed;
}

}  // namespace

TOpenResult OpenStackupFile(const std::string& path, const Preferences& prefs,
                            bool keepImportText) {
  TOpenResult r;
  r.filename = path;
  r.importMemo.keepLines = keepImportText;
  r.inputFiles.push_back(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    r.error = std::filesystem::exists(path, ec) ? "Cannot open file \"" + path + "\": not a file"
                                                : "File not found: \"" + path + "\"";
    return r;
  }
  const TReaderKind kind = ChooseReader(path);
  if (kind != TReaderKind::None && !std::ifstream(path, std::ios::binary)) {
    // A file that is there but cannot be read is reported like a missing one
    // rather than shown as an empty import.
    r.error = "Cannot open file \"" + path + "\": " + std::strerror(errno);
    return r;
  }
  switch (kind) {
    case TReaderKind::None:
      r.error = "No reader for \"" + path +
                "\": the path must contain .matl, .slm, .subst, .son or procfile, or end in "
                ".kicad_pcb, or in .xml with a <Stackup> root element";
      return r;
    case TReaderKind::StackXml:
    case TReaderKind::KicadBoard: {
      // The input is shown on the Import/Export tab, as the other importers do.
      std::string text;
      if (!ReadTextFile(path, text, r.importMemo.encoding, r.error)) return r;
      if (r.importMemo.keepLines) {
        r.importMemo.lines = SplitLines(text);
        r.importMemo.set = true;
      }
      TakeFormatResult(kind == TReaderKind::StackXml ? ReadStackXml(text) : ReadKicadBoard(text),
                       r);
      return r;
    }
    case TReaderKind::Matl:
      r.message = LoadMaterialFile(path, r);
      return r;
    case TReaderKind::SLM:
      r.message = ImportSLMFile(path, *r.matl, r.importMemo);
      break;
    case TReaderKind::Subst:
      r.inputFiles.push_back(ExtractFilePath(path) + "materials.matdb");
      r.message = ImportSubstFile(path, *r.matl, r.importMemo);
      break;
    case TReaderKind::Son:
      r.message = ImportSonFile(path, *r.matl, r.importMemo);
      break;
    case TReaderKind::Procfile:
      r.inputFiles.push_back(ExtractFilePath(path) + "p2lvsfile");
      r.inputFiles.push_back(ExtractFilePath(path) + "lvsfile");
      r.message = ImportProcfile(path, *r.matl, r.importMemo, prefs, r.filename);
      break;
  }
  r.fileRead = true;
  r.failed = r.importMemo.failed;
  return r;
}
