// The frame window's stored place under a scale factor of 2: a place written
// by a run without scaling is converted into this run's units, and a place
// too large for the screen is kept inside it.
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include "ui/MainForm.h"
#include "ui/Prompts.h"

class ScaledWindowPlaceTest : public QObject {
  Q_OBJECT

  static void Store(int x, int y, int width, int height, const QVariant& scale) {
    QSettings s("Varnholt", "plyfile");
    s.clear();
    s.beginGroup("Window");
    s.setValue("xpos", x);
    s.setValue("ypos", y);
    s.setValue("xsize", width);
    s.setValue("ysize", height);
    if (scale.isValid()) s.setValue("scale", scale);
    s.endGroup();
    s.sync();
  }

 private slots:
  void runsScaled() { QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0); }

  // Written at scale 1 as 600 x 400 pixels: the same pixels here.
  void placeIsReadInTheUnitsItWasWrittenIn() {
    Store(40, 20, 600, 400, 1.0);
    ScriptedPrompts prompts;
    TMainForm main(prompts);
    QCOMPARE(main.size(), QSize(300, 200));
    QCOMPARE(main.pos(), QPoint(20, 10));
  }

  // Larger than the screen (the 1400 x 1000 window of a full-size screen,
  // with or without its scale): shrunk and moved into the available area.
  void placeIsKeptOnTheScreen_data() {
    QTest::addColumn<QVariant>("scale");
    QTest::newRow("written at scale 1") << QVariant(1.0);
    QTest::newRow("written without a scale") << QVariant();
  }
  void placeIsKeptOnTheScreen() {
    QFETCH(QVariant, scale);
    Store(100, 100, 1400, 1000, scale);
    ScriptedPrompts prompts;
    TMainForm main(prompts);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(area.contains(QRect(main.pos(), main.size())),
             qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                            .arg(main.x())
                            .arg(main.y())
                            .arg(main.width())
                            .arg(main.height())
                            .arg(area.width())
                            .arg(area.height())));
  }

  // What is written says its scale, so the next run can convert it.
  void placeIsWrittenWithItsScale() {
    Store(0, 0, 300, 200, 2.0);
    {
      ScriptedPrompts prompts;
      TMainForm main(prompts);
      QCOMPARE(main.size(), QSize(300, 200));
      main.close();
    }
    QSettings s("Varnholt", "plyfile");
    QCOMPARE(s.value("Window/scale").toDouble(), 2.0);
    QCOMPARE(s.value("Window/xsize").toInt(), 300);
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  ScaledWindowPlaceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "scaled_window_place.moc"
