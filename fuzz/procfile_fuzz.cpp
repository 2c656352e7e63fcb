// Assura reader: the input is split at the first two 0x1E bytes into the
// procfile, the p2lvsfile and the lvsfile (a missing part is a missing file).
// Nothing may crash or hang, and the document name derived from a process
// line must stay a plain file name in the procfile's folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/matl/MatlRecords.h"
#include "formats/procfile/ImportProcfile.h"
#include "model/FileName.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  int present = 1;
  size_t start = 0;
  for (int k = 0; k < 2; ++k) {
    const size_t cut = input.find('\x1e', start);
    if (cut == std::string_view::npos) break;
    parts[k] = std::string(input.substr(start, cut - start));
    start = cut + 1;
    ++present;
  }
  parts[present - 1] = std::string(input.substr(start));

  TextEncoding encoding;
  const std::string procfile = DecodeText(parts[0], encoding);
  const std::string folder = "/fuzz/folder/";
  const std::string fileName = folder + "procfile";
  std::string documentName = fileName;
  Tmatl matl;
  TImportMemo memo;
  ImportProcfileTexts(fileName, procfile, encoding, present > 1 ? &parts[1] : nullptr,
                      present > 2 ? &parts[2] : nullptr, matl, memo, Preferences(), documentName);
  if (documentName != fileName) {
    // A derived name: "<process>.matl" directly in the procfile's folder.
    const std::string name = ExtractFileName(documentName);
    if (ExtractFilePath(documentName) != folder || name.size() < 6 ||
        name.compare(name.size() - 5, 5, ".matl") != 0 ||
        name.substr(0, name.size() - 5).find("..") != std::string::npos)
      std::abort();
  }
  matl.SetDependencies();
  MatlLines(matl);
  return 0;
}
