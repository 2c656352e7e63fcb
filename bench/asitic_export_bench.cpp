// ASITIC export of N metals and N vias over 254 dielectrics: every metal has
// a layer name of its own, every via joins two neighbouring levels that carry
// metals. The time should grow linearly with N.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/asitic/write_Asitic.h"
#include "model/matl.h"

namespace {

void MakeStackup(Tmatl& matl, int n) {
  constexpr int kDielectrics = 254;
  for (int i = 0; i < kDielectrics; ++i) {
    auto d = TDielectric::CreateFromScratch();
    d->thickness = 1 + i % 5;
    d->erel = 4.1;
    d->sigma = i % 50 == 0 ? 10 : 0;
    d->name = "D" + std::to_string(i);
    matl.DielectricList.push_back(std::move(d));
  }
  for (int i = 0; i < n; ++i) {
    auto m = TMetal::CreateFromScratch();
    m->LayerName = "M" + std::to_string(i);
    m->MetalName = m->LayerName;
    m->SonLevel = std::to_string(i % (kDielectrics - 1));
    m->SonMetalType = "Normal";
    m->sigma = 3e7;
    m->thickness = 1;
    matl.MetalList.push_back(std::move(m));
  }
  for (int i = 0; i < n; ++i) {
    auto v = TVia::CreateFromScratch();
    v->LayerName = "V" + std::to_string(i);
    v->MetalName = v->LayerName;
    v->SonLevel = std::to_string(i % (kDielectrics - 2));
    v->SonToLevel = std::to_string(i % (kDielectrics - 2) + 1);
    v->sigma = 2e7;
    matl.ViaList.push_back(std::move(v));
  }
  matl.SetDependencies();
}

void BM_ExportAsitic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Tmatl matl;
  MakeStackup(matl, n);
  const Preferences prefs;
  std::vector<std::string> lines;
  for (auto _ : state) {
    WriteAsiticTechFile(matl, lines, "/tmp/big.tek", prefs);
    benchmark::DoNotOptimize(lines.data());
  }
  // Every via joins two metals, so each one has a section.
  if (lines.size() < static_cast<std::size_t>(16 * n))
    state.SkipWithError("not every metal and via was written");
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_ExportAsitic)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
