#include "paint/PaintScene.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <variant>

namespace {

QColor ToQColor(TSceneColor c) { return QColor(c.r, c.g, c.b); }

struct PaintContext {
  QPainter& p;
  // A raster engine: ANDs pixels and shows pattern brushes. Otherwise AND
  // boxes are half-transparent and hatches are drawn as lines.
  bool rasterAnd;
  QFontMetrics metrics;
  TLabelLayoutCache& cache;
};

// 45-degree lines rising from left to right every 8 pixels, as single-pixel
// segments clipped to the area: for devices (SVG) whose viewers may not show
// pattern brushes.
void PaintHatchLines(QPainter& p, const QRect& area, const QColor& color) {
  p.setPen(QPen(color, 1));
  const int l = area.left(), r = area.right(), t = area.top(), b = area.bottom();
  int k = l + t;
  k += ((7 - k) % 8 + 8) % 8;  // lines where x + y = 7 (mod 8)
  for (; k <= r + b; k += 8) {
    const int x0 = std::max(l, k - b), x1 = std::min(r, k - t);
    if (x0 <= x1) p.drawLine(x0, k - x0, x1, k - x1);
  }
}

void PaintBox(PaintContext& ctx, const TSceneBox& b) {
  QPainter& p = ctx.p;
  const int l = std::min(b.x1, b.x2), r = std::max(b.x1, b.x2);
  const int t = std::min(b.y1, b.y2), bottom = std::max(b.y1, b.y2);
  const int w = r - l, h = bottom - t;
  const bool andMix = b.mix == TMixMode::And;
  QColor fill = ToQColor(b.fillColor);
  QColor outline = ToQColor(b.outlineColor);
  if (andMix) {
    if (ctx.rasterAnd) {
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    } else {
      fill.setAlpha(128);
      outline.setAlpha(128);
    }
  }
  if (w > 0 && h > 0) {
    const QRect area(l, t, w, h);
    if (b.fill == TFillStyle::Solid) {
      p.fillRect(area, fill);
    } else if (b.fill == TFillStyle::Hatch) {
      if (ctx.rasterAnd)
        p.fillRect(area, QBrush(fill, Qt::BDiagPattern));
      else
        PaintHatchLines(p, area, fill);
    }
  }
  // The outline lies inside the box. A box too flat or too narrow for two
  // edges (a band of no drawn height, say) shows as one outline-coloured bar,
  // so it stays visible.
  const int pen = std::max(1, b.outlineWidth);
  if (w <= 2 * pen || h <= 2 * pen) {
    p.fillRect(QRect(l, t, std::max(w, pen), std::max(h, pen)), outline);
  } else {
    p.fillRect(QRect(l, t, w, pen), outline);
    p.fillRect(QRect(l, bottom - pen, w, pen), outline);
    p.fillRect(QRect(l, t + pen, pen, h - 2 * pen), outline);
    p.fillRect(QRect(r - pen, t + pen, pen, h - 2 * pen), outline);
  }
  if (andMix && ctx.rasterAnd) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The text as QPainter::drawText lays it out on one line: carriage returns,
// line feeds and tabs become blanks.
QString SingleLineText(const std::string& text) {
  QString s = QString::fromStdString(text);
  for (QChar& c : s)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return s;
}

// The slow path, for texts the cache does not take: Qt lays the line out,
// aligns it at the point and, in opaque mode, fills the text cell with the
// background colour.
void DrawLabelText(QPainter& p, const TSceneLabel& label) {
  int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
  if (label.align == TTextAlign::Right)
    flags |= Qt::AlignRight;
  else if (label.align == TTextAlign::Center)
    flags |= Qt::AlignHCenter;
  else
    flags |= Qt::AlignLeft;
  p.drawText(QRectF(label.x, label.y, 0, 0), flags, QString::fromStdString(label.text));
}

void PaintLabel(PaintContext& ctx, const TSceneLabel& label) {
  QPainter& p = ctx.p;
  if (label.opaque) {
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(ToQColor(label.background));
  }
  p.setPen(ToQColor(label.textColor));
  // The cache serves the raster engine (images, widgets). SVG and PDF files
  // keep the element groups drawText writes, so they come out as before.
  const TLabelLayoutCache::Entry* laid =
      ctx.rasterAnd && !label.text.empty() ? ctx.cache.Find(label.text) : nullptr;
  if (laid != nullptr) {
    // The line drawn as drawText(QRectF(x, y, 0, 0), AlignTop | align, text)
    // draws it: top edge at y; the left edge, or the right edge, or the centre
    // of its advance at x.
    qreal x = label.x;
    if (label.align == TTextAlign::Right)
      x -= laid->advance;
    else if (label.align == TTextAlign::Center)
      x -= laid->advance / 2;
    if (laid->layout) {
      laid->layout->lineAt(0).draw(&p, QPointF(x, label.y));
    } else {
      // As drawText does in opaque mode: the text cell, as wide as the
      // advance and as high as the font's ascent and descent, filled first.
      if (label.opaque)
        p.fillRect(QRectF(x, label.y, laid->advance, laid->cellHeight), p.background());
      p.drawGlyphRun(QPointF(x, label.y), *laid->glyphs);
    }
  } else {
    DrawLabelText(p, label);
  }
  if (label.opaque) p.setBackgroundMode(Qt::TransparentMode);
}

void PaintLine(PaintContext& ctx, const TSceneLine& line) {
  ctx.p.setPen(QPen(ToQColor(line.color), std::max(1, line.width)));
  ctx.p.drawLine(line.x1, line.y1, line.x2, line.y2);
}

void PaintEllipse(PaintContext& ctx, const TSceneEllipse& e) {
  QPainter& p = ctx.p;
  p.setPen(QPen(ToQColor(e.outlineColor), std::max(1, e.outlineWidth)));
  p.setBrush(ToQColor(e.fillColor));
  const int l = std::min(e.x1, e.x2), t = std::min(e.y1, e.y2);
  const int w = std::abs(e.x2 - e.x1), h = std::abs(e.y2 - e.y1);
  p.drawEllipse(QRect(l, t, std::max(0, w - 1), std::max(0, h - 1)));
  p.setBrush(Qt::NoBrush);
}

}  // namespace

void TLabelLayoutCache::Prepare(const QPainter& p) {
  const QPaintDevice* device = p.device();
  const int dpiX = device != nullptr ? device->logicalDpiX() : 0;
  const int dpiY = device != nullptr ? device->logicalDpiY() : 0;
  const QFont& font = p.font();
  // Glyph runs drawn through a scaling transform (a high-resolution
  // surface) do not come out exactly as drawText draws; there the layouts
  // are kept and their lines drawn.
  const bool keepLayouts = p.deviceTransform().type() > QTransform::TxTranslate;
  if (font == font_ && font.resolveMask() == font_.resolveMask() &&
      font.families() == font_.families() && p.layoutDirection() == direction_ && dpiX == dpiX_ &&
      dpiY == dpiY_ && keepLayouts == keepLayouts_)
    return;
  entries_.clear();
  font_ = font;
  direction_ = p.layoutDirection();
  dpiX_ = dpiX;
  dpiY_ = dpiY;
  keepLayouts_ = keepLayouts;
}

const TLabelLayoutCache::Entry* TLabelLayoutCache::Find(const std::string& text) {
  auto it = entries_.find(text);
  if (it == entries_.end()) {
    Entry entry;
    const QString s = SingleLineText(text);
    if (!s.contains(QChar(0x9c))) {
      // Laid out as drawText lays out one line: left aligned, in the
      // painter's direction, on a line too wide to wrap.
      entry.layout = std::make_unique<QTextLayout>(s, font_);
      QTextOption option;
      option.setTextDirection(direction_);
      option.setAlignment(Qt::AlignLeft);
      entry.layout->setTextOption(option);
      entry.layout->setCacheEnabled(true);
      entry.layout->beginLayout();
      QTextLine line = entry.layout->createLine();
      if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
      }
      entry.layout->endLayout();
      if (entry.layout->lineCount() == 1) {
        entry.advance = entry.layout->lineAt(0).horizontalAdvance();
        const QList<QGlyphRun> runs = entry.layout->lineAt(0).glyphRuns();
        if (runs.size() == 1 && !keepLayouts_) {
          // Glyphs of one font: they are all that is needed to draw the
          // text, so the layout, the larger part, is let go.
          entry.glyphs = runs.front();
          entry.cellHeight = entry.glyphs->rawFont().ascent() + entry.glyphs->rawFont().descent();
          entry.layout.reset();
        }
      } else {
        entry.layout.reset();
      }
    }
    it = entries_.emplace(text, std::move(entry)).first;
  }
  return it->second.layout || it->second.glyphs ? &it->second : nullptr;
}

QFont CrossSectionFont() {
  QFont font;
  font.setFamilies(QStringList{"Tahoma", "DejaVu Sans", "Liberation Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

namespace {
// The rows an element may touch, with a margin for pens and rounding.
struct RowSpan {
  int top, bottom;
};

RowSpan RowsOf(const TSceneElement& element, int textHeight) {
  constexpr int kMargin = 3;
  return std::visit(
      [textHeight](const auto& e) -> RowSpan {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, TSceneLabel>)
          return {e.y - kMargin, e.y + textHeight + kMargin};
        else
          return {std::min(e.y1, e.y2) - kMargin, std::max(e.y1, e.y2) + kMargin};
      },
      element);
}
}  // namespace

void PaintScene(QPainter& painter, const TScene& scene, const QRect& exposed,
                TLabelLayoutCache* cache) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setFont(CrossSectionFont());
  TLabelLayoutCache ownCache;
  TLabelLayoutCache& labels = cache != nullptr ? *cache : ownCache;
  labels.Prepare(painter);
  const QPaintEngine* engine = painter.paintEngine();
  PaintContext ctx{painter, engine != nullptr && engine->type() == QPaintEngine::Raster,
                   painter.fontMetrics(), labels};
  const bool clipped = exposed.isValid();
  const int textHeight = ctx.metrics.height();
  for (const TSceneElement& element : scene.elements) {
    if (clipped) {
      const RowSpan rows = RowsOf(element, textHeight);
      if (rows.bottom < exposed.top() || rows.top > exposed.bottom()) continue;
    }
    std::visit(
        [&ctx](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, TSceneBox>)
            PaintBox(ctx, e);
          else if constexpr (std::is_same_v<T, TSceneLabel>)
            PaintLabel(ctx, e);
          else if constexpr (std::is_same_v<T, TSceneLine>)
            PaintLine(ctx, e);
          else
            PaintEllipse(ctx, e);
        },
        element);
  }
  // A kept cache also holds the texts of objects that have gone or been
  // renamed since; once it holds more texts than the scene has elements
  // (with some room), it starts over rather than grow without end.
  if (cache != nullptr && cache->size() > scene.elements.size() + 256) cache->clear();
  painter.restore();
}

QImage RenderCrossSectionImage(Tmatl& matl, const Preferences& prefs, int width, int height,
                               const TDrawnObject& selected, TScene* sceneOut) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  TScene scene = BuildCrossSection(matl, width, height, prefs, selected);
  {
    QPainter painter(&image);
    PaintScene(painter, scene);
  }
  if (sceneOut != nullptr) *sceneOut = std::move(scene);
  return image;
}
