// Building the cross-section scene of a large stack-up: 254 dielectrics, one
// metal on each level (one level holds two), and 254 vias
// between neighbouring levels, in every display mode. The preview rebuilds the
// scene on every paint, so this must stay far below one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <string>

#include "drawing/CrossSection.h"
#include "prefs/DisplaySettings.h"

namespace {

void MakeLargeStackup(Tmatl& matl) {
  constexpr int kCount = 254;
  for (int i = 0; i < kCount; ++i) {
    auto d = TDielectric::CreateFromScratch();
    d->thickness = 0.5 + (i % 7) * 3.0;
    d->erel = 1.0 + (i % 12);
    d->sigma = i % 3 == 0 ? 10.0 : 0.0;
    d->name = "D" + std::to_string(i);
    matl.DielectricList.push_back(std::move(d));
  }
  for (int i = 0; i < kCount; ++i) {
    auto m = TMetal::CreateFromScratch();
    m->SonLevel = std::to_string(i % (kCount - 1));
    m->LayerName = i % 5 == 0 ? "" : "M" + std::to_string(i);
    m->SonMetalType = i % 2 == 0 ? "ThickMetalModel" : "Normal";
    m->thickness = 1.0 + (i % 4);
    m->sigma = 3.5e7;
    matl.MetalList.push_back(std::move(m));
  }
  for (int i = 0; i < kCount; ++i) {
    auto v = TVia::CreateFromScratch();
    v->SonLevel = std::to_string(i % (kCount - 1));
    v->SonToLevel = std::to_string(i % (kCount - 1) + 1);
    v->LayerName = "V" + std::to_string(i / 2);
    matl.ViaList.push_back(std::move(v));
  }
}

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
