// "Metal Properties": edits one metal in place: its layer-name mapping, its
// position in the stack-up, material, pattern, conductivity or sheet
// resistance, and meshing. OK writes back only when every number parses.
#pragma once

#include <QDialog>

#include "edit/DialogRules.h"
#include "model/matl.h"
#include "ui/Prompts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPatternPicker;

class TMetalDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TMetalDialog(TPrompts& prompts, QWidget* parent = nullptr);
  ~TMetalDialog() override;

  // Remembers the metal and fills every field (the position list from the
  // stack-up); nothing with no metal.
  void initValues(TMetal* m, const Tmatl* matl);
  // Validates and writes back, then closes with OK; a bad number shows
  // "Property error: ..." and keeps the dialog open.
  void btnOKClick();

  // Field events.
  void sigmaChange();
  void resistanceChange();
  void CurrentRatioExit();
  void ConductivityButtonClick();
  void MetalModelChange();
  void LayerChoiceBoxChange();
  void LayerNameExit();

  TMetal* theMetal = nullptr;
  // The three mapping texts while the dialog is open.
  TLayerMapping mapping;

  QComboBox* LayerChoiceBox = nullptr;
  QLineEdit* LayerName = nullptr;
  QComboBox* LayerBox = nullptr;
  QLineEdit* materialname = nullptr;
  TPatternPicker* PatternPicker = nullptr;
  QLineEdit* thickness = nullptr;
  QRadioButton* ConductivityButton = nullptr;
  QLineEdit* sigma = nullptr;
  QRadioButton* ResistanceButton = nullptr;
  QLineEdit* resistance = nullptr;
  QLabel* CurrentRatioLabel = nullptr;
  QLineEdit* CurrentRatio = nullptr;
  QComboBox* MetalModel = nullptr;
  QComboBox* Meshing = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TLayerChoice Choice() const;
  TMetalFields Fields() const;

  TPrompts& prompts_;
};
