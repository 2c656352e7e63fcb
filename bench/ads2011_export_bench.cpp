// ADS 2011 export (substrate and material database) of N metals and N vias,
// each of its own material, over 20 dielectrics: once into an empty folder,
// once into a folder whose materials.matdb already holds N materials (half
// of them the stack-up's own, which are updated in place, half others,
// which are kept). Both should grow linearly with N.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/ads2011/write_ADS2011.h"
#include "model/matl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDielectrics = 20;

void MakeStackup(Tmatl& matl, int n) {
  for (int i = 0; i < kDielectrics; ++i) {
    auto d = TDielectric::CreateFromScratch();
    d->thickness = 1 + i % 5;
    d->erel = 4.1;
    d->tane = 0.001;
    d->sigma = i % 7 == 3 ? 10 : 0;  // a few semiconductors
    d->name = "D" + std::to_string(i);
    matl.DielectricList.push_back(std::move(d));
  }
  for (int i = 0; i < n; ++i) {
    auto m = TMetal::CreateFromScratch();
    m->MetalName = "M" + std::to_string(i);
    m->SonLevel = std::to_string(i % (kDielectrics - 1));
    m->SonMetalType = i % 2 ? "Normal" : "ThickMetalModel";
    m->GDSLayer = std::to_string(i % 200);
    m->sigma = 3e7 + i;
    m->thickness = 1;
    matl.MetalList.push_back(std::move(m));
  }
  for (int i = 0; i < n; ++i) {
    auto v = TVia::CreateFromScratch();
    v->MetalName = "V" + std::to_string(i);
    v->SonLevel = std::to_string(i % (kDielectrics - 2));
    v->SonToLevel = std::to_string(i % (kDielectrics - 2) + 1);
    v->sigma = 2e7 + i;
    matl.ViaList.push_back(std::move(v));
  }
}

// A database of n materials as another export left it: the conductors of the
// first n/2 metals of the stack-up (exported as "<name>_big") and n/2 others.
std::string ExistingDatabase(int n) {
  std::string db = "<?xml version=\"1.0\"?>\n<Materials>\n  <Conductors>\n";
  for (int i = 0; i < n; ++i) {
    const std::string name = (i % 2 ? "Other" + std::to_string(i) : "M" + std::to_string(i / 2));
    db += "    <Conductor name=\"" + name +
          "_big\" parmtype=\"1\" real=\"1E7 Siemens/m\" imag=\"0\"/>\n";
  }
  db += "  </Conductors>\n  <Dielectrics>\n";
  for (int i = 0; i < kDielectrics; ++i)
    db += "    <Dielectric name=\"D" + std::to_string(i) + "_big\" er_real=\"3\"/>\n";
  db += "  </Dielectrics>\n</Materials>\n";
  return db;
}

void Export(benchmark::State& state, bool intoDatabase) {
  const int n = static_cast<int>(state.range(0));
  Tmatl matl;
  MakeStackup(matl, n);
  const fs::path dir =
      fs::temp_directory_path() / ("plystack_ads_bench_" + std::to_string(::getpid()));
  const std::string database = intoDatabase ? ExistingDatabase(n) : std::string();
  std::size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    if (intoDatabase) std::ofstream(dir / "materials.matdb", std::ios::binary) << database;
    TImportMemo memo;
    state.ResumeTiming();
    ExportADS2011(matl, (dir / "big.subst").string(), memo);
    lines = memo.lines.size();
  }
  // Every metal and via has its conductor line in the database.
  if (lines < static_cast<std::size_t>(2 * n))
    state.SkipWithError("not every material was written");
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_ExportADS2011_EmptyFolder(benchmark::State& state) { Export(state, false); }
void BM_ExportADS2011_IntoDatabase(benchmark::State& state) { Export(state, true); }

BENCHMARK(BM_ExportADS2011_EmptyFolder)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ExportADS2011_IntoDatabase)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
