// Colours, fill patterns, blends and rectangle borders.
#include "objects/painting.h"

#include <QGuiApplication>
#include <QWidget>

#include "objects/image_cache.h"

#include <QPainter>
#include <QPainterPath>

namespace rivaze::objects {

namespace {

// The 47 fill patterns, 2..48, as rows of eight pixels.
constexpr std::array<std::array<std::uint8_t, 8>, 47> kPatterns = {{
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},  // 2
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // 3
    {0x20, 0x04, 0x90, 0x01, 0x04, 0x20, 0x88, 0x01},  // 4
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},  // 5
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},  // 6
    {0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xAA},  // 7
    {0x77, 0x77, 0x77, 0x88, 0xDD, 0xDD, 0xDD, 0x22},  // 8
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // 9
    {0x7E, 0xBD, 0xDB, 0xE7, 0xEF, 0xDF, 0xBF, 0x7F},  // 10
    {0xE7, 0xE7, 0xE7, 0xC3, 0xDB, 0xDB, 0xBD, 0x7E},  // 11
    {0xFF, 0xFF, 0xFF, 0xE7, 0xE7, 0xFF, 0xFF, 0xFF},  // 12
    {0xFE, 0x80, 0xBC, 0xB4, 0xA4, 0xBC, 0x80, 0x00},  // 13
    {0xDD, 0xAA, 0x77, 0xFF, 0xFF, 0xDD, 0xAA, 0x77},  // 14
    {0xE7, 0xDB, 0xBD, 0x7E, 0x7E, 0xBD, 0xDB, 0xE7},  // 15
    {0x1F, 0x5F, 0x5F, 0x1F, 0xF1, 0xF1, 0xF1, 0xF1},  // 16
    {0xFF, 0xFF, 0xFF, 0xEF, 0xD7, 0xBB, 0xFF, 0xFF},  // 17
    {0xBC, 0x38, 0xF1, 0xE3, 0xC7, 0x8F, 0x1C, 0x3D},  // 18
    {0xF7, 0xF7, 0xF7, 0xEF, 0x1C, 0xFB, 0xF7, 0xF7},  // 19
    {0xBD, 0x3C, 0xC3, 0xDB, 0xDB, 0xC3, 0x3C, 0xBD},  // 20
    {0xFF, 0x40, 0x9F, 0xC0, 0x77, 0x18, 0xCF, 0x10},  // 21
    {0x7C, 0xC6, 0xBA, 0xAA, 0xBA, 0xC6, 0x7D, 0x03},  // 22
    {0xFF, 0xC7, 0xBB, 0xBB, 0x01, 0x45, 0x01, 0xBB},  // 23
    {0xFF, 0xC0, 0x81, 0xC0, 0xFF, 0x18, 0x0C, 0x18},  // 24
    {0x7C, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x7D, 0x03},  // 25
    {0x3C, 0x3C, 0xC3, 0xC3, 0xC3, 0xC3, 0x3C, 0x3C},  // 26
    {0x7E, 0xBD, 0xDB, 0xDB, 0xDB, 0xDB, 0xBD, 0x7E},  // 27
    {0x7E, 0x99, 0xBD, 0xE7, 0xE7, 0xBD, 0x99, 0x7E},  // 28
    {0xFF, 0x90, 0x88, 0x84, 0xFF, 0x48, 0x88, 0x09},  // 29
    {0x6F, 0xB7, 0xDB, 0x6D, 0xB5, 0xDB, 0xE5, 0xFE},  // 30
    {0x00, 0xC3, 0xE7, 0x66, 0x66, 0xE7, 0xC3, 0x00},  // 31
    {0xFF, 0xFF, 0xD7, 0xEF, 0xD7, 0xD7, 0xEF, 0xFF},  // 32
    {0xFF, 0x81, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xFF},  // 33
    {0x00, 0x7F, 0x7F, 0x7F, 0x00, 0xF7, 0xF7, 0xF7},  // 34
    {0xDF, 0xAF, 0x77, 0xAF, 0xDF, 0xFF, 0xFF, 0xFF},  // 35
    {0xFD, 0xDA, 0xAD, 0xDF, 0xFB, 0xB5, 0x5B, 0xBF},  // 36
    {0xFF, 0xFF, 0xEF, 0xC7, 0x83, 0x83, 0x8B, 0xC7},  // 37
    {0xFF, 0x01, 0x01, 0x79, 0x79, 0x79, 0x79, 0x01},  // 38
    {0x82, 0xBB, 0x28, 0xEE, 0x82, 0xEE, 0x28, 0xBB},  // 39
    {0x55, 0xFE, 0xBB, 0xD6, 0xEF, 0xD6, 0xBB, 0xFE},  // 40
    {0x27, 0x27, 0xDF, 0x27, 0x27, 0xFF, 0xFF, 0xFF},  // 41
    {0xFF, 0x93, 0x01, 0x01, 0x01, 0x83, 0xC7, 0xEF},  // 42
    {0x77, 0xBB, 0xDD, 0xEE, 0xEE, 0xDD, 0xBB, 0x77},  // 43
    {0x07, 0x83, 0xC1, 0xE0, 0xEE, 0xDD, 0xBB, 0x77},  // 44
    {0x87, 0x1F, 0x3F, 0x01, 0x80, 0xFE, 0xF8, 0xE1},  // 45
    {0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00},  // 46
    {0xFF, 0x80, 0xBE, 0xA2, 0xBA, 0x82, 0xFE, 0x00},  // 47
    {0x03, 0x79, 0x79, 0x79, 0x79, 0x01, 0x81, 0xFF},  // 48
}};

// Takes one 8-bit channel out of a packed colour: for 0x112233, shift 16 gives 0x11, shift 8 gives
// 0x22 and shift 0 gives 0x33.
int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

}  // namespace

// QColor built from a QRgb ignores the alpha byte, so every publication colour comes out fully
// opaque.
QColor pubColor(int value) { return QColor(QRgb(colorValueToRgb(value))); }

const std::array<std::uint8_t, 8>& patternRows(int n) {
  // Any number outside 2..48 falls back to pattern 2 rather than reading outside the table.
  if (n < 2 || n > 48) n = 2;
  // The table starts at pattern 2, so pattern n sits at slot n - 2.
  return kPatterns[static_cast<std::size_t>(n - 2)];
}

// For example, amount 50 against white (c1) and black (c2) uses scale 100, so each channel is
// (0*50 + 255*50 + 50) / 100 = 128. Amount 250 switches to scale 1000, which gives c1 a quarter
// share.
QColor blend(int c1, int c2, int amount) {
  std::uint32_t a = colorValueToRgb(c1), b = colorValueToRgb(c2);
  // The scale is picked from the amount itself, so amounts 0..99 read as percent and larger ones
  // as per-thousand.
  int scale = amount < 100 ? 100 : 1000;
  auto mix = [&](int shift) {
    // Adding scale / 2 before the integer division rounds half up instead of truncating.
    return (channel(b, shift) * (scale - amount) + channel(a, shift) * amount + scale / 2) / scale;
  };
  return QColor(mix(16), mix(8), mix(0));
}

QImage patternTile(int n, const QColor& fill, bool transparent) {
  QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
  const auto& rows = patternRows(n);
  // Transparent light pixels are all-zero, which is the correct premultiplied form of fully clear;
  // dark pixels are the opaque fill colour.
  QRgb dark = fill.rgb(), light = transparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
  for (int y = 0; y < 8; ++y) {
    auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
    // The mask 0x80 >> x walks from bit 7 for the leftmost pixel down to bit 0; a set bit gives a
    // light pixel.
    for (int x = 0; x < 8; ++x) line[x] = (rows[static_cast<std::size_t>(y)] & (0x80 >> x)) ? light : dark;
  }
  return tile;
}

QBrush fillBrush(int pattern, int fillColor, bool transparent, QPoint origin) {
  if (pattern == 1) return Qt::NoBrush;
  if (pattern < 2 || pattern > 48) return QBrush(pubColor(fillColor));
  QBrush b(patternTile(pattern, pubColor(fillColor), transparent));
  // The brush transform shifts the tile so that pattern pixel (0,0) lands at origin, which keeps
  // patterns aligned wherever the fill starts.
  b.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
  return b;
}

Qt::PenStyle dashStyle(int lineStyle) {
  switch (lineStyle) {
    case fvpsDash: return Qt::DashLine;
    case fvpsDot: return Qt::DotLine;
    case fvpsDashDot: return Qt::DashDotLine;
    case fvpsDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

// Each pass i draws the ring i pixels in from the edges. The bottom and right strokes come first
// and the left and top after them, so at the bottom-left and top-right joins the top-left colour
// wins, and the two corner pixels then overwrite that with the blend.
void drawBevel(QPainter& p, const QRect& r, int width, bool raised, int lineColor) {
  const QColor white(255, 255, 255), line = pubColor(lineColor);
  const QColor topLeft = raised ? white : line, bottomRight = raised ? line : white;
  const QColor corner = blend(0xFFFFFF, lineColor, 50);
  const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  p.save();
  // With antialiasing off, the one-pixel rectangles cover whole pixels and never bleed into their
  // neighbours.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < width; ++i) {
    p.fillRect(QRect(QPoint(l + i, b - i), QPoint(rt - i, b - i)), bottomRight);
    p.fillRect(QRect(QPoint(rt - i, t + i), QPoint(rt - i, b - i)), bottomRight);
    p.fillRect(QRect(QPoint(l + i, t + i), QPoint(l + i, b - i)), topLeft);
    p.fillRect(QRect(QPoint(l + i, t + i), QPoint(rt - i, t + i)), topLeft);
    p.fillRect(QRect(l + i, b - i, 1, 1), corner);
    p.fillRect(QRect(rt - i, t + i, 1, 1), corner);
  }
  p.restore();
}

// A single function-local static, shared by every caller in the process; its flags start cleared.
CompositionFlags& compositionFlags() {
  static CompositionFlags flags;
  return flags;
}

void drawRectShape(QPainter& p, const QRect& r, const QBrush& fill, int lineWidth, int lineStyle,
                   int lineColor) {
  // An empty rectangle draws neither fill nor border.
  if (r.isEmpty()) return;
  if (fill.style() != Qt::NoBrush) p.fillRect(r, fill);
  // The fill has already been drawn at this point, so composition in fillOnly mode still gets the
  // face.
  if (compositionFlags().fillOnly) return;
  if (lineWidth <= 0 || lineStyle == fvpsClear) return;
  if (lineStyle == fvpsRaised || lineStyle == fvpsSunken) {
    // The bevel is capped at half the shorter side plus one: a 10x6 rectangle with line width 5
    // gets min(5, 6/2 + 1) = 4 rings.
    drawBevel(p, r, std::min(lineWidth, std::min(r.width(), r.height()) / 2 + 1),
              lineStyle == fvpsRaised, lineColor);
    return;
  }
  // A solid outline inside a rectangle wider and taller than two widths, drawn unscaled, is four
  // bands of the line's colour: the same pixels as the stroke, at a fraction of its cost.
  if (dashStyle(lineStyle) == Qt::SolidLine && r.width() > 2 * lineWidth && r.height() > 2 * lineWidth &&
      p.transform().type() <= QTransform::TxTranslate) {
    // For r = (0,0) 20x10 with w = 2, the bands are rows 0-1 and rows 8-9 at full width, then
    // columns 0-1 and 18-19 over rows 2..7, so no pixel is filled twice.
    const QColor c = pubColor(lineColor);
    const int w = lineWidth;
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    p.fillRect(QRect(r.left(), r.top() + w, w, r.height() - 2 * w), c);
    p.fillRect(QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), c);
    return;
  }
  // The pen lies inside the rectangle: its centre line is half a width in from each edge.
  QPen pen(pubColor(lineColor), lineWidth, dashStyle(lineStyle), Qt::FlatCap, Qt::MiterJoin);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double half = lineWidth / 2.0;
  // For a 10-pixel-wide r and width 2, the path runs from x = 1 across 8 pixels, so the stroke
  // covers exactly pixels 0..9.
  p.drawRect(QRectF(r.left() + half, r.top() + half, r.width() - lineWidth, r.height() - lineWidth));
  p.restore();
}

void setFieldColours(QWidget* w, int fill, int text) {
  if (!w) return;
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, pubColor(fill));
  // The font colour while enabled; a disabled field keeps the system's grey text.
  const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
  // Setting Text without a group sets it for every group, including Disabled.
  pal.setColor(QPalette::Text, pubColor(text));
  // This must come after the line above, which would otherwise overwrite the disabled grey with
  // the font colour.
  pal.setColor(QPalette::Disabled, QPalette::Text, grey);
  w->setPalette(pal);
}

}  // namespace rivaze::objects
