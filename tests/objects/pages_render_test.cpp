// Rendered pages, checked pixel by pixel: background gradients, wallpapers, fill patterns,
// transparent objects over what lies under them, borders of every line style.
#include "pages_fixture.h"

#include "objects/background.h"
#include "objects/painting.h"

#include <QPainter>
#include <QTemporaryDir>

using namespace rivaze;
using namespace rivaze::testing;
using objects::pubColor;

namespace {

// A colour value of the publication text (0x00BBGGRR) for r, g, b.
std::string pc(int r, int g, int b) { return std::to_string(r + g * 256 + b * 65536); }

// The page drawn by paintGradient alone into an image of w x h.
QImage gradient(int w, int h, int c1, int c2, int angle) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  objects::paintGradient(p, img.rect(), c1, c2, angle);
  return img;
}

}  // namespace

TEST(Background, GradientStepsEveryChannelByTheLargestDifference) {
  // Black to RGB 255,10,0 over 100 rows: red grows by 2.55 a row; green reaches 10 after four
  // rows and then alternates around it (7.65 and 10.2, shown as 8 and 10).
  QImage img = gradient(10, 100, 0, 255 + 10 * 256, objects::G_Vert);
  struct Row { int y; QRgb colour; };
  const Row rows[] = {{0, rgb(0, 0, 0)},     {1, rgb(3, 3, 0)},       {4, rgb(10, 10, 0)},
                      {5, rgb(13, 8, 0)},    {6, rgb(15, 10, 0)},     {7, rgb(18, 8, 0)},
                      {51, rgb(130, 8, 0)}, {99, rgb(252, 8, 0)}};
  for (const Row& r : rows) EXPECT_EQ(img.pixel(5, r.y), r.colour) << "row " << r.y;
  EXPECT_EQ(img.pixel(0, 99), img.pixel(9, 99));  // a row is one colour
}

TEST(Background, GradientDirectionsEndsAndPlainFill) {
  const int blue = 16711680, red = 255;
  QImage horz = gradient(64, 4, blue, red, objects::G_Horz);
  EXPECT_EQ(horz.pixel(0, 2), rgb(0, 0, 255));
  EXPECT_EQ(horz.pixel(63, 2), rgb(251, 0, 4));  // 255/64 per column, the last line one step short
  EXPECT_EQ(horz.pixel(63, 0), horz.pixel(63, 3));
  QImage vert = gradient(4, 64, blue, red, objects::G_Vert);
  EXPECT_EQ(vert.pixel(2, 0), rgb(0, 0, 255));
  EXPECT_EQ(vert.pixel(2, 63), rgb(251, 0, 4));
  QImage same = gradient(8, 8, red, red, objects::G_Vert);
  EXPECT_EQ(same.pixel(0, 0), rgb(255, 0, 0));
  EXPECT_EQ(same.pixel(7, 7), rgb(255, 0, 0));
  QImage none = gradient(8, 0 + 8, blue, red, objects::G_Vert);
  QPainter p(&none);
  objects::paintGradient(p, QRect(0, 0, 8, 0), 0, 255, objects::G_Vert);  // no lines: nothing drawn
}

TEST(Background, PageBackgroundsOnScreen) {
  ShownPublication s(crlf({"NewPage=Solid", "PageColor=" + pc(0, 128, 0), "NewPage=Gradient", "PageStyle=1",
                           "PageGradient1=0", "PageGradient2=" + pc(0, 0, 200), "PageGradientDir=1"}),
                     1, 200, 100);
  QImage solid = s.grab();
  EXPECT_EQ(solid.pixel(0, 0), rgb(0, 128, 0));
  EXPECT_EQ(solid.pixel(199, 99), rgb(0, 128, 0));
  ASSERT_TRUE(s.view->changeTo(2));
  QImage grad = s.grab();
  EXPECT_EQ(grad.pixel(100, 0), rgb(0, 0, 0));
  EXPECT_EQ(grad.pixel(100, 99), rgb(0, 0, 198));
  EXPECT_EQ(grad.pixel(0, 50), grad.pixel(199, 50));
}

TEST(Background, WallpaperStylesAndFallback) {
  QTemporaryDir dir;
  QImage tile(30, 20, QImage::Format_RGB32);
  tile.fill(QColor(255, 0, 0));
  tile.setPixel(0, 0, qRgb(0, 0, 255));
  const std::string file = dir.filePath("tile.png").toStdString();
  ASSERT_TRUE(tile.save(QString::fromStdString(file)));
  ShownPublication s(crlf({"NewPage=Tile", "PageStyle=2", "PageWallpaper=" + file,
                           "NewPage=Center", "PageStyle=2", "WallpaperStyle=1", "PageColor=" + pc(0, 255, 0),
                           "PageWallpaper=" + file, "NewPage=Stretch", "PageStyle=2", "WallpaperStyle=2",
                           "PageWallpaper=" + file, "NewPage=NoFile", "PageStyle=2", "PageColor=" + pc(9, 9, 9)}),
                     1, 100, 60);
  QImage tiled = s.grab();
  EXPECT_EQ(tiled.pixel(0, 0), rgb(0, 0, 255));
  EXPECT_EQ(tiled.pixel(30, 20), rgb(0, 0, 255));  // the next tile starts at its natural size
  EXPECT_EQ(tiled.pixel(31, 20), rgb(255, 0, 0));
  ASSERT_TRUE(s.view->changeTo(2));
  QImage centred = s.grab();
  EXPECT_EQ(centred.pixel(35, 20), rgb(0, 0, 255));  // (100-30)/2, (60-20)/2
  EXPECT_EQ(centred.pixel(34, 20), rgb(0, 255, 0));
  EXPECT_EQ(centred.pixel(50, 45), rgb(0, 255, 0));
  ASSERT_TRUE(s.view->changeTo(3));
  EXPECT_EQ(s.grab().pixel(99, 59), rgb(255, 0, 0));
  ASSERT_TRUE(s.view->changeTo(4));
  EXPECT_EQ(s.grab().pixel(50, 30), rgb(9, 9, 9));
}

TEST(Objects, FillPatternRowsOpaqueAndSeeThrough) {
  // Pattern 5 is alternating rows: dark rows in the fill colour, light rows white or, with
  // FILLMODE, the page behind.
  ShownPublication s(crlf({"NewPage=P", "PageColor=" + pc(0, 255, 0), "ObjectType=5", "Name=Opaque", "X=8",
                           "Y=8", "W=40", "H=40", "LineWidth=0", "FillPattern=5", "FillColor=" + pc(0, 0, 255),
                           "ObjectType=5", "Name=SeeThrough", "X=64", "Y=8", "W=40", "H=40", "LineWidth=0",
                           "FillPattern=5", "FillMode=Yes", "FillColor=" + pc(0, 0, 255)}));
  QImage img = s.grab();
  for (int y = 8; y < 16; ++y) {
    QRgb dark = rgb(0, 0, 255);
    EXPECT_EQ(img.pixel(20, y), (y % 2 == 0) ? dark : rgb(255, 255, 255)) << "row " << y;
    EXPECT_EQ(img.pixel(80, y), (y % 2 == 0) ? dark : rgb(0, 255, 0)) << "row " << y;
  }
  EXPECT_FALSE(s.find("Opaque")->GetIsTransparent());
  EXPECT_TRUE(s.find("SeeThrough")->GetIsTransparent());
}

TEST(Objects, PatternsOfNeighboursLineUpOnThePage) {
  // Pattern 12 has its dark block in rows 3-4, columns 3-4; an object at an odd position still
  // shows it where the page grid puts it.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=5", "Name=A", "X=5", "Y=5", "W=30", "H=30", "LineWidth=0",
                           "FillPattern=12", "FillColor=0"}));
  QImage img = s.grab();
  EXPECT_EQ(img.pixel(11, 11), rgb(0, 0, 0));
  EXPECT_EQ(img.pixel(12, 12), rgb(0, 0, 0));
  EXPECT_EQ(img.pixel(10, 11), rgb(255, 255, 255));
  EXPECT_EQ(img.pixel(19, 19), rgb(0, 0, 0));
}

TEST(Objects, HollowObjectsShowWhatLiesUnderThem) {
  ShownPublication s(crlf({"NewPage=P", "PageColor=" + pc(255, 255, 0), "ObjectType=5", "Name=Under", "X=10",
                           "Y=10", "W=60", "H=60", "LineWidth=0", "FillColor=" + pc(200, 0, 0),
                           "ObjectType=5", "Name=Hollow", "X=20", "Y=20", "W=80", "H=40", "FillPattern=1",
                           "LineColor=" + pc(0, 0, 0), "ObjectType=6", "Name=Ellipse", "X=120", "Y=10", "W=60",
                           "H=60", "LineWidth=0", "FillColor=" + pc(0, 0, 200)}));
  QImage img = s.grab();
  EXPECT_EQ(img.pixel(40, 40), rgb(200, 0, 0));   // the object created before it
  EXPECT_EQ(img.pixel(90, 40), rgb(255, 255, 0)); // the page
  EXPECT_EQ(img.pixel(20, 40), rgb(0, 0, 0));     // its own border
  EXPECT_EQ(img.pixel(150, 40), rgb(0, 0, 200));  // an ellipse's inside
  EXPECT_EQ(img.pixel(121, 11), rgb(255, 255, 0)); // and the page at its corners
}

TEST(Objects, HollowRectangleOverAMasterPagePicture) {
  QTemporaryDir dir;
  QImage pic(50, 50, QImage::Format_RGB32);
  pic.fill(QColor(0, 0, 255));
  const std::string file = dir.filePath("pic.png").toStdString();
  ASSERT_TRUE(pic.save(QString::fromStdString(file)));
  ShownPublication s(crlf({"MasterPage", "ObjectType=4", "Name=Logo", "X=10", "Y=10", "W=50", "H=50",
                           "LineWidth=0", "FileName=" + file, "NewPage=Shows", "PageColor=" + pc(0, 255, 0),
                           "ObjectType=5", "Name=Frame", "X=0", "Y=0", "W=100", "H=80", "FillPattern=1",
                           "LineColor=" + pc(255, 0, 0), "NewPage=Hides", "ShowMasterPage=No",
                           "PageColor=" + pc(0, 255, 0)}));
  QImage shows = s.grab();
  EXPECT_EQ(shows.pixel(30, 30), rgb(0, 0, 255));  // the master picture through the rectangle
  EXPECT_EQ(shows.pixel(80, 70), rgb(0, 255, 0));  // the page's own background under both
  EXPECT_EQ(shows.pixel(0, 30), rgb(255, 0, 0));   // the rectangle's border
  ASSERT_TRUE(s.view->changeTo(2));
  EXPECT_EQ(s.grab().pixel(30, 30), rgb(0, 255, 0));  // the master page's objects are absent
  ASSERT_TRUE(s.view->changeTo(1));
  QImage snap = s.view->snapshot();
  EXPECT_EQ(snap.pixel(30, 30), rgb(0, 0, 255));  // the snapshot composes the same page
  EXPECT_EQ(snap.pixel(80, 70), rgb(0, 255, 0));
  s.window->hide();  // drawn off screen while the window is hidden as well
  snap = s.view->snapshot();
  EXPECT_EQ(snap.pixel(30, 30), rgb(0, 0, 255));
  EXPECT_EQ(snap.pixel(0, 30), rgb(255, 0, 0));
}

// One line style drawn on a 20 x 20 rectangle with a grey fill.
struct BorderCase {
  const char* name;
  int width, style;
  // Expected pixels: (x, y, colour).
  std::vector<std::tuple<int, int, QRgb>> pixels;
};

TEST(Objects, BordersOfEveryLineStyle) {
  const QRgb grey = rgb(192, 192, 192), line = rgb(0, 0, 128), white = rgb(255, 255, 255);
  const QRgb half = objects::blend(16777215, 8388608, 50).rgb();  // white and navy
  const BorderCase cases[] = {
      {"solid 1", 1, 0, {{0, 5, line}, {19, 5, line}, {5, 0, line}, {5, 19, line}, {1, 5, grey}}},
      {"solid 3", 3, 0, {{0, 5, line}, {2, 5, line}, {3, 5, grey}, {17, 5, line}, {16, 5, grey}}},
      {"dash 1", 1, 1, {{0, 0, line}, {1, 5, grey}}},
      {"raised 2", 2, 5, {{0, 5, white}, {1, 5, white}, {5, 0, white}, {5, 1, white}, {19, 5, line},
                          {18, 5, line}, {5, 19, line}, {5, 18, line}, {2, 5, grey}, {0, 19, half},
                          {1, 18, half}, {19, 0, half}, {18, 1, half}}},
      {"sunken 1", 1, 6, {{0, 5, line}, {5, 0, line}, {19, 5, white}, {5, 19, white}, {0, 19, half}, {19, 0, half}}},
      {"clear 3", 3, 7, {{0, 5, grey}, {19, 19, grey}}},
      {"width 0", 0, 0, {{0, 5, grey}, {19, 19, grey}}},
  };
  for (const BorderCase& c : cases) {
    ShownPublication s(crlf({"NewPage=P", "ObjectType=5", "Name=R", "X=10", "Y=10", "W=20", "H=20",
                             "FillColor=" + pc(192, 192, 192), "LineColor=" + pc(0, 0, 128),
                             "LineWidth=" + std::to_string(c.width), "LineStyle=" + std::to_string(c.style)}));
    QImage img = s.grab();
    for (auto [x, y, colour] : c.pixels)
      EXPECT_EQ(QColor(img.pixel(10 + x, 10 + y)).name().toStdString(), QColor(colour).name().toStdString())
          << c.name << " at " << x << "," << y;
  }
  // Dashes leave gaps along the edge.
  ShownPublication dashed(crlf({"NewPage=P", "ObjectType=5", "Name=R", "X=10", "Y=10", "W=60", "H=20",
                                "FillColor=" + pc(192, 192, 192), "LineColor=0", "LineStyle=1"}));
  QImage img = dashed.grab();
  int gaps = 0;
  for (int x = 0; x < 60; ++x) gaps += img.pixel(10 + x, 10) == grey;
  EXPECT_GT(gaps, 5);
}

TEST(Objects, BlendIsIntegerArithmeticWithItsScale) {
  EXPECT_EQ(objects::blend(16777215, 0, 50).rgb(), rgb(128, 128, 128));  // (0*50+255*50+50)/100
  EXPECT_EQ(objects::blend(255, 16711680, 25).rgb(), rgb(64, 0, 191));
  EXPECT_EQ(objects::blend(255, 0, 250).rgb(), rgb(64, 0, 0));  // scale 1000 from 100 on
}
