// Sonnet project reader: any bytes, read once in place (as the command line
// does) and once through the kept Import/Export lines (as the editor does).
// Neither may crash or hang, and both must give the same stack-up and message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/ImportSon.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Tmatl streamed;
  TImportMemo streamedMemo;
  streamedMemo.keepLines = false;
  std::string bytes = input;
  const std::string streamedMessage = ImportSonBytes(bytes, streamed, streamedMemo);

  Tmatl kept;
  TImportMemo keptMemo;
  bytes = input;
  const std::string keptMessage = ImportSonBytes(bytes, kept, keptMemo);

  if (streamedMessage != keptMessage || streamed.GetMatlLines() != kept.GetMatlLines() ||
      streamedMemo.encoding != keptMemo.encoding || !streamedMemo.lines.empty())
    std::abort();
  kept.SetDependencies();
  for (const auto& v : kept.ViaList) {
    kept.GetEffectiveViaLength(*v);
    kept.GetViaDielectric(*v);
  }
  return 0;
}
