// Reading and regenerating material files, writing them and the number
// format they use, each over growing sizes so that the fitted order shows
// how the time grows (linearly for all of them).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"
#include "model/Str_util.h"
#include "model/TextFile.h"
#include "model/matl.h"

namespace {

// 254 dielectrics, n metals and n vias, and a GDSII mapping for each metal.
std::string MakeMaterialFile(int n) {
  std::string text;
  for (int i = 0; i < 254; ++i)
    text += "DIEL " + std::to_string(1 + i % 7) + " 4.1 1 0.001 0 0 \"Oxide" + std::to_string(i) +
            "\"\r\n";
  for (int i = 0; i < n; ++i)
    text += "METAL M" + std::to_string(i) + " 0 0 0 0 0 3 \"Alu\" " + std::to_string(i % 253) +
            " \"ThickMetalModel\" 35000000 1.2 0 2 \"Default\"\r\n";
  for (int i = 0; i < n; ++i)
    text += "VIA V" + std::to_string(i) + " 0 0 0 0 0 40 \"W\" " + std::to_string(i % 200) +
            " GND \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\" \r\n";
  for (int i = 0; i < n; ++i) text += "GDSLAYER M" + std::to_string(i) + " 31\r\n";
  return text;
}

void BM_ReadAndRegenerateMaterialFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string bytes = MakeMaterialFile(n);
  for (auto _ : state) {
    TextEncoding enc;
    const std::string text = DecodeText(bytes, enc);
    Tmatl matl;
    ReadMatlText(text, matl);
    matl.SetDependencies();
    std::vector<std::string> lines = MatlLines(matl);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * (254 + 3 * n));
}
BENCHMARK(BM_ReadAndRegenerateMaterialFile)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Where a file puts its mapping lines.
enum class TMappingOrder {
  kAfterAllRecords,   // as the writer puts them
  kAfterEachRecord,   // each record followed by its own mappings
  kBeforeEachRecord,  // each record preceded by mappings (which then map nothing)
};

// n metals and n vias, each with a GDSII and a DXF mapping, over 254 dielectrics.
std::string MakeMappedFile(int n, TMappingOrder order) {
  std::string text, mappings;
  for (int i = 0; i < 254; ++i)
    text += "DIEL 2 4.1 1 0.001 0 0 \"Oxide" + std::to_string(i) + "\"\r\n";
  auto add = [&](const std::string& record, const std::string& layer) {
    const std::string own =
        "GDSLAYER " + layer + " 31\r\nDXFLAYER " + layer + " \"" + layer + " dxf\"\r\n";
    if (order == TMappingOrder::kBeforeEachRecord) text += own;
    text += record;
    if (order == TMappingOrder::kAfterEachRecord) text += own;
    if (order == TMappingOrder::kAfterAllRecords) mappings += own;
  };
  for (int i = 0; i < n; ++i)
    add("METAL M" + std::to_string(i) + " 0 0 0 0 0 3 \"Alu\" " + std::to_string(i % 253) +
            " \"ThickMetalModel\" 35000000 1.2 0 2 \"Default\"\r\n",
        "M" + std::to_string(i));
  for (int i = 0; i < n; ++i)
    add("VIA V" + std::to_string(i) + " 0 0 0 0 0 40 \"W\" " + std::to_string(i % 200) +
            " GND \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\" \r\n",
        "V" + std::to_string(i));
  return text + mappings;
}

// Reading n metals and n vias with their mapping lines in the given order.
void BM_ReadMappedMaterialFile(benchmark::State& state, TMappingOrder order) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeMappedFile(n, order);
  for (auto _ : state) {
    Tmatl matl;
    ReadMatlText(text, matl);
    benchmark::DoNotOptimize(matl.MetalList.data());
    const bool mapped = !matl.MetalList.empty() && !matl.MetalList.back()->GDSLayer.empty();
    if (mapped != (order != TMappingOrder::kBeforeEachRecord))
      state.SkipWithError("the mapping lines did not map as the order says");
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK_CAPTURE(BM_ReadMappedMaterialFile, writer_order, TMappingOrder::kAfterAllRecords)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(BM_ReadMappedMaterialFile, after_each_record, TMappingOrder::kAfterEachRecord)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(BM_ReadMappedMaterialFile, before_each_record, TMappingOrder::kBeforeEachRecord)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Writing the material-file lines of n metals and n vias (with their
// mappings) over 254 dielectrics: almost every field is a number.
void BM_WriteMaterialFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeMappedFile(n, TMappingOrder::kAfterAllRecords);
  Tmatl matl;
  ReadMatlText(text, matl);
  for (auto _ : state) {
    std::vector<std::string> lines = MatlLines(matl);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_WriteMaterialFile)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The general number format over n values of many magnitudes.
void BM_FormatGeneral(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(n));
  double x = 0.1;
  for (int i = 0; i < n; ++i) {
    values.push_back(i % 3 == 0 ? x : i % 3 == 1 ? 35000000.0 + i : 1.0 / (i + 3));
    x = x * 7.3 > 1e30 ? 1e-12 : x * 7.3;
  }
  for (auto _ : state)
    for (double v : values) benchmark::DoNotOptimize(FormatGeneral(v));
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FormatGeneral)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
