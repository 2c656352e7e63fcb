// The frame window's conveniences: the recent-files list (its rule, the
// settings and the Open Recent menu with missing files), the Window menu's
// list of open windows, and the status-bar notes after save and export.
#include <sys/stat.h>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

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
};

// The menu's file entries (without the separator, "(none)" and "Clear list").
QList<QAction*> RecentEntries(QMenu* menu) {
  QList<QAction*> entries;
  for (QAction* a : menu->actions())
    if (a->data().isValid()) entries << a;
  return entries;
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* a : actions) texts << a->text();
  return texts;
}

QList<QAction*> WindowEntries(const TMainForm& main) {
  QList<QAction*> entries;
  for (QAction* a : main.WindowListGroup->actions())
    if (!a->isSeparator()) entries << a;
  return entries;
}

}  // namespace

class DesktopMenusTest : public QObject {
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
  void init() { WriteRecentFiles({}); }

  void recentListRule_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QStringList eight;
    for (int i = 1; i <= 8; ++i) eight << QString("/f/%1.matl").arg(i);
    // clang-format off
    QTest::newRow("first")           << QStringList{}                         << "/a/x.matl"     << QStringList{"/a/x.matl"};
    QTest::newRow("newest first")    << QStringList{"/a/x.matl"}              << "/a/y.matl"     << QStringList{"/a/y.matl", "/a/x.matl"};
    QTest::newRow("again moves up")  << QStringList{"/a/x.matl", "/a/y.matl"} << "/a/y.matl"     << QStringList{"/a/y.matl", "/a/x.matl"};
    QTest::newRow("other spelling")  << QStringList{"/a/x.matl", "/a/y.matl"} << "/a/b/../y.matl" << QStringList{"/a/y.matl", "/a/x.matl"};
    QTest::newRow("ninth drops last") << eight                                << "/f/9.matl"     << (QStringList{"/f/9.matl"} + eight.mid(0, 7));
    QTest::newRow("empty path")      << QStringList{"/a/x.matl"}              << ""              << QStringList{"/a/x.matl"};
    // clang-format on
  }
  void recentListRule() {
    QFETCH(QStringList, list);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QCOMPARE(WithRecentFile(list, path), expected);
  }

  // Opened and saved files go on the stored list, newest first, once each.
  void openedAndSavedFilesAreRemembered() {
    const QString a = CopyOfExample("a.matl");
    const QString b = CopyOfExample("b.matl");
    const QString c = work.path() + "/c.matl";
    QFile::remove(c);
    {
      Frame f;
      f.main.OpenDocument(a);
      TMatlForm* docB = f.main.OpenDocument(b);
      f.main.OpenDocument(a);
      f.main.OpenDocument(work.path() + "/never-there.matl");  // not a file: not listed
      f.prompts.saveFiles = {c};
      QVERIFY(docB->SaveMatlFileAs());
    }
    QCOMPARE(ReadRecentFiles(), QStringList({c, a, b}));
    // Kept in the settings, group "Window".
    QSettings s("Varnholt", "plyfile");
    QCOMPARE(s.value("Window/RecentFiles").toStringList(), QStringList({c, a, b}));

    Frame f;
    f.main.UpdateRecentMenu();
    QCOMPARE(Texts(RecentEntries(f.main.RecentMenu)),
             QStringList({"&1 c.matl", "&2 a.matl", "&3 b.matl"}));
    RecentEntries(f.main.RecentMenu)[2]->trigger();
    QCOMPARE(f.main.Documents().size(), 1);
    QCOMPARE(f.main.Documents().first()->filename, b);
    QCOMPARE(ReadRecentFiles().first(), b);
  }

  // Opening the newest file again leaves the settings file untouched; a
  // change of order rewrites it.
  void reopeningTheNewestFileWritesNothing() {
    const QString a = CopyOfExample("a.matl");
    const QString b = CopyOfExample("b.matl");
    WriteRecentFiles({a, b});
    const QString file = QSettings("Varnholt", "plyfile").fileName();
    auto inode = [&file] {
      struct stat st {};
      return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    QVERIFY(before != 0);
    AddRecentFile(a);
    QCOMPARE(inode(), before);
    QCOMPARE(ReadRecentFiles(), QStringList({a, b}));
    AddRecentFile(b);
    QVERIFY(inode() != before);
    QCOMPARE(ReadRecentFiles(), QStringList({b, a}));
  }

  void missingFileIsMarkedAndOfferedForRemoval_data() {
    QTest::addColumn<bool>("remove");
    QTest::newRow("removed") << true;
    QTest::newRow("kept") << false;
  }
  void missingFileIsMarkedAndOfferedForRemoval() {
    QFETCH(bool, remove);
    const QString gone = CopyOfExample("gone.matl");
    const QString here = CopyOfExample("here.matl");
    WriteRecentFiles({gone, here});
    QFile::remove(gone);
    Frame f;
    f.main.UpdateRecentMenu();
    QCOMPARE(Texts(RecentEntries(f.main.RecentMenu)),
             QStringList({"&1 gone.matl (missing)", "&2 here.matl"}));
    f.prompts.answers = {remove ? TAnswer::Yes : TAnswer::No};
    RecentEntries(f.main.RecentMenu)[0]->trigger();
    QCOMPARE(f.prompts.questions.size(), 1);
    QVERIFY(f.prompts.questions[0].contains("gone.matl"));
    QVERIFY(f.main.Documents().isEmpty());  // nothing opened in its place
    QCOMPARE(ReadRecentFiles(), remove ? QStringList{here} : QStringList({gone, here}));
  }

  void clearListEmptiesIt() {
    WriteRecentFiles({CopyOfExample("a.matl")});
    Frame f;
    f.main.UpdateRecentMenu();
    auto* clear = f.main.RecentMenu->findChild<QAction*>("RecentClear");
    QVERIFY(clear);
    QVERIFY(clear->isEnabled());
    clear->trigger();
    QCOMPARE(ReadRecentFiles(), QStringList());
    f.main.UpdateRecentMenu();
    QVERIFY(RecentEntries(f.main.RecentMenu).isEmpty());
  }

  // A list edited by hand is cleaned when read: blanks and doubles go, eight at most.
  void storedListIsCleanedWhenRead() {
    QStringList stored{"/a/1.matl", "", "/a/2.matl", "/a/1.matl"};
    for (int i = 3; i <= 12; ++i) stored << QString("/a/%1.matl").arg(i);
    QSettings("Varnholt", "plyfile").setValue("Window/RecentFiles", stored);
    const QStringList read = ReadRecentFiles();
    QCOMPARE(read.size(), 8);
    QCOMPARE(read.mid(0, 3), QStringList({"/a/1.matl", "/a/2.matl", "/a/3.matl"}));
  }

  void windowMenuListsTheOpenWindows() {
    Frame f;
    const qsizetype commands = f.main.WindowMenu->actions().size();
    TMatlForm* first = f.main.OpenDocument(CopyOfExample("a.matl"));
    TMatlForm* second = f.main.OpenDocument(CopyOfExample("b&c.matl"));
    f.main.MdiArea->setActiveSubWindow(f.main.SubWindowOf(second));
    f.main.UpdateWindowMenu();
    const QList<QAction*> entries = WindowEntries(f.main);
    QCOMPARE(entries.size(), 4);
    QStringList checked;
    for (QAction* a : entries)
      if (a->isChecked()) checked << a->text();
    QCOMPARE(checked, QStringList{"&3 " + work.path() + "/b&&c.matl"});
    QVERIFY(entries[1]->text().endsWith("a.matl - stackup preview"));
    // Every entry is in the menu itself.
    for (QAction* a : entries) QVERIFY(f.main.WindowMenu->actions().contains(a));

    entries[0]->trigger();
    QCOMPARE(f.main.MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder).last(),
             f.main.SubWindowOf(first));
    QCOMPARE(f.main.ActiveDocument(), first);

    // Closed windows leave the list; the list is rebuilt, not appended to.
    f.main.FileClose1Execute();
    QTest::qWait(0);
    f.main.UpdateWindowMenu();
    QCOMPARE(WindowEntries(f.main).size(), 2);
    QCOMPARE(f.main.WindowMenu->actions().size(),
             commands + 1 + 2);  // the window commands, one separator, two windows  // the window
                                 // commands, one separator, two windows
  }

  void statusBarSaysWhatWasWritten() {
    Frame f;
    const QString path = CopyOfExample("status.matl");
    TMatlForm* doc = f.main.OpenDocument(path);
    QVERIFY(doc->SaveMatlFile());
    QCOMPARE(f.main.statusBar()->currentMessage(), "Saved " + path);

    // A Sonnet project keeps no metal levels; the export asks before it goes on.
    f.prompts.goOnAnswers = {true};
    doc->Export(1, work.path() + "/status.son");
    QCOMPARE(f.main.statusBar()->currentMessage(),
             "Exported Sonnet 13.52 project to " + work.path() + "/status.son");
    QVERIFY(QFile::exists(work.path() + "/status.son"));

    // A failed save says nothing about a write.
    f.main.statusBar()->clearMessage();
    doc->filename = work.path() + "/no-such-folder/x.matl";
    QVERIFY(!doc->SaveMatlFile());
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.main.statusBar()->currentMessage(), QString());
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
  DesktopMenusTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_menus.moc"
