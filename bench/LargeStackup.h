// The large stack-up the drawing and painting benchmarks share: 254
// dielectrics, one metal on each level (one level holds two) and 254 vias.
#pragma once

#include <string>

#include "model/matl.h"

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
