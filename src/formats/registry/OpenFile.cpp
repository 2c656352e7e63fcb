#include "formats/registry/OpenFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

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
  const TFormat* format = FormatOfReader(kind);
  if (!format) {
    r.error = "No reader for \"" + path +
              "\": the path must contain .matl, .slm, .subst, .son or procfile, or end in "
              ".kicad_pcb, or in .xml with a <Stackup> root element";
    return r;
  }
  format->read(path, prefs, r);
  return r;
}
