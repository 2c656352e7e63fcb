#include "ui/ToolIcons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <initializer_list>

namespace {

// Colours of the drawings; a disabled icon is drawn in greys.
struct TInk {
  QColor line, paper, folder, disk, label, arrow;
};

TInk InkFor(QIcon::Mode mode) {
  if (mode == QIcon::Disabled) {
    const QColor grey(150, 150, 150), light(225, 225, 225);
    return {grey, light, light, grey, light, grey};
  }
  return {QColor(60, 60, 60),  QColor(255, 255, 255), QColor(240, 196, 80),
          QColor(50, 90, 160), QColor(235, 235, 235), QColor(40, 120, 60)};
}

// A path through the points, closed into an outline or left open.
QPainterPath PathThrough(std::initializer_list<QPointF> points, bool closed) {
  QPainterPath path;
  for (const QPointF& point : points) {
    if (path.elementCount() == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  if (closed) path.closeSubpath();
  return path;
}
QPainterPath Outline(std::initializer_list<QPointF> points) { return PathThrough(points, true); }
QPainterPath Polyline(std::initializer_list<QPointF> points) { return PathThrough(points, false); }

// An arrow along a quarter circle that ends pointing left (undo) or right
// (redo, mirrored).
void DrawTurnArrow(QPainter& p, const TInk& ink, bool mirrored) {
  p.save();
  if (mirrored) {
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  QPainterPath bend;
  bend.moveTo(19.5, 19);
  bend.cubicTo(19.5, 11, 15, 8, 8, 8);
  p.setPen(QPen(ink.arrow, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(bend);
  const QPainterPath head = Outline({{2.5, 8}, {9.5, 2.5}, {9.5, 13.5}});
  p.setPen(Qt::NoPen);
  p.setBrush(ink.arrow);
  p.drawPath(head);
  p.restore();
}

// A sheet of paper with its top right corner folded.
void DrawSheet(QPainter& p, const TInk& ink, double left, double right) {
  const QPainterPath sheet =
      Outline({{left, 2.5}, {right - 5, 2.5}, {right, 7.5}, {right, 21.5}, {left, 21.5}});
  p.setPen(QPen(ink.line, 1.2));
  p.setBrush(ink.paper);
  p.drawPath(sheet);
  const QPainterPath corner = Polyline({{right - 5, 2.5}, {right - 5, 7.5}, {right, 7.5}});
  p.setBrush(Qt::NoBrush);
  p.drawPath(corner);
}

// Draws the icon in a 24 x 24 design square.
void DrawIcon(QPainter& p, TToolIcon which, const TInk& ink) {
  switch (which) {
    case TToolIcon::New: {
      DrawSheet(p, ink, 5, 19);
      // A spark in the lower left: something new.
      p.setPen(QPen(ink.arrow, 1.8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 17), QPointF(14, 17));
      p.drawLine(QPointF(11, 14), QPointF(11, 20));
      break;
    }
    case TToolIcon::Open: {
      p.setPen(QPen(ink.line, 1.2));
      p.setBrush(ink.folder.darker(115));
      const QPainterPath back =
          Outline({{2.5, 5.5}, {9, 5.5}, {11, 7.5}, {19.5, 7.5}, {19.5, 19.5}, {2.5, 19.5}});
      p.drawPath(back);
      const QPainterPath front = Outline({{2.5, 19.5}, {6, 11}, {22.5, 11}, {19.5, 19.5}});
      p.setBrush(ink.folder);
      p.drawPath(front);
      break;
    }
    case TToolIcon::Save: {
      p.setPen(QPen(ink.line, 1.2));
      p.setBrush(ink.disk);
      const QPainterPath body =
          Outline({{3.5, 3.5}, {18, 3.5}, {20.5, 6}, {20.5, 20.5}, {3.5, 20.5}});
      p.drawPath(body);
      p.setBrush(ink.label);
      p.drawRect(QRectF(6.5, 3.5, 10, 6));
      p.drawRect(QRectF(6.5, 13, 11, 7.5));
      p.setBrush(ink.line);
      p.drawRect(QRectF(13, 4.5, 2, 4));
      break;
    }
    case TToolIcon::Export: {
      DrawSheet(p, ink, 3, 15);
      p.setPen(QPen(ink.arrow, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9, 14), QPointF(18, 14));
      const QPainterPath head = Outline({{22.5, 14}, {16.5, 9}, {16.5, 19}});
      p.setPen(Qt::NoPen);
      p.setBrush(ink.arrow);
      p.drawPath(head);
      break;
    }
    case TToolIcon::Preferences: {
      // Three sliders with their knobs at different places.
      const double rows[] = {5.5, 12, 18.5};
      const double knobs[] = {15, 8, 13};
      for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(ink.line, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, rows[i]), QPointF(21, rows[i]));
        p.setPen(QPen(ink.line, 1.2));
        p.setBrush(ink.disk);
        p.drawEllipse(QPointF(knobs[i], rows[i]), 2.8, 2.8);
      }
      break;
    }
    case TToolIcon::Undo:
      DrawTurnArrow(p, ink, false);
      break;
    case TToolIcon::Redo:
      DrawTurnArrow(p, ink, true);
      break;
  }
}

// Draws its icon at the size asked for and keeps each size and mode drawn.
class TToolIconEngine : public QIconEngine {
 public:
  explicit TToolIconEngine(TToolIcon which) : which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // A square in the middle of the rectangle.
    const int side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                        rect.y() + (rect.height() - side) / 2.0, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(square.topLeft());
    painter->scale(side / 24.0, side / 24.0);
    DrawIcon(*painter, which_, InkFor(mode));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (size.isEmpty()) return QPixmap();
    const QString key = QString("%1x%2/%3").arg(size.width()).arg(size.height()).arg(int(mode));
    auto it = drawn_.constFind(key);
    if (it != drawn_.constEnd()) return *it;
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    {
      QPainter p(&picture);
      paint(&p, QRect(QPoint(0, 0), size), mode, state);
    }
    drawn_.insert(key, picture);
    return picture;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return QSize(side, side);
  }

  QIconEngine* clone() const override { return new TToolIconEngine(which_); }
  QString key() const override { return QStringLiteral("TToolIconEngine"); }

 private:
  TToolIcon which_;
  QHash<QString, QPixmap> drawn_;
};

}  // namespace

QString ToolIconName(TToolIcon which) {
  switch (which) {
    case TToolIcon::New:
      return "document-new";
    case TToolIcon::Open:
      return "document-open";
    case TToolIcon::Save:
      return "document-save";
    case TToolIcon::Export:
      return "document-send";
    case TToolIcon::Preferences:
      return "preferences-system";
    case TToolIcon::Undo:
      return "edit-undo";
    case TToolIcon::Redo:
      return "edit-redo";
  }
  return QString();
}

QIcon DrawnToolIcon(TToolIcon which) { return QIcon(new TToolIconEngine(which)); }

QIcon ToolIcon(TToolIcon which) {
  // The same test QIcon::fromTheme makes before it falls back.
  const QIcon themed = QIcon::fromTheme(ToolIconName(which));
  if (!themed.isNull() && !themed.availableSizes().isEmpty()) return themed;
  return DrawnToolIcon(which);
}
