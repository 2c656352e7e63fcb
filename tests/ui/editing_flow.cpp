// Whole editing sessions as a user works them: a stack-up built from a new
// document, exported and read back, then undone step by step to the empty
// document; and a Sonnet import whose metals get their layer names, saved
// and reopened with nothing lost.
#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <memory>

#include "formats/registry/OpenFile.h"
#include "prefs/Preferences.h"
#include "ui/MatlForm.h"
#include "ui/ObjectDialogs.h"
#include "ui/PreviewForm.h"
#include "ui/Prompts.h"

namespace {

struct Doc {
  ScriptedPrompts prompts;
  ScriptedObjectDialogs dialogs;
  Preferences prefs;
  std::unique_ptr<TMatlForm> form;
  std::unique_ptr<TPreviewForm> preview;
  explicit Doc(const QString& path) {
    form = std::make_unique<TMatlForm>(prompts, dialogs, prefs);
    preview = std::make_unique<TPreviewForm>(prompts, prefs);
    form->LinkPreview(preview.get());
    form->LoadFile(path);
    form->show();
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
  ~Doc() {
    form.reset();
    preview.reset();
  }
  Tmatl& M() { return *form->aMatl(); }
  // Runs an action whose dialog answers OK after applying the edit.
  void Run(QAction* action) {
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    dialogs.answers.push_back(true);
    action->trigger();
    QVERIFY(dialogs.answers.empty());
  }
};

bool Drawn(const TPreviewForm& preview, const TMetal* metal) {
  for (const TDrawingItem& item : preview.Scene().items)
    if (const auto* const* m = std::get_if<TMetal*>(&item.theObject); m && *m == metal) return true;
  return false;
}

}  // namespace

class EditingFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void buildFromNewExportReadBackAndUndoEverything() {
    QTemporaryDir dir;
    Doc d(dir.filePath("unnamed1.matl"));
    TMatlForm& f = *d.form;

    // Three dielectrics, each added below the last one.
    struct Layer {
      const char* name;
      double thickness, erel;
    };
    const Layer layers[] = {{"Air", 1000, 1}, {"Oxide", 5, 4.1}, {"Silicon", 200, 11.9}};
    f.PageControl1->setCurrentWidget(f.DielectricsSheet);
    for (const Layer& layer : layers) {
      d.dialogs.editDielectric = [&layer](TDielectric& diel) {
        diel.name = layer.name;
        diel.thickness = layer.thickness;
        diel.erel = layer.erel;
      };
      f.SelectRows(f.DielectricGrid, d.M().DielectricCount(), d.M().DielectricCount());
      d.Run(f.AddDielectricBelow1);
    }
    QCOMPARE(d.M().DielectricCount(), 3);
    QCOMPARE(QString::fromStdString(d.M().DielectricList[2]->name), QString("Silicon"));

    // Two metals and a via joining them.
    f.PageControl1->setCurrentWidget(f.MetalsSheet);
    d.dialogs.editMetal = [](TMetal& m) {
      m.MetalName = "Alu";
      m.LayerName = "M1";
      m.SonLevel = "0";
      m.SonMetalType = "Normal";
      m.sigma = 3.5e7;
      m.thickness = 1;
    };
    d.Run(f.Add1);
    d.dialogs.editMetal = [](TMetal& m) {
      m.MetalName = "Cu";
      m.LayerName = "M2";
      m.SonLevel = "1";
      m.SonMetalType = "Normal";
      m.sigma = 5.8e7;
      m.thickness = 2;
    };
    d.Run(f.Add1);
    f.PageControl1->setCurrentWidget(f.ViasSheet);
    d.dialogs.editVia = [](TVia& v) {
      v.MetalName = "W";
      v.LayerName = "V1";
      v.SonLevel = "0";
      v.SonToLevel = "1";
      v.sigma = 1.8e7;
    };
    d.Run(f.Add1);
    QCOMPARE(d.M().MetalCount(), 2);
    QCOMPARE(d.M().ViaCount(), 1);
    QCOMPARE(f.UndoStack->count(), 6);
    QVERIFY(Drawn(*d.preview, d.M().MetalList[1].get()));

    // The Sonnet 13.52 project reads back with the same layers and materials.
    const QString son = dir.filePath("built.son");
    d.prompts.goOnAnswers = {true};
    f.Export(1, son);
    QVERIFY(!d.prompts.lossQuestions.isEmpty());
    QVERIFY2(d.prompts.lossQuestions.back().contains("loses its level"),
             qPrintable(d.prompts.lossQuestions.back()));
    QVERIFY2(d.prompts.errors.isEmpty(), qPrintable(d.prompts.errors.join("; ")));
    const TOpenResult back = OpenStackupFile(son.toStdString(), d.prefs, false);
    QVERIFY(back.matl);
    const Tmatl& r = *back.matl;
    QCOMPARE(r.DielectricCount(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(r.DielectricList[static_cast<size_t>(i)]->name, std::string(layers[i].name));
      QCOMPARE(r.DielectricList[static_cast<size_t>(i)]->thickness, layers[i].thickness);
      QCOMPARE(r.DielectricList[static_cast<size_t>(i)]->erel, layers[i].erel);
    }
    QStringList metals;
    for (const auto& m : r.MetalList)
      metals << QString::fromStdString(m->MetalName) + "/" + QString::number(m->sigma) + "/" +
                    QString::number(m->thickness);
    QVERIFY2(metals.contains("Alu/3.5e+07/1"), qPrintable(metals.join(", ")));
    QVERIFY2(metals.contains("Cu/5.8e+07/2"), qPrintable(metals.join(", ")));
    QCOMPARE(r.ViaCount(), 1);
    QCOMPARE(r.ViaList[0]->MetalName, std::string("W"));
    QCOMPARE(r.ViaList[0]->sigma, 1.8e7);

    // Every step undone gives the empty document back.
    while (f.UndoStack->canUndo()) f.UndoStack->undo();
    QCOMPARE(d.M().DielectricCount(), 0);
    QCOMPARE(d.M().MetalCount(), 0);
    QCOMPARE(d.M().ViaCount(), 0);
  }

  void sonnetMetalsGetLayerNamesAndKeepThemThroughSaveAndOpen() {
    QTemporaryDir dir;
    const QString saved = dir.filePath("placed.matl");
    {
      Doc d(QString(PLYSTACK_TEST_DATA) + "/son/worked_example.son");
      TMatlForm& f = *d.form;
      QCOMPARE(d.M().MetalCount(), 2);
      f.PageControl1->setCurrentWidget(f.MetalsSheet);
      for (int i = 0; i < d.M().MetalCount(); ++i) {
        const std::string name = "MET" + std::to_string(i);
        d.dialogs.editMetal = [name](TMetal& m) {
          m.LayerName = name;
          m.SonLevel = "0";
        };
        f.SelectRows(f.MetalGrid, i + 1, i + 1);
        d.Run(f.Edit1);
        QVERIFY(Drawn(*d.preview, d.M().MetalList[static_cast<size_t>(i)].get()));
      }
      d.prompts.saveFiles.push_back(saved);
      // The placed metals are no loss any more; the imported via still is.
      d.prompts.goOnAnswers = {true};
      QVERIFY(f.SaveMatlFile());
      QCOMPARE(d.prompts.lossQuestions.size(), 1);
      QVERIFY(d.prompts.lossQuestions[0].contains("ViaMetal"));
      QVERIFY(!d.prompts.lossQuestions[0].contains("Copper"));
    }
    Doc again(saved);
    QCOMPARE(again.M().MetalCount(), 2);
    for (int i = 0; i < 2; ++i) {
      const TMetal& m = *again.M().MetalList[static_cast<size_t>(i)];
      QCOMPARE(m.LayerName, "MET" + std::to_string(i));
      QCOMPARE(m.SonLevel, std::string("0"));
    }
    QCOMPARE(again.M().MetalList[0]->MetalName, std::string("Copper"));
    QCOMPARE(again.M().MetalList[0]->sigma, 5.8e7);
  }
};

int main(int argc, char** argv) {
  // The window places go to a settings folder of the test's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  EditingFlowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "editing_flow.moc"
