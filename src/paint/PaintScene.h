// Painting a cross-section scene (drawing/CrossSection.h) with QPainter.
//
// The scene decides everything (places, colours, texts, hit rectangles); this
// only turns it into pixels, on any paint device:
//   - boxes: solid fill, 45-degree hatch (Qt::BDiagPattern, transparent
//     between the lines) or none, with an outline of the given width drawn
//     inside the box; a box covers columns min(x1,x2) .. max(x1,x2)-1 and rows
//     min(y1,y2) .. max(y1,y2)-1;
//   - AND-mixed boxes (the vias): bitwise AND with the pixels beneath
//     (QPainter::RasterOp_SourceAndDestination) when painting with Qt's
//     raster engine (QImage, widgets); on other devices (SVG, PDF) they
//     are painted half-transparent instead, and hatches are drawn as lines;
//   - labels in CrossSectionFont(), top edge at the label's row;
//   - lines and circles with the scene's pens.
//
// Text needs a QGuiApplication. The preview window paints with
//   TScene scene = BuildCrossSection(matl, width(), height(), prefs, selected);
//   QPainter painter(this);
//   PaintScene(painter, scene, event->rect());
// and keeps `scene` for FindObjectAt on clicks.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRect>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "drawing/CrossSection.h"

class QPainter;

// Label texts laid out once and drawn many times. A large stack-up repeats
// its texts (every via label once per metal position on its level), and
// laying a text out is most of the cost of drawing it; with a cache each
// distinct text is laid out once. A cache kept between paints (the preview
// keeps one) lays out nothing again for the texts it holds. It follows the
// painter's font, layout direction and resolution and starts over when they
// change, and when it holds far more texts than the scene it last painted.
// The pixels are those QPainter::drawText gives.
class TLabelLayoutCache {
 public:
  // One text laid out on one line at (0, 0). A line whose glyphs come from
  // one font keeps only them and is drawn with drawGlyphRun; otherwise (and
  // for a painter that scales) the layout is kept and its line drawn.
  struct Entry {
    std::unique_ptr<QTextLayout> layout;
    std::optional<QGlyphRun> glyphs;
    qreal advance = 0;     // the line's horizontal advance
    qreal cellHeight = 0;  // ascent plus descent of the glyphs' font
    QRectF ink;            // the glyphs' bounds, from their font's metrics (empty: no ink)
  };

  TLabelLayoutCache() = default;
  TLabelLayoutCache(const TLabelLayoutCache&) = delete;
  TLabelLayoutCache& operator=(const TLabelLayoutCache&) = delete;

  // Forgets the texts laid out for another font, direction, resolution or
  // kind of transform (scaling or not) than p's.
  void Prepare(const QPainter& p);
  // text laid out for the painter of the last Prepare, made on first use;
  // null for a text that drawText treats specially (one with U+009C, which
  // separates length variants), to be drawn with drawText.
  const Entry* Find(const std::string& text);
  size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  QFont font_;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  int dpiX_ = 0, dpiY_ = 0;
  bool keepLayouts_ = false;
  std::unordered_map<std::string, Entry> entries_;
};

// The label font: Tahoma 11 pixels high where present, else DejaVu Sans or
// Liberation Sans (any sans-serif face as a last resort).
QFont CrossSectionFont();

// Paints every element of scene in order. The painter's state is saved and
// restored around the call. With a valid exposed rectangle (a paint event's
// rect()), elements whose rows lie wholly outside it are skipped: a zoomed-in
// preview then shapes only the text it shows. Pixels inside exposed come out
// the same either way. Labels are laid out through cache when given, else
// through a cache that lives for this call.
void PaintScene(QPainter& painter, const TScene& scene, const QRect& exposed = QRect(),
                TLabelLayoutCache* cache = nullptr);

// Builds the scene of matl for a width x height surface and paints it into a
// new RGB32 image. matl must have current display settings and derived data
// (SetDisplaySettings, SetDependencies); prefs.MetalLoss picks the loss
// labels; selected gets the red outline. When sceneOut is given it receives
// the scene, for hit testing. A null image when the size is not positive or
// the image cannot be allocated.
QImage RenderCrossSectionImage(Tmatl& matl, const Preferences& prefs, int width, int height,
                               const TDrawnObject& selected = {}, TScene* sceneOut = nullptr);
