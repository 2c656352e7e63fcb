// The preferences: stored values with their defaults, the dialog's OK and
// close checks, and Cancel discarding everything typed or chosen.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

#include "model/Str_util.h"
#include "ui/Prompts.h"
#include "ui/SettingsDlg.h"

class SettingsDialogTest : public QObject {
  Q_OBJECT

  ScriptedPrompts prompts;

  static void ClearStored() {
    QSettings s("Varnholt", "plyfile");
    s.clear();
    s.sync();
  }
  // A dialog that has read the stored preferences and is shown (not modal).
  std::unique_ptr<TSettingsDialog> ShownDialog() {
    auto dlg = std::make_unique<TSettingsDialog>(prompts);
    dlg->ReadPreferences();
    dlg->show();
    return dlg;
  }

 private slots:
  void init() {
    ClearStored();
    prompts = ScriptedPrompts();
  }

  void firstRunGivesTheDefaults() {
    TSettingsDialog dlg(prompts);
    dlg.ReadPreferences();
    const Preferences& p = dlg.Prefs;
    QCOMPARE(p.DisplayMode, TDisplayMode::Fixed);
    QCOMPARE(p.MinDisplayHeight, 0.01);
    QCOMPARE(p.MaxDisplayHeight, 5.0);
    QCOMPARE(p.MetalLoss, TMetalLoss::Resistance);
    QCOMPARE(p.CellSizeX, std::string("1"));
    QCOMPARE(p.CellSizeY, std::string("1"));
    QCOMPARE(p.NumCellsX, std::string("256"));
    QCOMPARE(p.NumCellsY, std::string("256"));
    QCOMPARE(p.AssuraSubstrateThickness, 300.0);
    QCOMPARE(p.AssuraSubstrateEpsilon, 11.9);
    QCOMPARE(p.AssuraSubstrateConductivity, 10.0);
    QCOMPARE(p.AssuraViaConductivity, 3.72e7);
    // What the dialog shows.
    dlg.show();
    QVERIFY(dlg.RadioFixed->isChecked());
    QCOMPARE(dlg.EditMinHeight->text(), QString("0.01"));
    QCOMPARE(dlg.EditMaxHeight->text(), QString("5"));
    QCOMPARE(dlg.MetalLossBox->currentText(), QString("Resistance"));
    QCOMPARE(dlg.EditCellsizeX->text(), QString("1"));
    QCOMPARE(dlg.EditNumCellsY->text(), QString("256"));
    QCOMPARE(dlg.EditViaConductivity->text(), QString("37200000"));
    QCOMPARE(dlg.EditSubstrateEpsilon->text(), QString("11.9"));
  }

  // One stored value, read back: what the preference becomes.
  void storedValues_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");  // the preference as text
    // clang-format off
    QTest::newRow("max height 0 reads 5")      << "MaxDisplayHeight" << QVariant(0.0)       << "5";
    QTest::newRow("max height tiny reads 5")   << "MaxDisplayHeight" << QVariant(1e-9)      << "5";
    QTest::newRow("max height kept")           << "MaxDisplayHeight" << QVariant(1e-8)      << "1E-8";
    QTest::newRow("max height not a number")   << "MaxDisplayHeight" << QVariant("abc")     << "5";
    QTest::newRow("min height kept")           << "MinDisplayHeight" << QVariant(0.25)      << "0.25";
    QTest::newRow("mode semi")                 << "DisplayMode"      << QVariant(3)         << "3";
    QTest::newRow("mode not a number")         << "DisplayMode"      << QVariant("x")       << "1";
    QTest::newRow("mode out of range")         << "DisplayMode"      << QVariant(9)         << "1";
    QTest::newRow("metal loss conductivity")   << "MetalLoss"        << QVariant(0)         << "0";
    QTest::newRow("metal loss out of list")    << "MetalLoss"        << QVariant(7)         << "1";
    QTest::newRow("cell size text kept")       << "CellSizeX"        << QVariant("2.5")     << "2.5";
    QTest::newRow("empty cell size")           << "CellSizeY"        << QVariant("")        << "1";
    QTest::newRow("empty cell count")          << "NumCellsX"        << QVariant("")        << "256";
    QTest::newRow("via sigma 1e20")            << "AssuraViaConductivity" << QVariant(1e20) << "1E20";
    // clang-format on
  }
  void storedValues() {
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    {
      QSettings s("Varnholt", "plyfile");
      s.setValue("Preferences/" + name, stored);
    }
    TSettingsDialog dlg(prompts);
    dlg.ReadPreferences();
    const Preferences& p = dlg.Prefs;
    const std::map<QString, QString> actual = {
        {"MaxDisplayHeight", QString::fromStdString(FormatGeneral(p.MaxDisplayHeight))},
        {"MinDisplayHeight", QString::fromStdString(FormatGeneral(p.MinDisplayHeight))},
        {"DisplayMode", QString::number(DisplayModeNumber(p.DisplayMode))},
        {"MetalLoss", QString::number(MetalLossNumber(p.MetalLoss))},
        {"CellSizeX", QString::fromStdString(p.CellSizeX)},
        {"CellSizeY", QString::fromStdString(p.CellSizeY)},
        {"NumCellsX", QString::fromStdString(p.NumCellsX)},
        {"AssuraViaConductivity", QString::fromStdString(FormatGeneral(p.AssuraViaConductivity))}};
    QCOMPARE(actual.at(name), expected);
  }

  void writtenValuesReadBackExactly() {
    TSettingsDialog dlg(prompts);
    Preferences& p = dlg.Prefs;
    p.MinDisplayHeight = 0.1 + 0.2;  // not a short decimal
    p.MaxDisplayHeight = 12.5;
    p.DisplayMode = TDisplayMode::Proportional;
    p.MetalLoss = TMetalLoss::Conductivity;
    p.CellSizeX = "0.5";
    p.CellSizeY = "2";
    p.NumCellsX = "512";
    p.NumCellsY = "1024";
    p.AssuraSubstrateThickness = 250;
    p.AssuraSubstrateEpsilon = 9.8;
    p.AssuraSubstrateConductivity = 1e20;
    p.AssuraViaConductivity = 5.8e7;
    dlg.WritePreferences();

    TSettingsDialog again(prompts);
    again.ReadPreferences();
    const Preferences& q = again.Prefs;
    QCOMPARE(q.MinDisplayHeight, 0.1 + 0.2);
    QCOMPARE(q.MaxDisplayHeight, 12.5);
    QCOMPARE(q.DisplayMode, TDisplayMode::Proportional);
    QCOMPARE(q.MetalLoss, TMetalLoss::Conductivity);
    QCOMPARE(q.CellSizeX, std::string("0.5"));
    QCOMPARE(q.CellSizeY, std::string("2"));
    QCOMPARE(q.NumCellsX, std::string("512"));
    QCOMPARE(q.NumCellsY, std::string("1024"));
    QCOMPARE(q.AssuraSubstrateThickness, 250.0);
    QCOMPARE(q.AssuraSubstrateEpsilon, 9.8);
    QCOMPARE(q.AssuraSubstrateConductivity, 1e20);
    QCOMPARE(q.AssuraViaConductivity, 5.8e7);
    // The value names and kinds in the store.
    QSettings s("Varnholt", "plyfile");
    QCOMPARE(s.value("Preferences/CellSizeX").toString(), QString("0.5"));
    QCOMPARE(s.value("Preferences/DisplayMode").toInt(), 2);
    QCOMPARE(s.value("Preferences/AssuraViaConductivity").toDouble(), 5.8e7);
  }

  void okTakesTheTypedValues() {
    auto dlg = ShownDialog();
    dlg->EditMinHeight->setText("0.05");
    dlg->EditMaxHeight->setText("8");
    dlg->RadioSemi->setChecked(true);
    dlg->EditCellsizeX->setText("2");
    dlg->MetalLossBox->setCurrentIndex(0);
    dlg->EditViaConductivity->setText("INF");
    dlg->EditSubstrateConductivity->setText("inf");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(prompts.infos.isEmpty());
    const Preferences& p = dlg->Prefs;
    QCOMPARE(p.MinDisplayHeight, 0.05);
    QCOMPARE(p.MaxDisplayHeight, 8.0);
    QCOMPARE(p.DisplayMode, TDisplayMode::SemiProportional);
    QCOMPARE(p.CellSizeX, std::string("2"));
    QCOMPARE(p.MetalLoss, TMetalLoss::Conductivity);
    QCOMPARE(p.AssuraViaConductivity, 1e20);
    QCOMPARE(p.AssuraSubstrateConductivity, 1e20);
    // INF is stored as 1e20.
    dlg->WritePreferences();
    QSettings s("Varnholt", "plyfile");
    QCOMPARE(s.value("Preferences/AssuraViaConductivity").toDouble(), 1e20);
  }

  void decimalCommaIsRefusedTwiceAndKeepsTheDialogOpen() {
    auto dlg = ShownDialog();
    dlg->EditMaxHeight->setText("0,5");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QCOMPARE(prompts.errors, QStringList{"Cannot convert \"0,5\""});
    QCOMPARE(prompts.infos, QStringList{"Property error: Cannot convert \"0,5\""});
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->Prefs.MaxDisplayHeight, 5.0);
    // From now on a failing OK reports only the conversion.
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QCOMPARE(prompts.errors.size(), 2);
    QCOMPARE(prompts.infos.size(), 1);
    QVERIFY(dlg->isVisible());
    // Corrected, OK closes.
    dlg->EditMaxHeight->setText("0.5");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(dlg->Prefs.MaxDisplayHeight, 0.5);
  }

  void badCellSizeIsCaughtByTheCloseCheckOnly() {
    auto dlg = ShownDialog();
    dlg->EditCellsizeY->setText("abc");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QVERIFY(prompts.errors.isEmpty());
    QCOMPARE(prompts.infos, QStringList{"Property error: Cannot convert \"abc\""});
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->Prefs.CellSizeY, std::string("1"));
  }

  void cancelWithAnUnparsableValueStaysOpen() {
    auto dlg = ShownDialog();
    dlg->EditSubstrateThickness->setText("1.2.3");
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    QCOMPARE(prompts.infos, QStringList{"Property error: Cannot convert \"1.2.3\""});
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(dlg->isVisible());
  }

  // Cancel discards everything, the cell texts and the metal-loss choice
  // included, also the values a refused OK had already taken.
  void cancelDiscardsEverything() {
    auto dlg = ShownDialog();
    const Preferences before = dlg->Prefs;
    dlg->EditCellsizeX->setText("2");
    dlg->EditNumCellsY->setText("64");
    dlg->MetalLossBox->setCurrentIndex(0);
    dlg->RadioSemi->setChecked(true);
    dlg->EditMinHeight->setText("0.3");
    dlg->EditMaxHeight->setText("x");  // OK parses the min height, then fails here
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    QVERIFY(dlg->isVisible());
    dlg->EditMaxHeight->setText("7");
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    const Preferences& p = dlg->Prefs;
    QCOMPARE(p.CellSizeX, before.CellSizeX);
    QCOMPARE(p.NumCellsY, before.NumCellsY);
    QCOMPARE(p.MetalLoss, before.MetalLoss);
    QCOMPARE(p.DisplayMode, before.DisplayMode);
    QCOMPARE(p.MinDisplayHeight, before.MinDisplayHeight);
    QCOMPARE(p.MaxDisplayHeight, before.MaxDisplayHeight);
    // Shown again, the controls hold the kept values.
    dlg->show();
    QCOMPARE(dlg->EditCellsizeX->text(), QString("1"));
    QCOMPARE(dlg->EditNumCellsY->text(), QString("256"));
    QCOMPARE(dlg->MetalLossBox->currentIndex(), 1);
    QVERIFY(dlg->RadioFixed->isChecked());
    QCOMPARE(dlg->EditMinHeight->text(), QString("0.01"));
    // Written at exit, nothing of the cancelled edit reaches the store.
    dlg->WritePreferences();
    QSettings s("Varnholt", "plyfile");
    QCOMPARE(s.value("Preferences/CellSizeX").toString(), QString("1"));
    QCOMPARE(s.value("Preferences/MetalLoss").toInt(), 1);
  }

  void closeBoxActsAsCancel() {
    auto dlg = ShownDialog();
    dlg->EditCellsizeX->setText("3");
    dlg->close();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->Prefs.CellSizeX, std::string("1"));
  }

  void cellCountsTakeDigitsOnly() {
    auto dlg = ShownDialog();
    dlg->EditNumCellsX->clear();
    QTest::keyClicks(dlg->EditNumCellsX, "1a2.3");
    QCOMPARE(dlg->EditNumCellsX->text(), QString("123"));
  }

  void radiosShowTheStoredMode() {
    for (TDisplayMode mode :
         {TDisplayMode::Fixed, TDisplayMode::Proportional, TDisplayMode::SemiProportional}) {
      TSettingsDialog dlg(prompts);
      dlg.Prefs.DisplayMode = mode;
      dlg.FormShow();
      QCOMPARE(dlg.RadioFixed->isChecked(), mode == TDisplayMode::Fixed);
      QCOMPARE(dlg.RadioProportional->isChecked(), mode == TDisplayMode::Proportional);
      QCOMPARE(dlg.RadioSemi->isChecked(), mode == TDisplayMode::SemiProportional);
      QVERIFY(dlg.btnOKClick());
      QCOMPARE(dlg.Prefs.DisplayMode, mode);
    }
  }
};

int main(int argc, char** argv) {
  // Settings go to a folder of this run, never to the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  SettingsDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_dialog.moc"
