// Building the cross-section scene of a large stack-up: 254 dielectrics, one
// metal on each level (one level holds two), and 254 vias
// between neighbouring levels, in every display mode. The preview rebuilds the
// scene on every paint, so this must stay far below one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <string>

#include "LargeStackup.h"
#include "drawing/CrossSection.h"
#include "prefs/DisplaySettings.h"

namespace {

void BM_BuildCrossSection(benchmark::State& state) {
  Tmatl matl;
  MakeLargeStackup(matl);
  Preferences prefs;
  prefs.DisplayMode = static_cast<int>(state.range(0));
  SetDisplaySettings(matl, prefs);
  matl.SetDependencies();
  size_t elements = 0;
  for (auto _ : state) {
    TScene scene = BuildCrossSection(matl, 850, 1000, prefs, {});
    elements = scene.elements.size();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_BuildCrossSection)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
