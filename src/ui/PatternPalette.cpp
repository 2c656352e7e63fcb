#include "ui/PatternPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <cmath>

#include "edit/DialogRules.h"

namespace PatternPalette {

namespace {

// Fourteen colours; each row starts three further along, so neighbouring rows
// do not repeat a column's colour.
const QColor kColours[] = {
    QColor(200, 30, 30),  QColor(30, 110, 200), QColor(20, 150, 60), QColor(230, 140, 0),
    QColor(130, 40, 170), QColor(0, 150, 160),  QColor(120, 80, 30), QColor(220, 60, 150),
    QColor(60, 170, 230), QColor(110, 160, 0),  QColor(20, 40, 140), QColor(200, 170, 0),
    QColor(150, 0, 60),   QColor(0, 100, 100),
};
constexpr int kColourCount = sizeof(kColours) / sizeof(kColours[0]);

// The eight kinds of pattern, one per row.
enum Kind { ForwardHatch, BackwardHatch, Horizontal, Vertical, Grid, DiagonalGrid, Dots, Waves };

void DrawPattern(QPainter& p, const QRect& r, Kind kind, int step, const QColor& c) {
  p.save();
  p.setClipRect(r);
  p.fillRect(r, Qt::white);
  p.setPen(QPen(c, 1));
  p.setBrush(Qt::NoBrush);
  const int x0 = r.left(), y0 = r.top(), x1 = r.right() + 1, y1 = r.bottom() + 1;
  const int size = r.width() + r.height();
  switch (kind) {
    case ForwardHatch:
      for (int d = 0; d < size; d += step) p.drawLine(x0 + d, y0, x0 + d - r.height(), y1);
      break;
    case BackwardHatch:
      for (int d = -r.height(); d < r.width(); d += step)
        p.drawLine(x0 + d, y0, x0 + d + r.height(), y1);
      break;
    case Horizontal:
      for (int y = y0 + 1; y < y1; y += step) p.drawLine(x0, y, x1, y);
      break;
    case Vertical:
      for (int x = x0 + 1; x < x1; x += step) p.drawLine(x, y0, x, y1);
      break;
    case Grid:
      for (int y = y0 + 1; y < y1; y += step + 1) p.drawLine(x0, y, x1, y);
      for (int x = x0 + 1; x < x1; x += step + 1) p.drawLine(x, y0, x, y1);
      break;
    case DiagonalGrid:
      for (int d = 0; d < size; d += step + 2) {
        p.drawLine(x0 + d, y0, x0 + d - r.height(), y1);
        p.drawLine(x0 + d - r.height(), y0, x0 + d, y1);
      }
      break;
    case Dots:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      for (int y = y0 + 1, row = 0; y < y1; y += step, ++row)
        for (int x = x0 + 1 + (row % 2) * step / 2; x < x1; x += step) p.drawRect(x, y, 2, 2);
      break;
    case Waves: {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(c, 1.2));
      const double amplitude = 1.5 + step / 4.0;
      for (int y = y0 + 2; y < y1 + step; y += step + 1) {
        QPainterPath path;
        path.moveTo(x0, y);
        for (int x = x0; x <= x1; ++x)
          path.lineTo(x, y + amplitude * std::sin((x - x0) * 2 * M_PI / (2.0 * step + 2)));
        p.drawPath(path);
      }
      break;
    }
  }
  p.restore();
}

QImage Draw() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int index = 0; index < kColumns * kRows; ++index) {
    const int column = index % kColumns, row = index / kColumns;
    const QColor colour = kColours[(column + 3 * row) % kColourCount];
    const int step = 4 + column % 4;  // the density changes along a row
    const QRect cell(kCell * column, kCell * row, kCell, kCell);
    const QRect inner = cell.adjusted(3, 3, -3, -3);
    DrawPattern(p, inner, static_cast<Kind>(row), step, colour);
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(2, 2, -2, -2));
  }
  return image;
}

}  // namespace

const QImage& Picture() {
  static const QImage picture = Draw();
  return picture;
}

QImage Swatch(int p) {
  if (p < 0 || p >= kColumns * kRows) {
    QImage empty(kSwatchSize, kSwatchSize, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
  }
  return Picture().copy(kCell * (p % kColumns) + kSwatchInset,
                        kCell * (p / kColumns) + kSwatchInset, kSwatchSize, kSwatchSize);
}

}  // namespace PatternPalette

TPatternPicker::TPatternPicker(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Pattern = new QLabel;
  Pattern->setObjectName("Pattern");
  Pattern->setFixedSize(PatternPalette::kSwatchSize + 2, PatternPalette::kSwatchSize + 2);
  Pattern->setFrameShape(QFrame::Box);
  Pattern->setAccessibleName("Pattern");
  ColorButton = new QSpinBox;
  ColorButton->setObjectName("ColorButton");
  ColorButton->setRange(0, kPatternMax);
  ColorButton->setAccessibleName("Pattern number");
  ColorButton->setToolTip("Fill pattern");
  layout->addWidget(Pattern);
  layout->addWidget(ColorButton);
  layout->addStretch();
  connect(ColorButton, &QSpinBox::valueChanged, this, &TPatternPicker::ColorButtonClick);
  ColorButtonClick();
}

int TPatternPicker::position() const { return ColorButton->value(); }

void TPatternPicker::setPosition(int p) {
  ColorButton->setValue(p);
  ColorButtonClick();  // also when the value did not change
}

void TPatternPicker::ColorButtonClick() {
  Pattern->setPixmap(QPixmap::fromImage(PatternPalette::Swatch(ColorButton->value())));
}
