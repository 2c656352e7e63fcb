// The refresh every edit ends with, on a full document: 254 dielectrics, 254
// metals and 254 vias (every table row in use), the material-file text
// regenerated and the preview redrawn. One refresh should fit in one frame at
// 60 Hz (16.7 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "prefs/Preferences.h"
#include "ui/MatlForm.h"
#include "ui/PreviewForm.h"
#include "ui/Prompts.h"

namespace {

std::string FullStackupText() {
  std::string text;
  const int n = 254;
  for (int i = 0; i < n; ++i)
    text += "DIEL " + std::to_string(1 + i % 7) + " " + std::to_string(2 + i % 9) + " 1 0.001 0 " +
            (i % 3 == 0 ? "0.5" : "0") + " \"D" + std::to_string(i) + "\"\r\n";
  for (int i = 0; i < n; ++i)
    text += "METAL L" + std::to_string(i) + " 0 0 0 0 0 3 \"Cu" + std::to_string(i) + "\" " +
            std::to_string(i % (n - 1)) + " \"" + (i % 2 ? "Normal" : "ThickMetalModel") +
            "\" 58000000 0.5 0 2 \"Default\"\r\n";
  for (int i = 0; i < n; ++i)
    text += "VIA V" + std::to_string(i) + " 0 0 0 0 0 40 \"W\" " + std::to_string(i % (n - 2)) +
            " " + std::to_string(i % (n - 2) + 1) +
            " \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\r\n";
  for (int i = 0; i < n; ++i)
    text += "GDSLAYER L" + std::to_string(i) + " " + std::to_string(i) + "\r\n";
  return text;
}

struct Document {
  ScriptedPrompts prompts;
  Preferences prefs;
  QTemporaryDir dir;
  std::unique_ptr<TMatlForm> form;
  std::unique_ptr<TPreviewForm> preview;

  Document() {
    prefs.DisplayMode =
        TDisplayMode::SemiProportional;  // semi-proportional: every band height differs
    const QString path = dir.filePath("full.matl");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(FullStackupText()));
    f.close();
    form = std::make_unique<TMatlForm>(prompts, prefs);
    preview = std::make_unique<TPreviewForm>(prompts, prefs);
    form->LinkPreview(preview.get());
    form->LoadFile(path);
    form->show();
    preview->show();
    QApplication::processEvents();
  }
  ~Document() {
    form.reset();
    preview.reset();
  }
  // A small edit so every refresh has new texts to show.
  void Touch(int i) { form->aMatl()->DielectricList[0]->thickness = 1 + (i & 1); }
};

// UpdateAll with the preview's repaint carried out before the next refresh.
void BM_UpdateAllAndPaint(benchmark::State& state) {
  Document doc;
  if (doc.form->aMatl()->DielectricCount() != 254 || doc.form->aMatl()->ViaCount() != 254) {
    state.SkipWithError("stack-up not loaded");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    doc.Touch(i++);
    doc.form->UpdateAll();
    doc.preview->Drawing->repaint();
  }
}
BENCHMARK(BM_UpdateAllAndPaint)->Unit(benchmark::kMillisecond);

// UpdateAll alone (tables, material-file text, scene and hit list; the paint
// itself is left to the event loop).
void BM_UpdateAll(benchmark::State& state) {
  Document doc;
  int i = 0;
  for (auto _ : state) {
    doc.Touch(i++);
    doc.form->UpdateAll();
  }
}
BENCHMARK(BM_UpdateAll)->Unit(benchmark::kMillisecond);

// The preview's paint alone (scene rebuilt and painted).
void BM_PaintPreview(benchmark::State& state) {
  Document doc;
  for (auto _ : state) doc.preview->Drawing->repaint();
}
BENCHMARK(BM_PaintPreview)->Unit(benchmark::kMillisecond);

// Opening a Sonnet project of about 100 MB: the importer reads all of it (in
// the document's worker thread), the Import/Export tab shows all of it.
void BM_OpenLargeSonnetProject(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("large.son");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the project");
      return;
    }
    f.write(
        "LNG MIL\r\nMET \"Copper\" 1 NOR 58000000 0 1.4\r\nBOX 1 160 160 32 32 20 0\r\n"
        "      100 1 1 0 0 0 0 \"Air\"\r\n      25 9.8 1 0.0001 0 0 0 \"Alumina\"\r\n"
        "NUM 0\r\nEND GEO\r\n");
    const QByteArray line = "FREQ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\r\n";
    QByteArray block;
    for (int i = 0; i < 10000; ++i) block += line;
    while (f.size() < 100'000'000) f.write(block);
  }
  for (auto _ : state) {
    ScriptedPrompts prompts;
    Preferences prefs;
    TMatlForm form(prompts, prefs);
    form.LoadFile(path);
    benchmark::DoNotOptimize(form.aMatl());
  }
}
BENCHMARK(BM_OpenLargeSonnetProject)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
