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
#include <QImage>
#include <QRect>

#include "drawing/CrossSection.h"

class QPainter;

// The label font: Tahoma 11 pixels high where present, else DejaVu Sans or
// Liberation Sans (any sans-serif face as a last resort).
QFont CrossSectionFont();

// Paints every element of scene in order. The painter's state is saved and
// restored around the call. With a valid exposed rectangle (a paint event's
// rect()), elements whose rows lie wholly outside it are skipped: a zoomed-in
// preview then shapes only the text it shows. Pixels inside exposed come out
// the same either way.
void PaintScene(QPainter& painter, const TScene& scene, const QRect& exposed = QRect());

// Builds the scene of matl for a width x height surface and paints it into a
// new RGB32 image. matl must have current display settings and derived data
// (SetDisplaySettings, SetDependencies); prefs.MetalLoss picks the loss
// labels; selected gets the red outline. When sceneOut is given it receives
// the scene, for hit testing. A null image when the size is not positive or
// the image cannot be allocated.
QImage RenderCrossSectionImage(Tmatl& matl, const Preferences& prefs, int width, int height,
                               const TDrawnObject& selected = {}, TScene* sceneOut = nullptr);
