// Drawing helpers shared by objects and page surfaces: publication colours, the 8x8 fill
// patterns, blends, fill brushes and the rectangle border in every line style.
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>

class QPainter;

class QWidget;

namespace rivaze::objects {

// Flags a page composition for print sets while it pictures parts of a page: the object paints
// its face without its border (fillOnly), a holder paints only its own face (membersSkipped),
// a push button paints without its caption (captionOmitted). All clear outside it.
struct CompositionFlags {
  bool fillOnly = false, membersSkipped = false, captionOmitted = false;
};
CompositionFlags& compositionFlags();

// Line styles of the border (stored as numbers).
enum TFolvanePenStyle : int {
  fvpsSolid = 0, fvpsDash = 1, fvpsDot = 2, fvpsDashDot = 3, fvpsDashDotDot = 4,
  fvpsRaised = 5, fvpsSunken = 6, fvpsClear = 7,
};

// The button-face system colour as a publication colour value.
inline constexpr int kColorBtnFace = -2147483633;

// A publication colour (0x00BBGGRR, negative: system colour) as a QColor.
QColor pubColor(int value);
// Gives an editor or list widget the publication's fill (its base) and text colours.
void setFieldColours(QWidget* w, int fill, int text);

// Rows of fill pattern n (2..48), top to bottom; bit 7 is the leftmost pixel, a 0 bit is dark.
const std::array<std::uint8_t, 8>& patternRows(int n);

// Blend of two publication colours: amount parts of c1 against (scale - amount) of c2, with
// scale 100 below 100 and 1000 otherwise, rounded in integer arithmetic.
QColor blend(int c1, int c2, int amount);

// The 8x8 tile of pattern n: dark pixels the fill colour, light pixels white or, when
// transparent, fully see-through.
QImage patternTile(int n, const QColor& fill, bool transparent);

// The brush of a fill: solid for pattern 0, none for 1, the pattern tile for 2..48 anchored
// at `origin` (the painter position where the pattern's top-left pixel lies).
QBrush fillBrush(int pattern, int fillColor, bool transparent, QPoint origin = {});

// Qt's dash style for line styles 0..4 (solid for any other).
Qt::PenStyle dashStyle(int lineStyle);

// Draws the rectangle shape of an object into r: the fill, then the border (inside the
// rectangle) in the given style and width. Width 0 or style 7 draws no border.
void drawRectShape(QPainter& p, const QRect& r, const QBrush& fill, int lineWidth, int lineStyle,
                   int lineColor);

// The 3-D frame of styles 5 (raised) and 6 (sunken): `width` one-pixel L strokes from the
// outside in, the light side white, the other the line colour, the two off-diagonal corner
// joins in the half-way colour.
void drawBevel(QPainter& p, const QRect& r, int width, bool raised, int lineColor);

}  // namespace rivaze::objects
