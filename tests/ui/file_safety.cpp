// What the editor does before it writes over a file: the export asks before
// replacing any file it writes (more urgently for the file the document came
// from), the save and export questions list the stack-up's errors, and a
// file changed on disk by another program is neither overwritten unasked nor
// left unnoticed.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "formats/registry/Export.h"
#include "ui/MainForm.h"
#include "ui/MatlForm.h"
#include "ui/ObjectDialogs.h"
#include "ui/Prompts.h"

namespace {

QString Data(const QString& relative) { return QString(PLYSTACK_TEST_DATA) + "/" + relative; }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

int ExportIndex(const char* cliName) { return ExportKindByName(cliName)->filterIndex; }

// Runs check on the first modal dialog of type T that opens, then lets
// answer close it. Polls, as the dialog opens inside a nested event loop.
template <class T>
void OnDialog(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// Scripted answers, except the file dialogs, which are the real ones.
class RealFileDialogPrompts : public ScriptedPrompts {
 public:
  QtPrompts real;
  QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& preset,
                         const QString& filter, int& filterIndex,
                         const TSaveOptions& options = {}) override {
    savePresets << preset;
    saveOptions.push_back(options);
    return real.ChooseSaveFile(parent, title, preset, filter, filterIndex, options);
  }
};

// Scripted answers, except the questions with buttons of their own.
class RealChoicePrompts : public ScriptedPrompts {
 public:
  QtPrompts real;
  int AskChoice(QWidget* parent, const QString& title, const QString& text,
                const QStringList& buttons, int defaultIndex, int escapeIndex) override {
    choiceQuestions << text;
    return real.AskChoice(parent, title, text, buttons, defaultIndex, escapeIndex);
  }
};

template <class Prompts>
struct Frame {
  Prompts prompts;
  ScriptedObjectDialogs dialogs;
  TMainForm main{prompts};
  Frame() {
    main.ObjectDialogs = &dialogs;
    main.show();
  }
  ~Frame() {
    for (TMatlForm* doc : main.Documents()) doc->ExistChanges = false;
  }
};

}  // namespace

class FileSafetyTest : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

  QString Copy(const QString& relative, const QString& name) {
    const QString target = tmp.filePath(name);
    QFile::remove(target);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(Data(relative), target)) qFatal("cannot copy fixture");
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
  }

 private slots:
  void init() {
    QSettings s("Varnholt", "plyfile");
    s.clear();
    s.sync();
  }

  // The proposed name has no extension; the export's kind gives it one, and
  // the file that name then names is the project the document came from.
  void exportOverTheInputAsksFirst_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("named");  // files the question must name
    QTest::addColumn<bool>("readFrom");      // the question says the document came from them
    QTest::newRow("Sonnet project") << "son/worked_example.son"
                                    << "son13" << QStringList{"worked_example.son"} << true;
    QTest::newRow("ADS substrate and its database")
        << "subst/demo/demo.subst"
        << "subst" << QStringList{"demo.subst", "materials.matdb"} << true;
  }
  void exportOverTheInputAsksFirst() {
    QFETCH(QString, fixture);
    QFETCH(QString, kind);
    QFETCH(QStringList, named);
    QFETCH(bool, readFrom);
    const QString sub = QString("in_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    const QString folder = tmp.filePath(sub);
    const QString input = Copy(fixture, sub + "/" + QFileInfo(fixture).fileName());
    if (kind == "subst") Copy("subst/demo/materials.matdb", sub + "/materials.matdb");
    QMap<QString, QByteArray> before;
    for (const QString& name : named) before[name] = ReadAll(folder + "/" + name);

    Frame<ScriptedPrompts> f;
    TMatlForm* doc = f.main.OpenDocument(input);
    QVERIFY(doc);
    f.main.FileExportFilterIndex = ExportIndex(kind.toUtf8().constData());
    // The dialog's own answer: the proposed name as it stands, no extension.
    f.prompts.saveFiles.push_back(folder + "/" + QFileInfo(input).completeBaseName());
    f.main.FileExport1->trigger();
    // The dialog was told the kind's extension, and left the question to the
    // document, which knows every file the export writes.
    QCOMPARE(f.prompts.saveOptions.size(), std::size_t(1));
    const TSaveOptions& shown = f.prompts.saveOptions[0];
    QCOMPARE(shown.suffixes.value(f.main.FileExportFilterIndex - 1),
             QFileInfo(named.first()).suffix());
    QVERIFY(!shown.confirmOverwrite);
    // The first question, answered Cancel.
    QCOMPARE(f.prompts.lossQuestions.size(), 1);
    const QString question = f.prompts.lossQuestions.first();
    for (const QString& name : named) QVERIFY2(question.contains(name), qPrintable(question));
    QCOMPARE(question.contains("read from"), readFrom);
    // Cancel (the empty queue) keeps every file as it was.
    for (const QString& name : named) QCOMPARE(ReadAll(folder + "/" + name), before[name]);

    // Replace writes them.
    f.prompts.saveFiles.push_back(folder + "/" + QFileInfo(input).completeBaseName());
    f.prompts.goOnAnswers = {true, true, true};
    f.main.FileExport1->trigger();
    QVERIFY(ReadAll(folder + "/" + named.first()) != before[named.first()]);
  }

  void exportToAnotherExistingFileAsksAndANewOneDoesNot() {
    Frame<ScriptedPrompts> f;
    TMatlForm* doc = f.main.OpenDocument(Copy("ui/example.matl", "plain/example.matl"));
    QVERIFY(doc);
    const QString other = tmp.filePath("plain/other.son");
    WriteAll(other, "someone's project\n");
    doc->Export(ExportIndex("son13"), tmp.filePath("plain/other"));
    QCOMPARE(f.prompts.lossQuestions.size(), 1);
    QVERIFY(f.prompts.lossQuestions[0].contains("other.son"));
    QVERIFY(!f.prompts.lossQuestions[0].contains("read from"));
    QCOMPARE(ReadAll(other), QByteArray("someone's project\n"));
    // A new file gets no replace question, only the one about what a Sonnet
    // project loses.
    f.prompts.goOnAnswers = {true};
    doc->Export(ExportIndex("son13"), tmp.filePath("plain/fresh"));
    QCOMPARE(f.prompts.lossQuestions.size(), 2);
    QVERIFY(!f.prompts.lossQuestions[1].contains("fresh.son"));
    QVERIFY(f.prompts.lossQuestions[1].contains("loses its level"));
    QVERIFY(QFileInfo::exists(tmp.filePath("plain/fresh.son")));
  }

  // The real file dialog, offscreen: Enter on the proposed name returns the
  // name with the chosen kind's extension, and the question that follows
  // names the project it would replace.
  void realExportDialogAddsTheKindsExtensionBeforeTheQuestion() {
    const QString input = Copy("son/worked_example.son", "real/gaas.son");
    const QByteArray before = ReadAll(input);
    Frame<RealFileDialogPrompts> f;
    TMatlForm* doc = f.main.OpenDocument(input);
    QVERIFY(doc);
    f.main.FileExportFilterIndex = ExportIndex("son13");
    QString suffixShown, nameShown;
    bool seen = false;
    OnDialog<QFileDialog>([&](QFileDialog* dialog) {
      seen = true;
      suffixShown = dialog->defaultSuffix();
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      nameShown = edit ? edit->text() : QString();
      QTest::keyClick(edit ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Return);
    });
    f.main.FileExport1->trigger();
    QVERIFY(seen);
    QCOMPARE(suffixShown, QString("son"));
    QCOMPARE(nameShown, QString("gaas"));
    QCOMPARE(f.prompts.lossQuestions.size(), 1);
    QVERIFY2(f.prompts.lossQuestions[0].contains("gaas.son"),
             qPrintable(f.prompts.lossQuestions[0]));
    QVERIFY(f.prompts.lossQuestions[0].contains("read from"));
    QCOMPARE(ReadAll(input), before);
  }

  // Errors of the stack-up come first in the save and export questions, and
  // Cancel writes nothing.
  void saveAndExportListTheStackupsErrorsFirst() {
    const QString path = Copy("ui/negative_thickness.matl", "errors/negative_thickness.matl");
    const QByteArray before = ReadAll(path);
    Frame<ScriptedPrompts> f;
    TMatlForm* doc = f.main.OpenDocument(path);
    QVERIFY(doc);
    QVERIFY(!doc->SaveMatlFile());
    doc->Export(ExportIndex("son13"), tmp.filePath("errors/out"));
    QCOMPARE(f.prompts.lossQuestions.size(), 2);
    for (const QString& question : f.prompts.lossQuestions) {
      QVERIFY2(question.startsWith("The stack-up has errors"), qPrintable(question));
      QVERIFY2(question.contains("thickness", Qt::CaseInsensitive), qPrintable(question));
    }
    QCOMPARE(ReadAll(path), before);
    QVERIFY(!QFileInfo::exists(tmp.filePath("errors/out.son")));
  }

  // Another program replaced the file after it was opened: Save asks, with
  // Cancel as the default, and the three answers do what they say.
  void saveOverAFileChangedOnDiskAsks_data() {
    QTest::addColumn<int>("answer");  // 0 Overwrite, 1 Reload, 2 Cancel
    QTest::newRow("overwrite") << 0;
    QTest::newRow("reload") << 1;
    QTest::newRow("cancel") << 2;
  }
  void saveOverAFileChangedOnDiskAsks() {
    QFETCH(int, answer);
    const QString path = Copy("ui/example.matl", QString("disk%1/doc.matl").arg(answer));
    Frame<ScriptedPrompts> f;
    f.dialogs.answers = {true};
    f.dialogs.editDielectric = [](TDielectric& d) { d.thickness = 7; };
    TMatlForm* doc = f.main.OpenDocument(path);
    QVERIFY(doc);
    doc->DielectricGridDblClick();
    QVERIFY(doc->ExistChanges);
    const QByteArray theirs = ReadAll(path) + "DIEL 3 2 1 0 0 0 \"Theirs\"\n";
    // A rename over the file, as editors and version control do.
    WriteAll(path + ".new", theirs);
    QFile::remove(path);
    QFile::rename(path + ".new", path);

    if (answer != 2) f.prompts.choiceAnswers = {answer};
    const bool saved = doc->SaveMatlFile();
    QCOMPARE(f.prompts.choiceQuestions.size(), 1);
    QVERIFY(f.prompts.choiceQuestions[0].contains("doc.matl has changed on disk"));
    QCOMPARE(saved, answer == 0);
    if (answer == 0) {
      QVERIFY(ReadAll(path) != theirs);
      QVERIFY(!doc->ExistChanges);
      // Written by this window: the next save asks nothing.
      QVERIFY(doc->SaveMatlFile());
      QCOMPARE(f.prompts.choiceQuestions.size(), 1);
    } else {
      QCOMPARE(ReadAll(path), theirs);
    }
    if (answer == 1) {
      QCOMPARE(doc->aMatl()->DielectricCount(), 4);
      QVERIFY(!doc->ExistChanges);
    }
    if (answer == 2) QVERIFY(doc->ExistChanges);
  }

  // The real question: Enter takes the default, Cancel, and the file on disk
  // stays the other program's.
  void realChangedOnDiskQuestionDefaultsToCancel() {
    const QString path = Copy("ui/example.matl", "realdisk/doc.matl");
    Frame<RealChoicePrompts> f;
    TMatlForm* doc = f.main.OpenDocument(path);
    QVERIFY(doc);
    const QByteArray theirs = ReadAll(path) + "DIEL 3 2 1 0 0 0 \"Theirs\"\n";
    WriteAll(path, theirs);
    // The change may first be offered for reload (the window is active);
    // that offer is declined and then the save's question answered.
    QStringList buttons;
    QString defaultButton;
    auto* timer = new QTimer;
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, timer, [&, timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      if (box->text().contains("Reload it?")) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      timer->stop();
      timer->deleteLater();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    timer->start();
    QVERIFY(!doc->SaveMatlFile());
    QCOMPARE(buttons, (QStringList{"Overwrite", "Reload", "Cancel"}));
    QCOMPARE(defaultButton, QString("Cancel"));
    QCOMPARE(ReadAll(path), theirs);
  }

  // While the document is open, a change on disk is noticed and a reload
  // offered when the window is active; a kept version is not offered again,
  // and a save made by this window offers nothing.
  void changeOnDiskIsOfferedForReload() {
    const QString path = Copy("ui/example.matl", "watch/doc.matl");
    Frame<ScriptedPrompts> f;
    TMatlForm* doc = f.main.OpenDocument(path);
    QVERIFY(doc);
    QVERIFY(doc->SaveMatlFile());  // a save of its own (an atomic rename)
    doc->OfferReloadIfChangedOnDisk();
    QVERIFY(f.prompts.choiceQuestions.isEmpty());
    QSignalSpy changed(doc, &TMatlForm::fileChangedOnDisk);
    WriteAll(path, ReadAll(path) + "DIEL 3 2 1 0 0 0 \"Theirs\"\n");
    // The watcher follows the file across the rename of the save.
    QTRY_VERIFY(changed.count() >= 1);
    f.prompts.choiceAnswers = {1};  // keep this version
    doc->OfferReloadIfChangedOnDisk();
    QCOMPARE(f.prompts.choiceQuestions.size(), 1);
    doc->OfferReloadIfChangedOnDisk();
    QCOMPARE(f.prompts.choiceQuestions.size(), 1);
    // Changed once more: offered again; Reload reads it.
    WriteAll(path, ReadAll(path) + "DIEL 4 2 1 0 0 0 \"Again\"\n");
    f.prompts.choiceAnswers = {0};
    doc->OfferReloadIfChangedOnDisk();
    QCOMPARE(f.prompts.choiceQuestions.size(), 2);
    QCOMPARE(doc->aMatl()->DielectricCount(), 5);
  }
};

QTEST_MAIN(FileSafetyTest)
#include "file_safety.moc"
