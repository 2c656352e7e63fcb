// "Via Calculator": derives a via conductivity from the via's length, the
// size of a single via and its measured resistance. The via dialog puts the
// length in and reads the result text `Sigma` after OK.
#pragma once

#include <QDialog>
#include <QString>

#include "ui/Prompts.h"

class QLineEdit;
class QPushButton;

class TViaCalculator : public QDialog {
  Q_OBJECT
 public:
  explicit TViaCalculator(TPrompts& prompts, QWidget* parent = nullptr);

  // Empties resistance, sizes and the result; the length keeps what the via
  // dialog put there (run when the dialog is shown).
  void FormShow();
  // The conductivity from the four fields in engineering format, or empty
  // when a field is empty; an error shows "Calculation failed: ..." and gives
  // the empty text.
  QString CalculateSigma();
  // OK: the result := CalculateSigma, then the dialog closes (never refused).
  void accept() override;

  // The result text read by the via dialog.
  QString Sigma;

  QLineEdit* vialength = nullptr;
  QLineEdit* sizex = nullptr;
  QLineEdit* sizey = nullptr;
  QLineEdit* resistance = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TPrompts& prompts_;
};
