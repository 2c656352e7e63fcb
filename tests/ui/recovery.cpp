// Recovery copies of changed documents: what the autosave writes and when a
// copy goes away, the offer at the next start after a run that did not close
// (scripted and through the real dialog), and the files of the recovery
// folder that are never offered or deleted.
#include "ui/Recovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "formats/matl/MatlRecords.h"
#include "ui/MainForm.h"
#include "ui/MatlForm.h"
#include "ui/PreviewForm.h"
#include "ui/Prompts.h"
#include "ui/RecentFiles.h"

namespace {

QString Data(const QString& relative) { return QString(PLYSTACK_TEST_DATA) + "/" + relative; }

struct Frame {
  ScriptedPrompts prompts;
  TMainForm main{prompts};
  QList<QList<TRecoveryEntry>> offers;  // what each scripted offer listed
  TRecoveryDecision answer;
  // Replaces the recovery dialog by a scripted decision.
  void Script(const TRecoveryDecision& decision) {
    answer = decision;
    main.AskRecovery = [this](QWidget*, const QList<TRecoveryEntry>& entries) {
      offers << entries;
      return answer;
    };
  }
};

// A document of a copy of the example with one dielectric made 4 thick.
TMatlForm* OpenChanged(Frame& f, const QString& path) {
  TMatlForm* doc = f.main.OpenDocument(path);
  doc->aMatl()->DielectricList[0]->thickness = 4;
  doc->UpdateAll();
  // Changed behind the undo stack's back: marked by hand.
  doc->ExistChanges = true;
  return doc;
}

QStringList FolderFiles() {
  return QDir(TRecoveryStore::DefaultFolder()).entryList(QDir::Files, QDir::Name);
}

QStringList Copies() {
  return QDir(TRecoveryStore::DefaultFolder()).entryList({"*.matl"}, QDir::Files, QDir::Name);
}

}  // namespace

class RecoveryTest : public QObject {
  Q_OBJECT
  QTemporaryDir work;

  QString CopyOfExample(const QString& name) {
    const QString path = work.path() + "/" + name;
    QFile::remove(path);
    QFile::copy(Data("ui/example.matl"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }

 private slots:
  void init() { QDir(TRecoveryStore::DefaultFolder()).removeRecursively(); }

  void folderIsUnderTheTestRunsDataFolder() {
    QVERIFY(TRecoveryStore::DefaultFolder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    QVERIFY(TRecoveryStore::DefaultFolder().endsWith("/plystack/recovery"));
  }

  void autosaveCopiesOnlyChangedDocuments() {
    Frame f;
    const QString changedPath = CopyOfExample("changed.matl");
    const QString keptPath = CopyOfExample("kept.matl");
    const QByteArray original = [&] {
      QFile file(changedPath);
      file.open(QIODevice::ReadOnly);
      return file.readAll();
    }();
    TMatlForm* changed = OpenChanged(f, changedPath);
    TMatlForm* kept = f.main.OpenDocument(keptPath);
    QVERIFY(changed->ExistChanges);
    QVERIFY(!kept->ExistChanges);
    QCOMPARE(f.main.AutosaveTimer->interval(), TMainForm::kAutosaveIntervalMs);
    QVERIFY(f.main.AutosaveTimer->isActive());

    f.main.AutosaveNow();
    QCOMPARE(Copies().size(), 1);
    const QString copy = f.main.Recovery->CopyOf(changed);
    QVERIFY(QFile::exists(copy));
    QVERIFY(f.main.Recovery->CopyOf(kept).isEmpty());
    // The copy holds the changed stack-up; the document's own file is as it was.
    std::string text, error;
    TextEncoding encoding;
    QVERIFY(ReadTextFile(copy.toStdString(), text, encoding, error));
    QCOMPARE(SplitLines(text), MatlLines(*changed->aMatl()));
    QFile own(changedPath);
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), original);
    // The sidecar names the document and the time of the copy.
    QFile sidecar(QString(copy).replace(".matl", ".json"));
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject info = QJsonDocument::fromJson(sidecar.readAll()).object();
    QCOMPARE(info.value("path").toString(), changedPath);
    const QDateTime saved =
        QDateTime::fromString(info.value("saved").toString(), Qt::ISODateWithMs);
    QVERIFY(saved.isValid());
    QVERIFY(qAbs(saved.secsTo(QDateTime::currentDateTimeUtc())) < 60);
  }

  // Every way a document stops having unsaved changes removes its copy.
  void copyGoesAwayWhenChangesAreSavedOrDeclined_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("saved") << "save";
    QTest::newRow("closed, answered No") << "close-no";
    QTest::newRow("closed, answered Yes") << "close-yes";
    QTest::newRow("frame closed, answered No") << "exit-no";
  }
  void copyGoesAwayWhenChangesAreSavedOrDeclined() {
    QFETCH(QString, how);
    Frame f;
    TMatlForm* doc = OpenChanged(f, CopyOfExample("doc.matl"));
    f.main.AutosaveNow();
    QCOMPARE(Copies().size(), 1);
    if (how == "save") {
      QVERIFY(doc->SaveMatlFile());
    } else if (how == "close-no" || how == "close-yes") {
      f.prompts.answers = {how == "close-no" ? TAnswer::No : TAnswer::Yes};
      f.main.FileClose1Execute();
      QVERIFY(f.main.Documents().isEmpty());
    } else {
      f.prompts.answers = {TAnswer::No};
      QVERIFY(f.main.close());
    }
    QCOMPARE(Copies(), QStringList());
  }

  void copyStaysWhileTheCloseIsCancelled() {
    Frame f;
    OpenChanged(f, CopyOfExample("doc.matl"));
    f.main.AutosaveNow();
    f.prompts.answers = {TAnswer::Cancel};
    f.main.FileClose1Execute();
    QCOMPARE(f.main.Documents().size(), 1);
    QCOMPARE(Copies().size(), 1);
  }

  // Exit with two changed documents, No for the first and Cancel for the
  // second: both stay open and changed, the first keeps its copy through the
  // next autosave, and closing it later asks again.
  void cancelledExitKeepsEveryDocumentChanged() {
    Frame f;
    TMatlForm* first = OpenChanged(f, CopyOfExample("first.matl"));
    TMatlForm* second = OpenChanged(f, CopyOfExample("second.matl"));
    QCOMPARE(f.main.Documents(), (QList<TMatlForm*>{first, second}));
    f.main.AutosaveNow();
    QCOMPARE(Copies().size(), 2);
    f.prompts.answers = {TAnswer::No, TAnswer::Cancel};
    QVERIFY(!f.main.close());
    QCOMPARE(f.main.Documents().size(), 2);
    QVERIFY(first->ExistChanges);
    QVERIFY(second->ExistChanges);
    f.main.AutosaveNow();
    QCOMPARE(Copies().size(), 2);
    QVERIFY(!f.main.Recovery->CopyOf(first).isEmpty());
    f.prompts.questions.clear();
    f.prompts.answers = {TAnswer::Cancel};
    f.main.MdiArea->setActiveSubWindow(f.main.SubWindowOf(first));
    f.main.FileClose1Execute();
    QCOMPARE(f.prompts.questions.size(), 1);
    QVERIFY(f.prompts.questions[0].contains("first.matl"));
    for (TMatlForm* doc : f.main.Documents()) doc->ExistChanges = false;
  }

  // A copy that cannot be written leaves a lasting sign in the status bar
  // until a round of copies succeeds.
  void failedCopyStaysShownUntilACopySucceeds() {
    Frame f;
    f.main.show();
    OpenChanged(f, CopyOfExample("doc.matl"));
    // A folder that cannot be made: its parent is a file.
    const QString blocker = work.path() + "/not_a_folder";
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TRecoveryStore* good = f.main.Recovery;
    TRecoveryStore bad(blocker + "/recovery");
    f.main.Recovery = &bad;
    f.main.AutosaveNow();
    QVERIFY(f.main.RecoveryWarning->isVisible());
    QVERIFY(f.main.RecoveryWarning->toolTip().contains("doc.matl"));
    // The status bar's own message goes; the sign stays.
    f.main.statusBar()->clearMessage();
    QVERIFY(f.main.RecoveryWarning->isVisible());
    f.main.Recovery = good;
    f.main.AutosaveNow();
    QVERIFY(!f.main.RecoveryWarning->isVisible());
    for (TMatlForm* doc : f.main.Documents()) doc->ExistChanges = false;
  }

  void copyOfARunThatDidNotCloseIsRecovered() {
    const QString path = CopyOfExample("crashed.matl");
    std::vector<std::string> lines;
    {
      // A run that ends without closing its windows leaves its copies.
      auto crashed = std::make_unique<Frame>();
      TMatlForm* doc = OpenChanged(*crashed, path);
      lines = MatlLines(*doc->aMatl());
      crashed->main.AutosaveNow();
    }
    QCOMPARE(Copies().size(), 1);

    Frame f;
    f.Script({{0}, {}});
    f.main.FormShow();
    QCOMPARE(f.offers.size(), 1);
    QCOMPARE(f.offers[0].size(), 1);
    QCOMPARE(f.offers[0][0].originalPath, path);
    QCOMPARE(f.main.Documents().size(), 1);
    TMatlForm* doc = f.main.Documents().first();
    QCOMPARE(doc->filename, path);
    QCOMPARE(doc->windowTitle(), path + "[*]");
    QVERIFY(doc->isWindowModified());
    QCOMPARE(doc->PreviewForm->windowTitle(), path + " - stackup preview");
    QVERIFY(doc->ExistChanges);
    QCOMPARE(MatlLines(*doc->aMatl()), lines);
    QCOMPARE(doc->aMatl()->DielectricList[0]->thickness, 4.0);
    // The copy's own path never goes on the recent-files list.
    for (const QString& recent : ReadRecentFiles())
      QVERIFY2(!recent.startsWith(TRecoveryStore::DefaultFolder()), qPrintable(recent));
    // The copy now belongs to this run: one copy, not offered to another run
    // while this one is going.
    QCOMPARE(Copies().size(), 1);
    QVERIFY(QFile::exists(f.main.Recovery->CopyOf(doc)));
    Frame other;
    QVERIFY(other.main.Recovery->Orphans().isEmpty());
    // Saving writes the original file and removes the copy.
    QVERIFY(doc->SaveMatlFile());
    QCOMPARE(Copies(), QStringList());
    std::string text, error;
    TextEncoding encoding;
    QVERIFY(ReadTextFile(path.toStdString(), text, encoding, error));
    QCOMPARE(SplitLines(text), lines);
  }

  void declinedCopiesAreDeletedAndLaterOnesKept_data() {
    QTest::addColumn<bool>("discard");
    QTest::newRow("discard") << true;
    QTest::newRow("decide later") << false;
  }
  void declinedCopiesAreDeletedAndLaterOnesKept() {
    QFETCH(bool, discard);
    {
      Frame crashed;
      OpenChanged(crashed, CopyOfExample("a.matl"));
      crashed.main.AutosaveNow();
    }
    Frame f;
    f.Script(discard ? TRecoveryDecision{{}, {0}} : TRecoveryDecision{});
    f.main.OfferRecovery();
    QCOMPARE(f.offers.size(), 1);
    QVERIFY(f.main.Documents().isEmpty());
    QCOMPARE(Copies().size(), discard ? 0 : 1);
    QCOMPARE(f.main.Recovery->Orphans().size(), discard ? 0 : 1);
    if (discard) QCOMPARE(FolderFiles(), QStringList());  // the session's lock file too
  }

  void noOfferWithoutCopies() {
    Frame f;
    f.Script({});
    f.main.FormShow();
    QVERIFY(f.offers.isEmpty());
  }

  // Files of the folder whose names this program does not make are neither
  // offered nor deleted.
  void foreignFilesAreLeftAlone() {
    QDir().mkpath(TRecoveryStore::DefaultFolder());
    const QString folder = TRecoveryStore::DefaultFolder();
    for (const QString& name : {QString("notes"), QString("x_1"), QString("../outside")}) {
      QFile json(folder + "/" + name + ".json");
      QVERIFY(json.open(QIODevice::WriteOnly));
      json.write(R"({"path": "/etc/passwd", "saved": "2020-01-01T00:00:00Z"})");
      json.close();
      QFile matl(folder + "/" + name + ".matl");
      QVERIFY(matl.open(QIODevice::WriteOnly));
    }
    const QStringList before = FolderFiles();
    Frame f;
    f.Script({{}, {0, 1, 2}});
    f.main.OfferRecovery();
    QVERIFY(f.offers.isEmpty());
    QCOMPARE(FolderFiles(), before);
    QVERIFY(QFile::exists(folder + "/../outside.json"));
    QFile::remove(folder + "/../outside.json");
    QFile::remove(folder + "/../outside.matl");
  }

  // The real dialog: one copy checked, one unchecked; Recover Selected opens
  // the checked one and deletes the other.
  void realDialogRecoversTheCheckedCopies() {
    const QString first = CopyOfExample("first.matl");
    const QString second = CopyOfExample("second.matl");
    {
      Frame crashed;
      OpenChanged(crashed, first);
      crashed.main.AutosaveNow();
      QTest::qWait(5);  // the copies are offered oldest first
      OpenChanged(crashed, second);
      crashed.main.AutosaveNow();
    }
    QCOMPARE(Copies().size(), 2);
    Frame f;
    QStringList rows;
    QTimer::singleShot(0, &f.main, [&rows] {
      auto* dialog = qobject_cast<TRecoveryDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      for (int i = 0; i < dialog->List->topLevelItemCount(); ++i)
        rows << dialog->List->topLevelItem(i)->text(0);
      QCOMPARE(dialog->List->topLevelItem(1)->checkState(0), Qt::Checked);
      dialog->List->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(dialog->RecoverButton, Qt::LeftButton);
    });
    f.main.OfferRecovery();
    QCOMPARE(rows, QStringList({"first.matl", "second.matl"}));
    QCOMPARE(f.main.Documents().size(), 1);
    QCOMPARE(f.main.Documents().first()->filename, first);
    QVERIFY(f.main.Documents().first()->ExistChanges);
    QCOMPARE(f.main.Recovery->Orphans().size(), 0);
    QCOMPARE(Copies().size(), 1);  // the recovered document's copy in this run
  }

  // Esc on the real dialog keeps every copy for the next start.
  void realDialogEscapeKeepsTheCopies() {
    {
      Frame crashed;
      OpenChanged(crashed, CopyOfExample("a.matl"));
      crashed.main.AutosaveNow();
    }
    Frame f;
    QTimer::singleShot(0, &f.main, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.main.OfferRecovery();
    QVERIFY(f.main.Documents().isEmpty());
    QCOMPARE(Copies().size(), 1);
  }
};

int main(int argc, char** argv) {
  // Settings and recovery copies go to folders of this run, never the user's own.
  QTemporaryDir config, data;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  qputenv("XDG_STATE_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  RecoveryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "recovery.moc"
