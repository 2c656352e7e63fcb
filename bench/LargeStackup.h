// The large stack-up the drawing and painting benchmarks share: 254
// dielectrics, one metal on each level (one level holds two) and 254 vias.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "model/matl.h"
#include "prefs/DisplaySettings.h"
#include "prefs/Preferences.h"

inline void MakeLargeStackup(Tmatl& matl) {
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

// A stack-up of `items` metals and vias (half each), the same shape as
// bench/make_large_matl.sh writes: `levels` levels carry metals (0: items /
// 10, five metals on every level), spread evenly, and as many vias, each
// between a level and the next; one dielectric more than levels. Every third
// dielectric is lossy, every second metal thick, every fifth metal and via
// without a layer name. Each via is drawn once per metal position on its
// level, so with a fixed `levels` the drawn boxes grow with items squared.
inline void MakeScaledStackup(Tmatl& matl, int items, int levels = 0) {
  if (levels == 0) levels = items / 10;
  if (levels < 2) levels = 2;
  for (int i = 0; i <= levels; ++i) {
    auto d = TDielectric::CreateFromScratch();
    d->thickness = 0.5 + (i % 7) * 3.0;
    d->erel = 1.0 + (i % 12);
    d->sigma = i % 3 == 0 ? 10.0 : 0.0;
    d->name = "D" + std::to_string(i);
    matl.DielectricList.push_back(std::move(d));
  }
  const long long half = items / 2;
  for (long long i = 0; i < half; ++i) {
    auto m = TMetal::CreateFromScratch();
    m->LayerName = i % 5 == 0 ? "" : "M" + std::to_string(i);
    m->MetalName = "Cu" + std::to_string(i % 3);
    m->SonLevel = std::to_string(i * levels / half);
    m->SonMetalType = i % 2 == 0 ? "ThickMetalModel" : "Normal";
    m->sigma = 3.5e7;
    m->thickness = 1.0 + static_cast<double>(i % 4);
    matl.MetalList.push_back(std::move(m));
  }
  for (long long i = 0; i < half; ++i) {
    auto v = TVia::CreateFromScratch();
    v->LayerName = i % 5 == 0 ? "" : "V" + std::to_string(i);
    v->MetalName = "W";
    const long long level = i * (levels - 1) / half;
    v->SonLevel = std::to_string(level);
    v->SonToLevel = std::to_string(level + 1);
    matl.ViaList.push_back(std::move(v));
  }
}

// The stack-ups the drawing benchmarks draw, ready to draw: made, with the
// display mode applied and the derived data current, as the editor has them
// before every drawing.
enum class TBenchShape {
  Large,        // MakeLargeStackup
  Scaled,       // MakeScaledStackup(items): five metals on every level
  FixedLevels,  // MakeScaledStackup(items, 250): items / 500 metals on every level
};

struct TBenchStackup {
  Tmatl matl;
  Preferences prefs;

  explicit TBenchStackup(TBenchShape shape, long long items = 0,
                         TDisplayMode mode = TDisplayMode::Fixed) {
    if (shape == TBenchShape::Large)
      MakeLargeStackup(matl);
    else
      MakeScaledStackup(matl, static_cast<int>(items), shape == TBenchShape::FixedLevels ? 250 : 0);
    prefs.DisplayMode = mode;
    SetDisplaySettings(matl, prefs);
    matl.SetDependencies();
  }
};

// The sizes the large-stack-up families run at (metals and vias), with the
// order of growth fitted over them.
inline void LargeStackupSizes(benchmark::internal::Benchmark* b) {
  b->Arg(5000)->Arg(10000)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);
}
