// Material-file reader: any bytes, told from binary data, decoded and parsed
// line by line, then the derived data and the regenerated text, must neither
// crash nor hang.
#include <cstdint>
#include <string_view>

#include "formats/common/InputText.h"
#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"
#include "model/TextFile.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)HoldsBinaryData(bytes);
  TextEncoding enc;
  const std::string text = DecodeText(bytes, enc);
  Tmatl matl;
  ReadMatlText(text, matl);
  matl.SetDependencies();
  for (const auto& v : matl.ViaList) {
    matl.GetEffectiveViaLength(*v);
    matl.GetViaDielectric(*v);
  }
  MatlLines(matl);
  return 0;
}
