// The preferences dialog. It holds the run's preferences (Prefs): every
// document, preview, writer and reader reads them from here. The dialog's
// controls are only an editing copy: OK copies them into Prefs, Cancel (or the
// close box) puts back what Prefs held when the dialog was shown.
#pragma once

#include <QDialog>

#include "prefs/Preferences.h"
#include "ui/Prompts.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QTabWidget;

class TSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingsDialog(TPrompts& prompts, QWidget* parent = nullptr);

  // The preferences of this run.
  Preferences Prefs;

  // Reads the twelve values from the "Preferences" group; missing or unusable
  // values take their defaults. A MaxDisplayHeight below 1e-8 becomes 5.
  void ReadPreferences();
  void ReadPreferences(QSettings& settings);
  // Writes the twelve values to the "Preferences" group.
  void WritePreferences();
  void WritePreferences(QSettings& settings);

  // Fills the controls from Prefs and remembers Prefs for Cancel (run when
  // the dialog is shown).
  void FormShow();
  // Parses the six number fields into Prefs (in order; a failure shows the
  // conversion error and stops, keeping the fields parsed before it) and takes
  // the display mode from the radio buttons. True when everything parsed.
  bool btnOKClick();
  // The close check: the eight number fields must parse. Otherwise shows
  // "Property error: " and the conversion message and refuses.
  bool CanClose();
  // The OK button: btnOKClick, the close check, then accept with the cell
  // texts and the metal-loss choice taken over.
  void OKButtonClick();
  // Cancel, Escape and the close box: the close check, then everything
  // typed or chosen since FormShow is discarded.
  void reject() override;

  QTabWidget* PageControl1 = nullptr;
  QRadioButton* RadioFixed = nullptr;
  QRadioButton* RadioProportional = nullptr;
  QRadioButton* RadioSemi = nullptr;
  QLineEdit* EditMinHeight = nullptr;
  QLineEdit* EditMaxHeight = nullptr;
  QComboBox* MetalLossBox = nullptr;
  QLineEdit* EditCellsizeX = nullptr;
  QLineEdit* EditCellsizeY = nullptr;
  QLineEdit* EditNumCellsX = nullptr;
  QLineEdit* EditNumCellsY = nullptr;
  QLineEdit* EditSubstrateThickness = nullptr;
  QLineEdit* EditSubstrateEpsilon = nullptr;
  QLineEdit* EditSubstrateConductivity = nullptr;
  QLineEdit* EditViaConductivity = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Puts the cell texts and the metal-loss choice of Prefs into the controls.
  void FillKeptControls();

  TPrompts& prompts_;
  Preferences shownPrefs_;       // Prefs as they were when the dialog was shown
  bool okCarriesResult_ = true;  // false after a refused close: only btnOKClick closes
};
