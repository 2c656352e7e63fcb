// The split question: equal halves, a metalized lower part, or a typed
// bottom thickness. Made once for the run; the thickness text stays between
// uses, the choice starts at equal halves every time.
#pragma once

#include <QDialog>

#include "ui/ObjectDialogs.h"

class QLabel;
class QLineEdit;
class QRadioButton;

class TSplitForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSplitForm(QWidget* parent = nullptr);

  // Shows the dialog modally over parent and returns the answer.
  TSplitAnswer Ask(QWidget* parent, bool metalEnabled);

  // The two halves of Ask, for tests that do not run the dialog: Prepare
  // resets the choice and offers the metalized split or not; Answer reads the
  // controls.
  void Prepare(bool metalEnabled);
  TSplitAnswer Answer(bool ok) const;

  QLabel* Label1 = nullptr;
  QRadioButton* ButtonEqual = nullptr;
  QRadioButton* ButtonMetal = nullptr;
  QRadioButton* ButtonValue = nullptr;
  QLineEdit* SplitBottomValue = nullptr;
};
