// Reading and regenerating a material file of 254 dielectrics, 1000 metals
// and 1000 vias (about 2250 records with their mappings).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/TextFile.h"
#include "model/matl.h"

namespace {

std::string MakeMaterialFile() {
  std::string text;
  for (int i = 0; i < 254; ++i)
    text += "DIEL " + std::to_string(1 + i % 7) + " 4.1 1 0.001 0 0 \"Oxide" + std::to_string(i) +
            "\"\r\n";
  for (int i = 0; i < 1000; ++i)
    text += "METAL M" + std::to_string(i) + " 0 0 0 0 0 3 \"Alu\" " + std::to_string(i % 253) +
            " \"ThickMetalModel\" 35000000 1.2 0 2 \"Default\"\r\n";
  for (int i = 0; i < 1000; ++i)
    text += "VIA V" + std::to_string(i) + " 0 0 0 0 0 40 \"W\" " + std::to_string(i % 200) +
            " GND \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\" \r\n";
  for (int i = 0; i < 1000; ++i) text += "GDSLAYER M" + std::to_string(i) + " 31\r\n";
  return text;
}

void BM_ReadAndRegenerateMaterialFile(benchmark::State& state) {
  const std::string bytes = MakeMaterialFile();
  for (auto _ : state) {
    TextEncoding enc;
    const std::string text = DecodeText(bytes, enc);
    Tmatl matl;
    ForEachLine(text, [&](std::string_view line) { matl.ParseMatlString(line); });
    matl.SetDependencies();
    std::vector<std::string> lines = matl.GetMatlLines();
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * 3254);
}
BENCHMARK(BM_ReadAndRegenerateMaterialFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
