// Sonnet project reader: any bytes, read once through a small buffer (as the
// command line reads a file, with a buffer size from the first byte so that
// lines and line ends fall across buffer boundaries) and once through the kept
// Import/Export text (as the editor does). Neither may crash or hang, both
// must give the same stack-up and message, and the kept text must be the
// input decoded as a text file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/matl/MatlRecords.h"
#include "formats/son/ImportSon.h"
#include "model/TextFile.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Tmatl streamed;
  TImportMemo streamedMemo;
  streamedMemo.keepLines = false;
  std::string bytes = input;
  const std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  const std::string streamedMessage = ImportSonBytes(bytes, streamed, streamedMemo, chunk);

  Tmatl kept;
  TImportMemo keptMemo;
  bytes = input;
  const std::string keptMessage = ImportSonBytes(bytes, kept, keptMemo);

  if (streamedMessage != keptMessage || MatlLines(streamed) != MatlLines(kept) ||
      streamedMemo.encoding != keptMemo.encoding || !streamedMemo.lines.empty() ||
      streamedMemo.text || !keptMemo.lines.empty())
    std::abort();
  TextEncoding encoding;
  if (!keptMemo.text || keptMemo.text->text() != DecodeText(input, encoding) ||
      encoding != keptMemo.encoding)
    std::abort();
  kept.SetDependencies();
  for (const auto& v : kept.ViaList) {
    kept.GetEffectiveViaLength(*v);
    kept.GetViaDielectric(*v);
  }
  return 0;
}
