// The drawn command icons: each is drawn at exactly the size asked for, a
// disabled one in greys, and the frame window's toolbar shows them when the
// desktop has no icon theme.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "ui/MainForm.h"
#include "ui/Prompts.h"
#include "ui/ToolIcons.h"

Q_DECLARE_METATYPE(TToolIcon)

namespace {

int OpaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

// True when some opaque pixel has a colour (red, green and blue differ).
bool AnyColoured(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) > 128 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))) return true;
    }
  return false;
}

}  // namespace

class ToolIconsTest : public QObject {
  Q_OBJECT
 private slots:
  void drawnAtTheSizeAsked_data() {
    QTest::addColumn<TToolIcon>("which");
    QTest::addColumn<int>("size");
    const TToolIcon all[] = {TToolIcon::New,        TToolIcon::Open, TToolIcon::Save,
                             TToolIcon::Export,     TToolIcon::Undo, TToolIcon::Redo,
                             TToolIcon::Preferences};
    for (TToolIcon which : all)
      for (int size : {16, 22, 48})
        QTest::addRow("%s %d", qPrintable(ToolIconName(which)), size) << which << size;
  }
  void drawnAtTheSizeAsked() {
    QFETCH(TToolIcon, which);
    QFETCH(int, size);
    const QIcon icon = DrawnToolIcon(which);
    const QImage normal = icon.pixmap(QSize(size, size), 1.0).toImage();
    QCOMPARE(normal.size(), QSize(size, size));
    // A drawing, not a blank square and not a filled one.
    const int opaque = OpaquePixels(normal);
    QVERIFY2(opaque > size * size / 10, qPrintable(QString::number(opaque)));
    QVERIFY2(opaque < size * size, qPrintable(QString::number(opaque)));
    QVERIFY(AnyColoured(normal));
    const QImage disabled = icon.pixmap(QSize(size, size), 1.0, QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), QSize(size, size));
    QVERIFY(OpaquePixels(disabled) > size * size / 10);
    QVERIFY(!AnyColoured(disabled));
  }

  void toolbarCommandsCarryTheirIcons() {
    // The offscreen platform has no icon theme, so the drawn icons are shown.
    ScriptedPrompts prompts;
    TMainForm form(prompts);
    for (QAction* action : {form.FileNew1, form.FileOpen1, form.FileSave1, form.FileExport1,
                            form.acPreferences, form.EditUndo1, form.EditRedo1}) {
      QVERIFY2(form.ToolBar1->actions().contains(action), qPrintable(action->objectName()));
      const QImage image = action->icon().pixmap(QSize(22, 22), 1.0).toImage();
      QVERIFY2(OpaquePixels(image) > 22 * 22 / 10, qPrintable(action->objectName()));
    }
  }
};

int main(int argc, char** argv) {
  // Settings and recovery copies go to folders of this run, never the user's own.
  QTemporaryDir config, data;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  qputenv("XDG_STATE_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  ToolIconsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tool_icons.moc"
