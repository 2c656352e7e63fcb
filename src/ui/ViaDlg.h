// "Via Properties": edits one via in place: its layer-name mapping, the two
// levels it joins, material, pattern, conductivity (with the via calculator at
// the right end of the field) and its kind: solid, array or wall. OK writes
// back only when every number parses; opening the calculator stores the
// chosen levels at once.
#pragma once

#include <QDialog>

#include "edit/DialogRules.h"
#include "model/matl.h"
#include "ui/Prompts.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPatternPicker;
class TViaCalculator;

class TViaDialog : public QDialog {
  Q_OBJECT
 public:
  TViaDialog(TPrompts& prompts, TViaCalculator& calculator, QWidget* parent = nullptr);
  ~TViaDialog() override;

  // Remembers via and stack-up and fills every field; nothing with no via.
  void initValues(TVia* v, Tmatl* matl);
  // Validates and writes back, then closes with OK; a bad number shows
  // "Property error: ..." and keeps the dialog open.
  void btnOKClick();
  // Writes the two selected levels into the via (a list with nothing
  // selected keeps the via's level).
  void evaluateLayers();
  // The calculator button.
  void SigmaRightButtonClick();

  void btnSolidClick();
  void btnArrayClick();
  void btnWallthicknessClick();
  void LayerChoiceBoxChange();
  void LayerNameExit();

  TVia* theVia = nullptr;
  Tmatl* theMatl = nullptr;
  TLayerMapping mapping;

  QComboBox* LayerChoiceBox = nullptr;
  QLineEdit* LayerName = nullptr;
  QComboBox* LayerBox = nullptr;
  QComboBox* LayerToBox = nullptr;
  QLineEdit* materialname = nullptr;
  TPatternPicker* PatternPicker = nullptr;
  QLineEdit* Sigma = nullptr;
  QAction* SigmaCalculatorAction = nullptr;
  QRadioButton* btnSolid = nullptr;
  QRadioButton* btnArray = nullptr;
  QLineEdit* Fillfactor = nullptr;
  QLabel* FillfactorUnit = nullptr;
  QRadioButton* btnWallthickness = nullptr;
  QLineEdit* thickness = nullptr;
  QLabel* thicknessUnit = nullptr;
  QLabel* CurrentRatioLabel = nullptr;
  QLineEdit* CurrentRatio = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TLayerChoice Choice() const;
  TViaKind Kind() const;
  TViaFields Fields() const;
  void ShowKind(TViaKind kind);

  TPrompts& prompts_;
  TViaCalculator& calculator_;
};
