#include "paint/PaintScene.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

namespace {

QColor ToQColor(TSceneColor c) { return QColor(c.r, c.g, c.b); }

struct PaintContext {
  QPainter& p;
  // A raster engine: ANDs pixels and shows pattern brushes. Otherwise AND
  // boxes are half-transparent and hatches are drawn as lines.
  bool rasterAnd;
  QFontMetrics metrics;
  TLabelLayoutCache& cache;
  // Painter state as the last element left it, so that a run of elements
  // with the same state (thousands of black via labels, AND boxes) does not
  // set it again for each: the pen colour when known, and whether the
  // composition mode is the AND raster operation.
  bool penKnown = false;
  QRgb penColor = 0;
  bool andMode = false;

  void SetPenColor(const QColor& c) {
    if (penKnown && penColor == c.rgba()) return;
    p.setPen(c);
    penKnown = true;
    penColor = c.rgba();
  }
  // After an element that set a pen of its own.
  void ForgetPen() { penKnown = false; }
  void SetAndMode(bool on) {
    if (andMode == on) return;
    p.setCompositionMode(on ? QPainter::RasterOp_SourceAndDestination
                            : QPainter::CompositionMode_SourceOver);
    andMode = on;
  }
};

// 45-degree lines rising from left to right every 8 pixels, as single-pixel
// segments clipped to the area: for devices (SVG) whose viewers may not show
// pattern brushes.
void PaintHatchLines(PaintContext& ctx, const QRect& area, const QColor& color) {
  QPainter& p = ctx.p;
  p.setPen(QPen(color, 1));
  ctx.ForgetPen();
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
  if (ctx.rasterAnd) {
    ctx.SetAndMode(andMix);
  } else if (andMix) {
    fill.setAlpha(128);
    outline.setAlpha(128);
  }
  if (w > 0 && h > 0) {
    const QRect area(l, t, w, h);
    if (b.fill == TFillStyle::Solid) {
      p.fillRect(area, fill);
    } else if (b.fill == TFillStyle::Hatch) {
      if (ctx.rasterAnd)
        p.fillRect(area, QBrush(fill, Qt::BDiagPattern));
      else
        PaintHatchLines(ctx, area, fill);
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

// Left edge of a laid-out label: drawText(QRectF(x, y, 0, 0), AlignTop |
// align, text) puts the left edge, the right edge or the centre of the
// line's advance at x.
qreal LabelLeft(const TSceneLabel& label, const TLabelLayoutCache::Entry& laid) {
  qreal x = label.x;
  if (label.align == TTextAlign::Right)
    x -= laid.advance;
  else if (label.align == TTextAlign::Center)
    x -= laid.advance / 2;
  return x;
}

// laid: the label's text from the layout cache, or null to let drawText lay
// it out.
void PaintLabel(PaintContext& ctx, const TSceneLabel& label, const TLabelLayoutCache::Entry* laid) {
  QPainter& p = ctx.p;
  if (ctx.rasterAnd) ctx.SetAndMode(false);
  if (label.opaque) {
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(ToQColor(label.background));
  }
  ctx.SetPenColor(ToQColor(label.textColor));
  if (laid != nullptr) {
    const qreal x = LabelLeft(label, *laid);
    if (laid->layout) {
      laid->layout->lineAt(0).draw(&p, QPointF(x, label.y));
    } else {
      // As drawText does in opaque mode: the text cell, as wide as the
      // advance and as high as the font's ascent and descent, filled first.
      // The cell is filled here, so the glyphs go on in transparent mode:
      // drawn in opaque mode on a widget, a glyph run lands above its cell by
      // the widget's offset in its window (the preview's surface sits below
      // the tool bar), while an image, with no offset, shows it right.
      if (label.opaque) {
        p.fillRect(QRectF(x, label.y, laid->advance, laid->cellHeight), p.background());
        p.setBackgroundMode(Qt::TransparentMode);
      }
      p.drawGlyphRun(QPointF(x, label.y), *laid->glyphs);
    }
  } else {
    DrawLabelText(p, label);
  }
  if (label.opaque) p.setBackgroundMode(Qt::TransparentMode);
}

void PaintLine(PaintContext& ctx, const TSceneLine& line) {
  if (ctx.rasterAnd) ctx.SetAndMode(false);
  ctx.p.setPen(QPen(ToQColor(line.color), std::max(1, line.width)));
  ctx.ForgetPen();
  ctx.p.drawLine(line.x1, line.y1, line.x2, line.y2);
}

void PaintEllipse(PaintContext& ctx, const TSceneEllipse& e) {
  QPainter& p = ctx.p;
  if (ctx.rasterAnd) ctx.SetAndMode(false);
  p.setPen(QPen(ToQColor(e.outlineColor), std::max(1, e.outlineWidth)));
  ctx.ForgetPen();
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
          // The glyph run's own bounds are the line's logical box; the ink
          // is each glyph's bounds from its font, at its position.
          const QRawFont font = entry.glyphs->rawFont();
          const QList<quint32> indexes = entry.glyphs->glyphIndexes();
          const QList<QPointF> positions = entry.glyphs->positions();
          for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
            entry.ink |= font.boundingRect(indexes[g]).translated(positions[g]);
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

namespace {

// One bit per pixel of a rectangle of the surface: set where a later element
// paints an opaque colour whatever lies beneath.
class TCoverMap {
 public:
  explicit TCoverMap(const QRect& area)
      : area_(area),
        words_(static_cast<size_t>((area.width() + 63) / 64)),
        bits_(words_ * static_cast<size_t>(area.height())) {}

  const QRect& area() const { return area_; }

  void Mark(const QRect& r) {
    const QRect c = r & area_;
    if (c.isEmpty()) return;
    ForRows(c, [](std::uint64_t& word, std::uint64_t mask) {
      word |= mask;
      return true;
    });
  }

  // Whether every pixel of r inside the area is set.
  bool Covered(const QRect& r) {
    const QRect c = r & area_;
    if (c.isEmpty()) return true;
    return ForRows(c,
                   [](std::uint64_t& word, std::uint64_t mask) { return (word & mask) == mask; });
  }

 private:
  QRect area_;
  size_t words_;
  std::vector<std::uint64_t> bits_;

  // Calls f(word, mask) for the bits of c (inside the area) until it says
  // false; true when it never did.
  template <class F>
  bool ForRows(const QRect& c, F f) {
    const int x0 = c.left() - area_.left(), x1 = c.right() - area_.left();
    const int w0 = x0 / 64, w1 = x1 / 64;
    for (int y = c.top(); y <= c.bottom(); ++y) {
      std::uint64_t* row = bits_.data() + static_cast<size_t>(y - area_.top()) * words_;
      for (int w = w0; w <= w1; ++w) {
        const int from = w == w0 ? x0 % 64 : 0, to = w == w1 ? x1 % 64 : 63;
        const std::uint64_t mask =
            (to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1) &
            ~((std::uint64_t{1} << from) - 1);
        if (!f(row[w], mask)) return false;
      }
    }
    return true;
  }
};

// The pixels an element may change (reach) and those it surely sets to an
// opaque colour whatever lay beneath (cover, possibly empty), both in scene
// coordinates. reach may be larger than what is drawn, cover smaller.
struct TFootprint {
  QRect reach, cover;
};

// A rectangle of whole pixels around r, grown by mx columns to the left and
// right and my rows above and below.
QRect OuterPixels(const QRectF& r, int mx, int my) {
  const int l = static_cast<int>(std::floor(r.left())) - mx;
  const int t = static_cast<int>(std::floor(r.top())) - my;
  const int rr = static_cast<int>(std::ceil(r.right())) + mx;
  const int b = static_cast<int>(std::ceil(r.bottom())) + my;
  return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

// The whole pixels that lie inside r: a filled rectangle with fractional
// edges (rounded to the nearest pixel edge) covers at least these.
QRect InnerPixels(const QRectF& r) {
  const int l = static_cast<int>(std::ceil(r.left())), t = static_cast<int>(std::ceil(r.top()));
  const int rr = static_cast<int>(std::floor(r.right()));
  const int b = static_cast<int>(std::floor(r.bottom()));
  if (rr <= l || b <= t) return {};
  return QRect(l, t, rr - l, b - t);
}

TFootprint FootprintOf(const TSceneElement& element, const TLabelLayoutCache::Entry* laid,
                       const QRect& everywhere) {
  return std::visit(
      [&](const auto& e) -> TFootprint {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, TSceneBox>) {
          // As PaintBox draws it: the fill inside the box and the outline,
          // at least pen wide and high.
          const int l = std::min(e.x1, e.x2), t = std::min(e.y1, e.y2);
          const int w = std::abs(e.x2 - e.x1), h = std::abs(e.y2 - e.y1);
          const int pen = std::max(1, e.outlineWidth);
          const QRect reach(l, t, std::max(w, pen), std::max(h, pen));
          const bool opaque = e.mix == TMixMode::Copy && e.fill == TFillStyle::Solid;
          return {reach, opaque ? reach : QRect()};
        } else if constexpr (std::is_same_v<T, TSceneLabel>) {
          if (laid == nullptr || !laid->glyphs) return {everywhere, {}};
          // The glyphs' bounds, which the font engine takes from the glyph
          // images it draws, with room for the sub-pixel shift of a glyph
          // across (up to a pixel) and the rounding of its row; an opaque
          // label's text cell is filled first.
          const QPointF at(LabelLeft(e, *laid), e.y);
          QRect reach = OuterPixels(laid->ink.translated(at), 2, 1);
          QRect cover;
          if (e.opaque) {
            const QRectF cell(at, QSizeF(laid->advance, laid->cellHeight));
            reach |= OuterPixels(cell, 1, 1);
            cover = InnerPixels(cell);
          }
          return {reach, cover};
        } else if constexpr (std::is_same_v<T, TSceneLine>) {
          const int m = std::max(1, e.width) + 1;
          return {QRect(QPoint(std::min(e.x1, e.x2), std::min(e.y1, e.y2)),
                        QPoint(std::max(e.x1, e.x2), std::max(e.y1, e.y2)))
                      .adjusted(-m, -m, m, m),
                  {}};
        } else {
          const int m = std::max(1, e.outlineWidth) + 1;
          return {QRect(QPoint(std::min(e.x1, e.x2), std::min(e.y1, e.y2)),
                        QPoint(std::max(e.x1, e.x2), std::max(e.y1, e.y2)))
                      .adjusted(-m, -m, m, m),
                  {}};
        }
      },
      element);
}

// The part of the scene the painter can reach: its device's rectangle
// brought back into scene coordinates, within exposed when that is valid.
// Empty when the painter maps the scene other than by whole pixels.
QRect ReachableArea(const QPainter& p, const QRect& exposed) {
  const QTransform world = p.worldTransform(), device = p.deviceTransform();
  if (world.type() > QTransform::TxTranslate || device.type() > QTransform::TxTranslate) return {};
  for (const qreal v : {world.dx(), world.dy(), device.dx(), device.dy()})
    if (v != std::floor(v)) return {};
  const QPaintDevice* d = p.device();
  if (d == nullptr) return {};
  QRect area = QRect(0, 0, d->width(), d->height())
                   .translated(-static_cast<int>(world.dx()), -static_cast<int>(world.dy()));
  if (exposed.isValid()) area &= exposed;
  return area;
}

}  // namespace

void PaintScene(QPainter& painter, const TScene& scene, const QRect& exposed,
                TLabelLayoutCache* cache) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setFont(CrossSectionFont());
  TLabelLayoutCache ownCache;
  TLabelLayoutCache& labels = cache != nullptr ? *cache : ownCache;
  labels.Prepare(painter);
  const QPaintEngine* engine = painter.paintEngine();
  PaintContext ctx{painter, engine != nullptr && engine->type() == QPaintEngine::Raster,
                   painter.fontMetrics(), labels};
  const bool clipped = exposed.isValid();
  const int textHeight = ctx.metrics.height();
  const size_t count = scene.elements.size();

  // The laid-out text of a label. The cache serves the raster engine
  // (images, widgets); SVG and PDF files keep the element groups drawText
  // writes, so they come out as before. Neighbouring labels often show one
  // text (a via's label at every box), which is then looked up once.
  const TSceneText* lastText = nullptr;
  const TLabelLayoutCache::Entry* lastLaid = nullptr;
  auto laidOut = [&](const TSceneElement& element) -> const TLabelLayoutCache::Entry* {
    const auto* label = std::get_if<TSceneLabel>(&element);
    if (label == nullptr || !ctx.rasterAnd || label->text.empty()) return nullptr;
    if (lastText == nullptr || !(*lastText == label->text)) {
      lastLaid = labels.Find(label->text);
      lastText = &label->text;
    }
    return lastLaid;
  };
  auto outsideExposed = [&](const TSceneElement& element) {
    if (!clipped) return false;
    const RowSpan rows = RowsOf(element, textHeight);
    return rows.bottom < exposed.top() || rows.top > exposed.bottom();
  };

  // On a raster surface an element whose every reachable pixel some later
  // element paints over with an opaque colour leaves no trace in the
  // picture: what a pixel shows depends only on what is painted after the
  // last opaque paint there. Such elements are left out. On a large
  // stack-up most via boxes and labels lie under later opaque labels.
  std::vector<bool> hidden;
  const QRect area =
      ctx.rasterAnd && painter.opacity() == 1.0 ? ReachableArea(painter, exposed) : QRect();
  constexpr long long kMaxCoverPixels = 1LL << 26;
  if (!area.isEmpty() && static_cast<long long>(area.width()) * area.height() <= kMaxCoverPixels) {
    hidden.assign(count, false);
    TCoverMap covered(area);
    for (size_t i = count; i-- > 0;) {
      const TSceneElement& element = scene.elements[i];
      if (outsideExposed(element)) continue;
      const TFootprint f = FootprintOf(element, laidOut(element), area);
      if (covered.Covered(f.reach)) {
        hidden[i] = true;
        continue;
      }
      if (!f.cover.isEmpty()) covered.Mark(f.cover);
    }
  }

  for (size_t i = 0; i < count; ++i) {
    const TSceneElement& element = scene.elements[i];
    if ((!hidden.empty() && hidden[i]) || outsideExposed(element)) continue;
    const TLabelLayoutCache::Entry* entry = laidOut(element);
    std::visit(
        [&ctx, entry](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, TSceneBox>)
            PaintBox(ctx, e);
          else if constexpr (std::is_same_v<T, TSceneLabel>)
            PaintLabel(ctx, e, entry);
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
