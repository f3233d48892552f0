// Shapes: line windows and arrowheads, fitting a line to a box, rounded corners, polygon
// corner lists, polygon shapes from a picture's alpha or key colour, clicks through the mask.
#include "pages_fixture.h"

#include "objects/painting.h"
#include "objects/shapes.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Packs a colour into the page text's integer form: red counts 1, green 256 and blue 65536.
std::string pc(int r, int g, int b) { return std::to_string(r + g * 256 + b * 65536); }

// A line record with its end points, width and caps.
std::vector<std::string> lineKeys(const std::string& name, QPoint a, QPoint b, int width, int caps) {
  // ObjectType=7 is a line record: red pen, end points X1/Y1 and X2/Y2, and the EndCaps value.
  return {"ObjectType=7", "Name=" + name, "LineWidth=" + std::to_string(width),
          "LineColor=" + pc(255, 0, 0), "X1=" + std::to_string(a.x()), "Y1=" + std::to_string(a.y()),
          "X2=" + std::to_string(b.x()), "Y2=" + std::to_string(b.y()), "EndCaps=" + std::to_string(caps)};
}

// Joins lines into page text, each ending in CR LF.
std::string joined(std::vector<std::string> lines) {
  std::string out;
  for (auto& l : lines) out += l + "\r\n";
  return out;
}

// Clicks at a point of the window through the window system, so Qt picks the widget there.
void clickAt(QWidget* window, QPoint at) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
  // Processes pending events so the click's script has run before the caller reads variables.
  QApplication::processEvents();
}

}  // namespace

TEST(RectShapes, SolidOutlinesArePaintedAsTheStrokeWouldPaintThem) {
  // The outline of a rectangle shape, drawn by the shortest route, must leave the very pixels
  // the stroke of its pen leaves: widths, small and odd sizes, a moved painter, antialiasing on.
  struct Case {
    QRect r;
    int width;
    bool antialiased;
    QPoint shift;
  } cases[] = {
      {{3, 4, 45, 35}, 1, true, {}},   {{3, 4, 45, 35}, 2, true, {}},  {{0, 0, 45, 35}, 3, false, {}},
      {{5, 5, 7, 9}, 3, true, {}},     {{5, 5, 3, 3}, 1, true, {}},    {{2, 1, 11, 10}, 5, true, {}},
      {{1, 2, 20, 6}, 2, true, {7, 3}}, {{0, 0, 64, 48}, 4, false, {-2, 5}}, {{6, 6, 30, 30}, 7, true, {}},
  };
  for (const Case& c : cases) {
    // The background is translucent and premultiplied, so any difference in coverage or blending
    // between the two drawings changes the compared pixels.
    QImage ours(72, 64, QImage::Format_ARGB32_Premultiplied), stroke(ours.size(), ours.format());
    ours.fill(QColor(20, 200, 90, 160));
    stroke.fill(QColor(20, 200, 90, 160));
    {
      QPainter p(&ours);
      p.setRenderHint(QPainter::Antialiasing, c.antialiased);
      p.translate(c.shift);
      // The final 255 is the same colour value that the reference stroke below uses through
      // pubColor(255).
      drawRectShape(p, c.r, QBrush(QColor(10, 20, 30)), c.width, fvpsSolid, 255);
    }
    {
      QPainter p(&stroke);
      p.setRenderHint(QPainter::Antialiasing, c.antialiased);
      p.translate(c.shift);
      p.fillRect(c.r, QColor(10, 20, 30));
      // The reference draws its pen without antialiasing, so drawRectShape must give crisp
      // outlines even when the painter has antialiasing on.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(pubColor(255), c.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      p.setBrush(Qt::NoBrush);
      // The pen runs half its width inside the rectangle, so its stroke covers exactly width
      // pixels from each edge; for width 3 at x = 0 the stroke centre is at 1.5 and it covers
      // columns 0-2.
      const double half = c.width / 2.0;
      p.drawRect(QRectF(c.r.left() + half, c.r.top() + half, c.r.width() - c.width, c.r.height() - c.width));
    }
    EXPECT_EQ(ours, stroke) << c.r.x() << "," << c.r.y() << " " << c.r.width() << "x" << c.r.height() << " width "
                            << c.width;
  }
}

TEST(Lines, WindowsOfEveryDirectionWidthAndCap) {
  struct Case {
    const char* what;
    QPoint a, b;
    int width, caps;
    QRect window;
  };
  // Worked windows: a one-pixel horizontal line from x 10 to 110 gets a window 100 wide and 2 high
  // at its y; width 5 grows it to 4 rows centred on y 20 (18-21); a diagonal adds one pixel on
  // every side. Arrowheads reach 4 to either side of the line (rows 16-24, 9 high), and an arrow
  // at the end adds one column.
  const Case cases[] = {
      {"horizontal 1", {10, 20}, {110, 20}, 1, 0, {10, 20, 100, 2}},
      {"horizontal 5", {10, 20}, {110, 20}, 5, 0, {10, 18, 100, 4}},
      {"horizontal 5 reversed", {110, 20}, {10, 20}, 5, 0, {10, 18, 100, 4}},
      {"vertical 1", {30, 10}, {30, 90}, 1, 0, {30, 10, 2, 80}},
      {"vertical 5", {30, 90}, {30, 10}, 5, 0, {28, 10, 4, 80}},
      {"diagonal 1", {10, 10}, {60, 40}, 1, 0, {9, 9, 52, 32}},
      {"diagonal 5", {60, 10}, {10, 40}, 5, 0, {8, 8, 54, 34}},
      // Arrowheads 8 long and 8 wide (4 x (1 + 1)) widen the window around both ends.
      {"both arrows", {10, 20}, {110, 20}, 1, 513, {10, 16, 101, 9}},
      {"start arrow", {10, 20}, {110, 20}, 1, 1, {10, 16, 100, 9}},
      {"end arrow only", {10, 20}, {110, 20}, 1, 512, {10, 16, 101, 9}},
  };
  std::vector<std::string> keys{"NewPage=P"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto k = lineKeys("L" + std::to_string(i), cases[i].a, cases[i].b, cases[i].width, cases[i].caps);
    keys.insert(keys.end(), k.begin(), k.end());
  }
  ShownPublication s(joined(keys), 1, 200, 120);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(s.find("L" + std::to_string(i))->geometry(), cases[i].window) << cases[i].what;
  // The head's tip is at the first point; its base lies 8 pixels toward the second point and
  // spreads 4 to either side.
  EXPECT_EQ(TFolvaneLine::arrowHead({10, 20}, {110, 20}, 1), QPolygon({{10, 20}, {18, 24}, {18, 16}}));
  // A scale of 2.0 doubles both: the base is 16 along and 8 to either side.
  EXPECT_EQ(TFolvaneLine::arrowHead({10, 20}, {110, 20}, 1, 2.0), QPolygon({{10, 20}, {26, 28}, {26, 12}}));
}

TEST(Lines, PixelsOfLinesAndCaps) {
  std::vector<std::string> keys{"NewPage=P", "PageColor=" + pc(255, 255, 255)};
  for (auto& k : lineKeys("Thin", {10, 20}, {110, 20}, 1, 0)) keys.push_back(k);
  for (auto& k : lineKeys("Thick", {10, 50}, {110, 50}, 5, 0)) keys.push_back(k);
  for (auto& k : lineKeys("Tall", {150, 10}, {150, 90}, 5, 0)) keys.push_back(k);
  for (auto& k : lineKeys("Arrow", {10, 80}, {110, 80}, 1, 512)) keys.push_back(k);
  ShownPublication s(joined(keys), 1, 200, 120);
  const QImage img = s.grab();
  const QRgb red = rgb(255, 0, 0), white = rgb(255, 255, 255);
  struct Px { int x, y; QRgb colour; };
  // Thick and Tall lines of width 5 cover 4 pixels, rows 48-51 and columns 148-151, and leave
  // white beyond them.
  const Px pixels[] = {{50, 20, red},  {50, 19, white}, {50, 21, white},  // crisp one-pixel line
                       {50, 48, red},  {50, 51, red},   {50, 47, white}, {50, 52, white},
                       {148, 50, red}, {151, 50, red},  {147, 50, white}, {152, 50, white},
                       {60, 80, red},  {60, 79, white}, {108, 80, red}};  // the cap reaches the tip
  for (const Px& p : pixels) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(Lines, FittingToABoxKeepsTheDirection) {
  struct Case { const char* what; QPoint a, b, fittedA, fittedB; };
  // Each end point moves to the box corner on its own side, so (10, 60) to (60, 10) becomes (20,
  // 120) to (120, 20): the box's far edge is x = 20 + 100, not QRect::right().
  const Case cases[] = {
      {"bottom-left to top-right", {10, 60}, {60, 10}, {20, 120}, {120, 20}},
      {"top-left to bottom-right", {10, 10}, {60, 60}, {20, 20}, {120, 120}},
      {"top-right to bottom-left", {60, 10}, {10, 60}, {120, 20}, {20, 120}},
      {"bottom-right to top-left", {60, 60}, {10, 10}, {120, 120}, {20, 20}},
  };
  rivaze::testing::ensureApp();
  for (const Case& c : cases) {
    QWidget parent;
    TFolvaneLine line(&parent);
    line.setPoints(c.a, c.b);
    // The box is 100 x 100 at (20, 20).
    line.fitToBox(QRect(20, 20, 100, 100));
    EXPECT_EQ(line.startPoint(), c.fittedA) << c.what;
    EXPECT_EQ(line.endPoint(), c.fittedB) << c.what;
  }
}

TEST(Lines, PrintScalesOffsetsAndArrowheads) {
  rivaze::testing::ensureApp();
  QWidget parent;
  TFolvaneLine line(&parent);
  line.setPoints({10, 20}, {60, 20});
  QImage out(200, 100, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setPen(QPen(Qt::black, 2));
  line.printTo(p, QPointF(10, 10), 2.0);
  p.end();
  // Offsets (0, 0)..(50, 0) at scale 2 from (10, 10): the line runs to x = 110 at y = 10.
  EXPECT_EQ(out.pixel(60, 10), rgb(0, 0, 0));
  // The two-pixel pen at y = 10 does not reach row 20.
  EXPECT_EQ(out.pixel(60, 20), rgb(255, 255, 255));
  EXPECT_EQ(out.pixel(115, 10), rgb(255, 255, 255));
}

TEST(RoundedShapes, CornerRadiiAndPixels) {
  ShownPublication s(crlf({"NewPage=P", "PageColor=" + pc(0, 255, 0), "ObjectType=17", "Name=Big", "X=0", "Y=0",
                           "W=40", "H=40", "LineWidth=0", "FillColor=" + pc(0, 0, 255), "ObjectType=17",
                           "Name=Small", "X=60", "Y=0", "W=16", "H=16", "LineWidth=0", "FillColor=" + pc(0, 0, 255),
                           "ObjectType=17", "Name=Flat", "X=100", "Y=0", "W=60", "H=10", "LineWidth=0",
                           "ObjectType=6", "Name=Ellipse", "X=0", "Y=50", "W=40", "H=40", "LineWidth=0",
                           "FillColor=" + pc(0, 0, 255)}),
                     1, 200, 100);
  struct Case { const char* name; double radius; };
  // Expected corner radii for the 40 x 40, 16 x 16 and 60 x 10 rounded rectangles.
  const Case cases[] = {{"Big", 10}, {"Small", 7.5}, {"Flat", 4.5}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(static_cast<TFolvaneRoundRect*>(s.find(c.name))->cornerRadius(), c.radius) << c.name;
  const QImage img = s.grab();
  const QRgb green = rgb(0, 255, 0), blue = rgb(0, 0, 255);
  struct Px { int x, y; QRgb colour; };
  // Corner pixels such as (1, 1) and (38, 38) lie outside the rounding and show the green page;
  // the edge middle (20, 0) is inside; the ellipse leaves its corners (1, 51) and (3, 53) green.
  const Px pixels[] = {{1, 1, green}, {5, 5, blue}, {20, 0, blue}, {38, 38, green}, {20, 20, blue},
                       {61, 61 - 60, green}, {68, 8, blue},
                       {1, 51, green}, {20, 70, blue}, {3, 53, green}};
  for (const Px& p : pixels) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(Polygons, CornerListsTakeAtMostTheirItems) {
  struct Case { const char* list; QPolygon points; };
  // The first item is the count of points, and it caps how many are read; pairs end early when
  // items run out, and a missing or non-number coordinate reads as 0 ("3,0,0,50" gives (0, 0) and
  // (50, 0)). Coordinates are kept within ±1000000, and a count that is not positive or not a
  // number gives no points.
  const Case cases[] = {
      {"3,0,0,50,100,100,0", QPolygon({{0, 0}, {50, 100}, {100, 0}})},
      {"2000000000,0,0", QPolygon({{0, 0}})},
      {"3,0,0,50", QPolygon({{0, 0}, {50, 0}})},
      {"2,a,5,7", QPolygon({{0, 5}, {7, 0}})},
      {"2,1,2,3,4,5,6", QPolygon({{1, 2}, {3, 4}})},
      {"1,99999999,-99999999", QPolygon({{1000000, -1000000}})},
      {"x,1,2", QPolygon()},
      {"0,1,2", QPolygon()},
      {"-5,1,2", QPolygon()},
      {"", QPolygon()},
      {"4", QPolygon()},
      {"2,,", QPolygon({{0, 0}})},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePolygonPoints(c.list), c.points) << c.list;
}

TEST(Polygons, TriangleTakesItsClicksAndPassesTheRestBelow) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=Under", "X=0", "Y=0", "W=120", "H=120",
                           "ObjAction=SetVar \"[hit]\" \"under\"", "ObjectType=3", "Name=Btn", "X=150", "Y=0",
                           "W=10", "H=10", "ObjAction=SetVar \"[hit]\" \"button\"",
                           "ObjectType=23", "Name=Tri", "X=10", "Y=10", "W=20", "H=20", "Points=3,0,0,50,100,100,0",
                           "ObjAction=SetVar \"[hit]\" \"triangle\"", "FillColor=" + pc(0, 0, 255), "LineWidth=0"}),
                     1, 200, 140);
  auto* tri = dynamic_cast<TFolvanePolygon*>(s.find("Tri"));
  ASSERT_TRUE(tri);
  // The size comes from the points' extent, 100 x 100, not from W and H.
  EXPECT_EQ(tri->size(), QSize(100, 100));
  EXPECT_EQ(tri->pos(), QPoint(10, 10));
  auto& vars = script::ScriptRuntime::global().vars();
  // Click points are relative to Under, which sits at the page's origin, so the triangle at (10,
  // 10) sees (60, 20) as (50, 10), inside it; (20, 100) becomes (10, 90), where the triangle only
  // spans x 45-55, so that click falls through to Under.
  const QPoint origin = s.find("Under")->mapTo(s.window.get(), QPoint(0, 0));
  struct Case { QPoint at; const char* hit; };
  const Case cases[] = {{{60, 20}, "triangle"}, {{20, 100}, "under"}, {{100, 90}, "under"}, {{60, 70}, "triangle"}};
  for (const Case& c : cases) {
    // The variable is cleared before each click, so a click that reaches no object fails the
    // check.
    vars.set("[hit]", "");
    clickAt(s.window.get(), origin + c.at);
    EXPECT_EQ(vars.valueOf("[hit]"), c.hit) << c.at.x() << "," << c.at.y();
  }
  const QImage img = s.grab();
  EXPECT_EQ(img.pixel(60, 20), rgb(0, 0, 255));
  EXPECT_NE(img.pixel(20, 100), rgb(0, 0, 255));
  // Leaving the page drops the shape; entering builds it again.
  tri->receive(Notice{FVM_PAGEEXIT, {}, {}, 0, {}});
  EXPECT_FALSE(tri->hasShape());
  tri->receive(Notice{FVM_PAGEENTER, {}, {}, 0, {}});
  EXPECT_TRUE(tri->hasShape());
  EXPECT_EQ(tri->size(), QSize(100, 100));
}

TEST(Polygons, ShapesFromAlphaKeyOrTheClientArea) {
  QTemporaryDir dir;
  QImage alpha(40, 30, QImage::Format_ARGB32);
  alpha.fill(Qt::transparent);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) alpha.setPixel(x, y, qRgba(255, 0, 0, 255));
  QImage keyed(40, 30, QImage::Format_RGB32);
  keyed.fill(QColor(0, 255, 0));
  for (int y = 10; y < 20; ++y)
    for (int x = 20; x < 30; ++x) keyed.setPixel(x, y, qRgb(255, 0, 0));
  QImage allKey(40, 30, QImage::Format_RGB32);
  allKey.fill(QColor(0, 255, 0));
  const std::string a = dir.filePath("alpha.png").toStdString(), k = dir.filePath("keyed.png").toStdString(),
                    all = dir.filePath("all.png").toStdString();
  ASSERT_TRUE(alpha.save(QString::fromStdString(a)));
  ASSERT_TRUE(keyed.save(QString::fromStdString(k)));
  ASSERT_TRUE(allKey.save(QString::fromStdString(all)));
  // PictStyle=1 polygons with a picture take their shape from it; FromKey also names a key colour.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=23", "Name=FromAlpha", "X=0", "Y=0", "W=10", "H=10",
                           "PictStyle=1", "FileName=" + a, "LineWidth=0",
                           "ObjectType=23", "Name=FromKey", "X=50", "Y=0", "W=10", "H=10", "PictStyle=1",
                           "PictTransColor=536870911", "FileName=" + k, "LineWidth=0",
                           "ObjectType=23", "Name=AllKey", "X=100", "Y=0", "W=12", "H=8", "PictStyle=1",
                           "FileName=" + all, "LineWidth=0",
                           "ObjectType=23", "Name=Missing", "X=150", "Y=0", "W=12", "H=8", "PictStyle=1",
                           "FileName=" + dir.filePath("none.png").toStdString()}),
                     1, 200, 60);
  struct Case { const char* name; bool imageShape; QSize size; QRegion region; };
  // A shape from the image resizes the polygon to the picture's 40 x 30. An image that is all one
  // colour, or a missing file, gives no image shape, and the polygon keeps its 12 x 8 record size
  // with the full rectangle as its region.
  const Case cases[] = {
      {"FromAlpha", true, {40, 30}, QRegion(5, 5, 10, 10)},
      {"FromKey", true, {40, 30}, QRegion(20, 10, 10, 10)},
      {"AllKey", false, {12, 8}, QRegion(0, 0, 12, 8)},
      {"Missing", false, {12, 8}, QRegion(0, 0, 12, 8)},
  };
  for (const Case& c : cases) {
    auto* poly = dynamic_cast<TFolvanePolygon*>(s.find(c.name));
    ASSERT_TRUE(poly) << c.name;
    EXPECT_EQ(poly->ImageRgnOK, c.imageShape) << c.name;
    EXPECT_EQ(poly->size(), c.size) << c.name;
    // The exclusive-or of two regions is empty only when they are the same.
    EXPECT_TRUE((poly->shapeRegion() ^ c.region).isEmpty()) << c.name;
  }
  const QImage img = s.grab();
  EXPECT_EQ(img.pixel(7, 7), rgb(255, 0, 0));   // the picture inside its alpha shape
  EXPECT_EQ(img.pixel(75, 15), rgb(255, 0, 0)); // and inside its key shape
  // The keyed green pixels are outside FromKey's shape, so the page, not green, shows there.
  EXPECT_NE(img.pixel(55, 5), rgb(0, 255, 0));  // keyed pixels are outside the shape
}

// Every pixel with alpha above 0 is inside the shape and no other, whatever the run lengths
// and where they start (odd and even columns, odd widths, faint alphas, stray colour bytes
// under a zero alpha in raw premultiplied data).
TEST(Polygons, AlphaRegionHoldsExactlyThePixelsWithAlpha) {
  struct Case {
    const char* name;
    int width;
    QImage::Format format;
    int seed;
  };
  const Case cases[] = {
      {"odd width, straight alpha", 7, QImage::Format_ARGB32, 1},
      {"even width, straight alpha", 16, QImage::Format_ARGB32, 2},
      {"one column", 1, QImage::Format_ARGB32_Premultiplied, 3},
      {"odd width, premultiplied", 33, QImage::Format_ARGB32_Premultiplied, 4},
      {"wide, premultiplied", 130, QImage::Format_ARGB32_Premultiplied, 5},
  };
  for (const Case& c : cases) {
    QImage img(c.width, 9, c.format);
    // Each seed starts its own repeatable pseudo-random sequence, so failures can be reproduced.
    unsigned state = unsigned(c.seed) * 2654435761u;
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        state = state * 1103515245u + 12345u;
        // r picks one of five pixel kinds: 0 and 4 clear, 1 faint (alpha 1), 2 opaque, 3 colour
        // bytes with zero alpha.
        const unsigned r = (state >> 16) % 5;
        // Clear, faint, opaque, and (raw data) colour bytes under a zero alpha.
        line[x] = r == 0 ? 0u : r == 1 ? qRgba(0, 0, 0, 1) : r == 2 ? qRgba(9, 9, 9, 255) : r == 3 ? 0x00010203u : 0u;
      }
    }
    const QRegion region = alphaRegion(img);
    // The reference is the premultiplied form, so a pixel counts as inside exactly when its alpha
    // there is not 0.
    const QImage premultiplied = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(region.contains(QPoint(x, y)), qAlpha(premultiplied.pixel(x, y)) != 0)
            << c.name << " at " << x << "," << y;
  }
}

TEST(Polygons, RegionHelpers) {
  QImage img(6, 4, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // Column 1, rows 0-2, gets a faint alpha of 10, which must still count as inside, and pixel (4,
  // 3) is opaque.
  for (int y = 0; y < 3; ++y) img.setPixel(1, y, qRgba(0, 0, 0, 10));
  img.setPixel(4, 3, qRgba(0, 0, 0, 255));
  EXPECT_TRUE((alphaRegion(img) ^ (QRegion(1, 0, 1, 3) + QRegion(4, 3, 1, 1))).isEmpty());
  QImage opaque(3, 2, QImage::Format_RGB32);
  // An image without alpha counts as opaque in full: its region is the whole 3 x 2 rectangle.
  EXPECT_TRUE((alphaRegion(opaque) ^ QRegion(0, 0, 3, 2)).isEmpty());
  const QRegion square(0, 0, 10, 10);
  // regionFrame with 2 and 2 keeps the border band of the 10 x 10 square: the square minus its 6 x
  // 6 inside at (2, 2).
  EXPECT_TRUE((regionFrame(square, 2, 2) ^ (square - QRegion(2, 2, 6, 6))).isEmpty());
  // Zero widths give an empty frame.
  EXPECT_TRUE(regionFrame(square, 0, 0).isEmpty());
}
