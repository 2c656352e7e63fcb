// Building the cross-section scene of a large stack-up: 254 dielectrics, one
// metal on each level (one level holds two), and 254 vias
// between neighbouring levels, in every display mode; and of stack-ups of
// 5,000 to 20,000 metals and vias (MakeScaledStackup), for the growth order. The preview rebuilds
// the scene on every paint, so this must stay far below one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <string>

#include "LargeStackup.h"
#include "drawing/CrossSection.h"

namespace {

void BM_BuildCrossSection(benchmark::State& state) {
  TBenchStackup s(TBenchShape::Large, 0,
                  DisplayModeFromNumber(static_cast<int>(state.range(0)), TDisplayMode::Fixed));
  size_t elements = 0;
  for (auto _ : state) {
    TScene scene = BuildCrossSection(s.matl, 850, 1000, s.prefs, {});
    elements = scene.elements.size();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_BuildCrossSection)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Builds a fresh scene of the shape's stack-up on every iteration. N is the
// argument, or the number of drawn elements when elementsAreN.
void BuildFresh(benchmark::State& state, TBenchShape shape, bool elementsAreN) {
  TBenchStackup s(shape, state.range(0));
  size_t elements = 0;
  for (auto _ : state) {
    TScene scene = BuildCrossSection(s.matl, 850, 1000, s.prefs, {});
    elements = scene.elements.size();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.SetComplexityN(elementsAreN ? static_cast<int64_t>(elements) : state.range(0));
}

// Scaling with the number of metals and vias (the argument), five metals per
// level: the drawn elements grow in proportion, so the fitted order should be
// N.
void BM_BuildCrossSectionScaled(benchmark::State& state) {
  BuildFresh(state, TBenchShape::Scaled, false);
}
BENCHMARK(BM_BuildCrossSectionScaled)->Apply(LargeStackupSizes);

// The same metals and vias on 250 levels: every via is drawn once per metal
// position on its level, so the drawn elements grow with the square of the
// argument. N is the number of drawn elements here, so the fitted order says
// how the time grows with what is drawn.
void BM_BuildCrossSectionFixedLevels(benchmark::State& state) {
  BuildFresh(state, TBenchShape::FixedLevels, true);
}
BENCHMARK(BM_BuildCrossSectionFixedLevels)->Apply(LargeStackupSizes);

// The preview's rebuild after a change: into the scene it keeps, whose
// lists keep their memory.
void BM_RebuildCrossSectionFixedLevels(benchmark::State& state) {
  TBenchStackup s(TBenchShape::FixedLevels, state.range(0));
  TScene scene;
  for (auto _ : state) {
    BuildCrossSection(scene, s.matl, 850, 1000, s.prefs, {});
    benchmark::DoNotOptimize(scene);
  }
  state.counters["elements"] = static_cast<double>(scene.elements.size());
  state.SetComplexityN(static_cast<int64_t>(scene.elements.size()));
}
BENCHMARK(BM_RebuildCrossSectionFixedLevels)->Apply(LargeStackupSizes);

}  // namespace

BENCHMARK_MAIN();
