// An editing command with its refresh, and one undo, on a full document: 254
// dielectrics, 254 metals and 254 vias. A command takes a snapshot of the
// stack-up before and after it (for its undo step) on top of the refresh; an
// undo restores a snapshot and refreshes. Both should stay within a frame at
// 60 Hz (16.7 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <memory>
#include <string>

#include "prefs/Preferences.h"
#include "ui/MatlForm.h"
#include "ui/ObjectDialogs.h"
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
  return text;
}

struct Document {
  ScriptedPrompts prompts;
  ScriptedObjectDialogs dialogs;
  Preferences prefs;
  QTemporaryDir dir;
  std::unique_ptr<TMatlForm> form;
  std::unique_ptr<TPreviewForm> preview;

  Document() {
    prefs.DisplayMode = TDisplayMode::SemiProportional;
    const QString path = dir.filePath("full.matl");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(FullStackupText()));
    f.close();
    form = std::make_unique<TMatlForm>(prompts, dialogs, prefs);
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
  bool Full() const {
    const Tmatl& m = *form->aMatl();
    return m.DielectricCount() == 254 && m.MetalCount() == 254 && m.ViaCount() == 254;
  }
};

// Move a metal down and back up: each is one command (snapshots, refresh,
// undo step).
void BM_MoveMetalCommand(benchmark::State& state) {
  Document doc;
  if (!doc.Full()) {
    state.SkipWithError("stack-up not loaded");
    return;
  }
  doc.form->PageControl1->setCurrentWidget(doc.form->MetalsSheet);
  doc.form->SelectRows(doc.form->MetalGrid, 100, 100);
  bool down = true;
  for (auto _ : state) {
    (down ? doc.form->MoveDown1 : doc.form->MoveUp1)->trigger();
    down = !down;
  }
  if (doc.form->UndoStack->count() == 0) state.SkipWithError("no step recorded");
}
BENCHMARK(BM_MoveMetalCommand)->Unit(benchmark::kMillisecond);

// Delete a dielectric (levels renumbered below it) with its refresh.
void BM_DeleteDielectricCommand(benchmark::State& state) {
  Document doc;
  doc.form->SelectRows(doc.form->DielectricGrid, 50, 50);
  for (auto _ : state) {
    doc.form->Delete1->trigger();
    state.PauseTiming();
    doc.form->UndoStack->undo();
    state.ResumeTiming();
  }
  if (!doc.Full()) state.SkipWithError("undo did not bring the layer back");
}
BENCHMARK(BM_DeleteDielectricCommand)->Unit(benchmark::kMillisecond);

// One undo: the whole stack-up restored from a snapshot and refreshed.
void BM_UndoOneStep(benchmark::State& state) {
  Document doc;
  doc.form->SelectRows(doc.form->DielectricGrid, 50, 50);
  doc.form->Delete1->trigger();
  for (auto _ : state) {
    doc.form->UndoStack->undo();
    state.PauseTiming();
    doc.form->UndoStack->redo();
    state.ResumeTiming();
  }
  if (doc.form->aMatl()->DielectricCount() != 253) state.SkipWithError("redo failed");
}
BENCHMARK(BM_UndoOneStep)->Unit(benchmark::kMillisecond);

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
