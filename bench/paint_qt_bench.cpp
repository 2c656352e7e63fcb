// Painting the scene of a large stack-up (254 dielectrics, metals and vias)
// into an 850 x 1000 image, as the preview does on every paint; the whole
// round of building plus painting; and painting stack-ups of 5,000 to 20,000
// metals and vias (MakeScaledStackup), for the growth order.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <string>

#include "LargeStackup.h"
#include "drawing/CrossSection.h"
#include "paint/PaintScene.h"

namespace {

void BM_PaintCrossSection(benchmark::State& state) {
  TBenchStackup s(TBenchShape::Large, 0,
                  DisplayModeFromNumber(static_cast<int>(state.range(0)), TDisplayMode::Fixed));
  const TScene scene = BuildCrossSection(s.matl, 850, 1000, s.prefs, {});
  QImage image(850, 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintScene(painter, scene);
  }
}
BENCHMARK(BM_PaintCrossSection)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BuildAndPaintCrossSection(benchmark::State& state) {
  TBenchStackup s(TBenchShape::Large);
  for (auto _ : state) {
    QImage image = RenderCrossSectionImage(s.matl, s.prefs, 850, 1000);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_BuildAndPaintCrossSection)->Unit(benchmark::kMillisecond);

// A preview zoomed to 20000 rows, scrolled to the middle: only the exposed
// window of 850 x 662 pixels is painted.
void BM_PaintZoomedWindow(benchmark::State& state) {
  TBenchStackup s(TBenchShape::Large);
  const TScene scene = BuildCrossSection(s.matl, 850, 20000, s.prefs, {});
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

// Paints the shape's picture into a fresh white image on every iteration. N
// is the argument, or the number of drawn elements when elementsAreN.
void PaintFresh(benchmark::State& state, TBenchShape shape, bool elementsAreN) {
  TBenchStackup s(shape, state.range(0));
  const TScene scene = BuildCrossSection(s.matl, 850, 1000, s.prefs, {});
  QImage image(850, 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintScene(painter, scene);
  }
  state.counters["elements"] = static_cast<double>(scene.elements.size());
  state.SetComplexityN(elementsAreN ? static_cast<int64_t>(scene.elements.size()) : state.range(0));
}

// Painting the scene of 5,000 to 20,000 metals and vias (the argument, five
// metals per level) into an 850 x 1000 image, like `plystack-cli render` and
// the preview fitted to its window.
void BM_PaintCrossSectionScaled(benchmark::State& state) {
  PaintFresh(state, TBenchShape::Scaled, false);
}
BENCHMARK(BM_PaintCrossSectionScaled)->Apply(LargeStackupSizes);

// The same metals and vias on 250 levels, where every via is drawn once per
// metal position on its level: the drawn elements grow with the square of the
// argument, so N is the number of drawn elements.
void BM_PaintCrossSectionFixedLevels(benchmark::State& state) {
  PaintFresh(state, TBenchShape::FixedLevels, true);
}
BENCHMARK(BM_PaintCrossSectionFixedLevels)->Apply(LargeStackupSizes);

// The preview's repaint of the same picture: its label layouts are kept
// between paints, so only the drawing is left.
void BM_RepaintCrossSectionScaled(benchmark::State& state) {
  TBenchStackup s(TBenchShape::Scaled, state.range(0));
  const TScene scene = BuildCrossSection(s.matl, 850, 1000, s.prefs, {});
  QImage image(850, 1000, QImage::Format_RGB32);
  TLabelLayoutCache cache;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintScene(painter, scene, image.rect(), &cache);
  }
  state.counters["texts"] = static_cast<double>(cache.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepaintCrossSectionScaled)->Apply(LargeStackupSizes);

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
