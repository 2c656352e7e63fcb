// The cross-section of a stack-up as a scene: every box, label, line and
// circle to paint, in painting order, and the hit rectangles that map a pixel
// back to the dielectric, metal or via drawn there.
//
// The picture is schematic across (fixed pixel columns between 40 and 800,
// whatever the surface width) and to scale in display units up and down: the
// stack-up's display height maps onto the surface height H with
//   Y(z) = round(0.95 H (1 - 0.95 z / Ztop))
// (halves to even), so z = 0 lands on row 0.95 H and the top on row 0.0475 H.
//
// No toolkit here: src/paint paints a scene with Qt; tests check it directly.
// A scene refers to the stack-up's objects by pointer, so it is valid only
// until the stack-up changes. Build a new one for every paint.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/matl.h"
#include "prefs/Preferences.h"

// A model object drawn at some place, or none (background, decoration).
using TDrawnObject = std::variant<std::monostate, TDielectric*, TMetal*, TVia*>;

inline bool IsNoObject(const TDrawnObject& object) {
  return std::holds_alternative<std::monostate>(object);
}

// One hit rectangle. The columns are kept as given; the rows are ordered.
struct TDrawingItem {
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  TDrawnObject theObject;

  TDrawingItem() = default;
  TDrawingItem(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               TDrawnObject object);
  // theObject when xmin <= x <= xmax and ymin <= y <= ymax (bounds inclusive),
  // otherwise none.
  TDrawnObject testCoordinates(std::int32_t x, std::int32_t y) const;
};

struct TSceneColor {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TSceneColor&, const TSceneColor&) = default;
};

namespace SceneColors {
inline constexpr TSceneColor Black{0, 0, 0};
inline constexpr TSceneColor White{255, 255, 255};
inline constexpr TSceneColor Red{255, 0, 0};  // outline of the selected object
inline constexpr TSceneColor Grey{128, 128, 128};
inline constexpr TSceneColor Yellow{255, 255, 0};  // labels that show a material name
inline constexpr TSceneColor MetalFill{230, 230, 230};
inline constexpr TSceneColor ViaFill{200, 200, 200};
inline constexpr TSceneColor SelectedViaFill{220, 220, 220};
}  // namespace SceneColors

enum class TFillStyle : std::uint8_t {
  Solid,
  Hatch,  // 45-degree lines rising from left to right, transparent between them
  None,
};

enum class TMixMode : std::uint8_t {
  Copy,
  And,  // fill and outline are ANDed bitwise with the pixels beneath
};

enum class TTextAlign : std::uint8_t { Left, Right, Center };

// A rectangle with corners (x1, y1) and (x2, y2), as given (not ordered). Like
// the classic GDI rectangle it covers the columns min(x1,x2) .. max(x1,x2)-1
// and the rows min(y1,y2) .. max(y1,y2)-1; the outline lies inside that area.
struct TSceneBox {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TFillStyle fill = TFillStyle::Solid;
  TSceneColor fillColor;
  TSceneColor outlineColor;
  int outlineWidth = 1;
  TMixMode mix = TMixMode::Copy;
};

// One line of text whose top edge is at row y and whose left edge, right edge
// or centre (align) is at column x. An opaque label fills its text cell with
// background first.
struct TSceneLabel {
  int x = 0, y = 0;
  TTextAlign align = TTextAlign::Left;
  bool opaque = false;
  TSceneColor background;
  TSceneColor textColor;
  std::string text;  // UTF-8
};

struct TSceneLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TSceneColor color;
  int width = 1;
};

// An ellipse in the bounding box (x1, y1)-(x2, y2), outlined and filled.
struct TSceneEllipse {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  TSceneColor outlineColor;
  int outlineWidth = 1;
  TSceneColor fillColor;
};

using TSceneElement = std::variant<TSceneBox, TSceneLabel, TSceneLine, TSceneEllipse>;

struct TScene {
  int width = 0, height = 0;
  // Painting order.
  std::vector<TSceneElement> elements;
  // Hit rectangles in drawing order: background, then per dielectric its band
  // and (when lossy) its hatch, then every metal, then every via box. Search
  // from the end (FindObjectAt) so vias win over metals over dielectrics.
  std::vector<TDrawingItem> items;
};

// The whole picture of matl on a surface of width x height pixels. matl must
// have its display settings and derived data current (SetDisplaySettings,
// SetDependencies). Reads prefs.MetalLoss (conductivity or resistance) for
// the metal and dielectric loss labels; selected gets the red outline.
// Writes displayThickness of every drawn metal.
//
// Without dielectrics the scene is a plain white background and the hit list
// is empty.
TScene BuildCrossSection(Tmatl& matl, int width, int height, const Preferences& prefs,
                         const TDrawnObject& selected);
// The same picture built into scene, replacing what it held. Its lists keep
// their memory, so a window that rebuilds its scene for every change does
// not allocate it again each time.
void BuildCrossSection(TScene& scene, Tmatl& matl, int width, int height, const Preferences& prefs,
                       const TDrawnObject& selected);

// The object under (x, y): the hit list searched from its last item to its
// first; the first item that holds an object there wins. None on a miss.
TDrawnObject FindObjectAt(const TScene& scene, int x, int y);

// The pieces of the picture, exposed for the editor and the tests.
namespace CrossSection {

// Row of display height z for a stack-up of display height ztop on a surface
// height pixels high. Results are clamped to +-2^29 so later sums stay in range.
int DepthToY(double z, double ztop, int height);

// Band colour for relative permittivity er. er = 0 (and non-finite values)
// give white, the limit of the formula as er approaches 0 from above.
TSceneColor PermittivityColor(double er);

struct TSlot {
  int L = 0, R = 0;
};
// Columns of metal k of n on one level.
TSlot MetalSlot(int n, int k);
// Columns of via box k of m (m >= 2) between two levels.
TSlot ViaSlot(int m, int k);
// Columns of a via box at a level pair with fewer than two metals, for the
// slot counter value c.
TSlot SingleViaSlot(int c);

// Round to nearest, halves to even (the rounding used throughout the picture).
long long RoundEven(double x);

}  // namespace CrossSection
