// Every writer on any stack-up a material file can describe: no crash, hang,
// or exception other than the conversion error of a box preference.
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/asitic/write_Asitic.h"
#include "formats/empire/write_Empire.h"
#include "formats/html/write_HTML.h"
#include "formats/layermap/write_layermap.h"
#include "formats/matl/MatlReader.h"
#include "formats/son/write_son.h"
#include "model/Str_util.h"
#include "model/TextFile.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextEncoding enc;
  const std::string text =
      DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), enc);
  Tmatl matl;
  ReadMatlText(text, matl);
  matl.SetDependencies();
  const Tmatl& stackup = matl;
  Preferences prefs;
  std::vector<std::string> lines;
  WriteSonProject(stackup, lines, 13, prefs);
  WriteSonProject(stackup, lines, 12, prefs);
  WriteGDSLayerMap(stackup, lines);
  WriteDXFLayerMap(stackup, lines);
  WriteHTML(stackup, lines, "C:\\x\\y.html");
  WriteEmpireModel(stackup, lines, prefs);
  AsiticExportNotice(stackup);
  WriteAsiticTechFile(stackup, lines, "y.tek", prefs);
  EncodeLines(lines, TextEncoding::Ansi);
  return 0;
}
