// The fill-pattern palette of the metal and via dialogs: 56 coloured fill
// patterns (hatches, dots, grids, waves) in a 7 x 8 grid of 51-pixel cells,
// drawn once. An object's pattern index p sits in column p mod 7 and row
// p div 7; its swatch is the 23 x 23 square 5 pixels inside the cell.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QSpinBox;

namespace PatternPalette {

inline constexpr int kColumns = 7;
inline constexpr int kRows = 8;
inline constexpr int kCell = 51;
inline constexpr int kSwatchSize = 23;
inline constexpr int kSwatchInset = 5;
inline constexpr int kWidth = 360;
inline constexpr int kHeight = 411;

// The whole palette (360 x 411), drawn on first use.
const QImage& Picture();
// The swatch of pattern index p (23 x 23); a transparent square outside 0..55.
QImage Swatch(int p);

}  // namespace PatternPalette

// The pattern picker: the swatch (`Pattern`) and its up-down (`ColorButton`,
// 0 to 54). Each step of the arrows shows the swatch of the new position.
class TPatternPicker : public QWidget {
  Q_OBJECT
 public:
  explicit TPatternPicker(QWidget* parent = nullptr);

  int position() const;
  void setPosition(int p);

  QLabel* Pattern = nullptr;
  QSpinBox* ColorButton = nullptr;

 private:
  void ColorButtonClick();
};
