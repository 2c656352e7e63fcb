// Painting the scene of a large stack-up (254 dielectrics, metals and vias)
// into an 850 x 1000 image, as the preview does on every paint; and the whole
// round of building plus painting.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <string>

#include "drawing/CrossSection.h"
#include "paint/PaintScene.h"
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

void BM_PaintCrossSection(benchmark::State& state) {
  Tmatl matl;
  MakeLargeStackup(matl);
  Preferences prefs;
  prefs.DisplayMode = static_cast<int>(state.range(0));
  SetDisplaySettings(matl, prefs);
  matl.SetDependencies();
  const TScene scene = BuildCrossSection(matl, 850, 1000, prefs, {});
  QImage image(850, 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintScene(painter, scene);
  }
}
BENCHMARK(BM_PaintCrossSection)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BuildAndPaintCrossSection(benchmark::State& state) {
  Tmatl matl;
  MakeLargeStackup(matl);
  Preferences prefs;
  SetDisplaySettings(matl, prefs);
  matl.SetDependencies();
  for (auto _ : state) {
    QImage image = RenderCrossSectionImage(matl, prefs, 850, 1000);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_BuildAndPaintCrossSection)->Unit(benchmark::kMillisecond);

// A preview zoomed to 20000 rows, scrolled to the middle: only the exposed
// window of 850 x 662 pixels is painted.
void BM_PaintZoomedWindow(benchmark::State& state) {
  Tmatl matl;
  MakeLargeStackup(matl);
  Preferences prefs;
  SetDisplaySettings(matl, prefs);
  matl.SetDependencies();
  const TScene scene = BuildCrossSection(matl, 850, 20000, prefs, {});
  QImage window(850, 662, QImage::Format_RGB32);
  const QRect exposed(0, 9000, 850, 662);
  for (auto _ : state) {
    window.fill(Qt::white);
    QPainter painter(&window);
    painter.translate(0, -exposed.top());
    PaintScene(painter, scene, exposed);
  }
}
BENCHMARK(BM_PaintZoomedWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
