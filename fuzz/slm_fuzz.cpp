// ADS 2009 substrate reader: any bytes, decoded and parsed line by line, then
// the level assignment, the derived data and the regenerated text must
// neither crash nor hang.
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/matl/MatlRecords.h"
#include "formats/slm/matl_slm.h"
#include "model/TextFile.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextEncoding enc;
  const std::string text =
      DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), enc);
  Tmatl matl;
  ForEachLine(text, [&](std::string_view line) { ParseSLMString(matl, line); });
  std::string errors;
  SetMomentumLayers(matl, errors);
  matl.SetDependencies();
  for (const auto& v : matl.ViaList) {
    matl.GetEffectiveViaLength(*v);
    matl.GetViaDielectric(*v);
  }
  MatlLines(matl);
  return 0;
}
