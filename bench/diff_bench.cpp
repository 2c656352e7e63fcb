// Comparing two large stack-ups that differ the way a round trip or an edit
// makes them differ: renamed, inserted and removed layers, a few layers moved,
// changed values on metals and vias. The fitted order shows how the time
// grows with the object count: N log N for distinct layer names (a longest
// increasing run), linear for repeated ones (a difference search whose cost
// follows the out-of-order names, few here).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "check/Diff.h"
#include "model/matl.h"

namespace {

// n dielectrics, n / 2 metals and n / 2 vias on them. The dielectrics'
// names are distinct, or with repeats only 64 names in turn (as real
// stack-ups repeat "Oxide"), which takes the general search.
std::unique_ptr<Tmatl> MakeStackup(int n, bool repeats) {
  auto m = std::make_unique<Tmatl>();
  for (int i = 0; i < n; ++i) {
    auto d = TDielectric::CreateFromScratch();
    d->name = "Layer" + std::to_string(repeats ? i % 64 : i);
    d->thickness = 0.5 + i % 7;
    d->erel = 1 + i % 12;
    m->DielectricList.push_back(std::move(d));
  }
  for (int i = 0; i < n / 2; ++i) {
    auto x = TMetal::CreateFromScratch();
    x->MetalName = "Cu" + std::to_string(i % 3);
    x->LayerName = "M" + std::to_string(i);
    x->SonLevel = std::to_string(i % (n - 1));
    x->thickness = 1 + i % 4;
    m->MetalList.push_back(std::move(x));
  }
  for (int i = 0; i < n / 2; ++i) {
    auto v = TVia::CreateFromScratch();
    v->MetalName = "W";
    v->LayerName = "V" + std::to_string(i);
    v->SonLevel = std::to_string(i % (n - 1));
    v->SonToLevel = std::to_string(i % (n - 1) + 1);
    m->ViaList.push_back(std::move(v));
  }
  return m;
}

// The same stack-up edited: one layer in 50 renamed, one in 97 removed, one
// new layer in 89 inserted, one pair in 200 swapped; one metal in 10 thicker,
// one via in 13 moved.
std::unique_ptr<Tmatl> Edited(int n, bool repeats) {
  auto m = MakeStackup(n, repeats);
  auto& D = m->DielectricList;
  for (size_t i = 0; i < D.size(); i += 50) D[i]->name += "_renamed";
  for (size_t i = 0; i + 1 < D.size(); i += 200)
    std::swap(D[i + 1], D[i + 2 < D.size() ? i + 2 : i]);
  for (size_t i = D.size(); i-- > 0;)
    if (i % 97 == 3) D.erase(D.begin() + static_cast<std::ptrdiff_t>(i));
  for (size_t i = 0; i < D.size(); i += 89) {
    auto d = TDielectric::CreateFromScratch();
    d->name = "Inserted" + std::to_string(i);
    D.insert(D.begin() + static_cast<std::ptrdiff_t>(i), std::move(d));
  }
  for (size_t i = 0; i < m->MetalList.size(); i += 10) m->MetalList[i]->thickness += 1;
  for (size_t i = 0; i < m->ViaList.size(); i += 13) m->ViaList[i]->SonToLevel = "GND";
  return m;
}

void DiffLargeStackups(benchmark::State& state, bool repeats) {
  const int n = static_cast<int>(state.range(0));
  const auto a = MakeStackup(n, repeats);
  const auto b = Edited(n, repeats);
  size_t found = 0;
  for (auto _ : state) {
    const auto diffs = DiffStackups(*a, *b);
    found = diffs.size();
    benchmark::DoNotOptimize(diffs.data());
  }
  state.counters["differences"] = static_cast<double>(found);
  state.SetComplexityN(2 * n);  // objects in each stack-up
}
void BM_DiffLargeStackups(benchmark::State& state) { DiffLargeStackups(state, false); }
void BM_DiffLargeStackupsRepeatedNames(benchmark::State& state) { DiffLargeStackups(state, true); }
// Each stack-up holds 2 n objects: 5k, 10k, 20k and 40k.
BENCHMARK(BM_DiffLargeStackups)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_DiffLargeStackupsRepeatedNames)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
