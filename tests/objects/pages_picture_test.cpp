// The picture object: pixels of every paint mode with and without key colour, zoom and
// centring, aspect fit, opacity, scroll box and zoom keeping the view, panning limits,
// printing at a scale, PictureMagnify.
#include "pages_fixture.h"

#include "objects/picture.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Packs a colour into the single integer the page text uses: red counts 1, green 256 and blue
// 65536, so pc(0, 255, 0) is "65280" and pc(128, 128, 128) is "8421504".
std::string pc(int r, int g, int b) { return std::to_string(r + g * 256 + b * 65536); }

const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0),
           kGrey = qRgb(128, 128, 128), kWhite = qRgb(255, 255, 255);

// A 20 x 10 picture: red, a blue pixel at the top-left, a green block in columns 5-9.
struct PictureFiles {
  // The temporary directory holds both saved files and is removed with the PictureFiles object, so
  // each test gets its own fresh files.
  QTemporaryDir dir;
  std::string small, big;
  PictureFiles() {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 0));
    img.setPixel(0, 0, kBlue);
    for (int y = 0; y < 10; ++y)
      for (int x = 5; x < 10; ++x) img.setPixel(x, y, kGreen);
    small = dir.filePath("small.png").toStdString();
    img.save(QString::fromStdString(small));
    // The big image encodes each pixel's position in its colour (red = x, green = y), so a grabbed
    // pixel such as qRgb(150, 60, 0) shows that source pixel (150, 60) is drawn there.
    QImage large(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) large.setPixel(x, y, qRgb(x, y, 0));
    big = dir.filePath("big.png").toStdString();
    large.save(QString::fromStdString(big));
  }
};

// A page (white) with one 60 x 40 picture without border on a grey fill, plus extra keys.
std::string picturePage(const std::string& file, std::initializer_list<std::string> keys) {
  std::string text = crlf({"NewPage=P", "PageColor=" + pc(255, 255, 255), "ObjectType=4", "Name=Pic", "X=0",
                           "Y=0", "W=60", "H=40", "LineWidth=0", "FillColor=" + pc(128, 128, 128),
                           "FileName=" + file});
  // Extra keys go after the base keys, each on its own CR LF line, so a key repeated here (a
  // second FillColor, for example) comes after the base one.
  for (const std::string& k : keys) text += k + "\r\n";
  return text;
}

// One expected pixel of the grabbed page: its position and the colour it must have.
struct Px { int x, y; QRgb colour; };

}  // namespace

TEST(Picture, PixelsOfEveryPaintMode) {
  PictureFiles files;
  struct Case {
    const char* what;
    std::initializer_list<std::string> keys;
    std::vector<Px> pixels;
  };
  // Keys out the green block in columns 5-9, so keyed cases must show the fill or the page there
  // instead of green.
  const std::string green = "PictTransColor=" + pc(0, 255, 0);
  // Worked positions: centring the 20 x 10 image in the 60 x 40 box puts it at ((60-20)/2,
  // (40-10)/2) = (20, 15). Zoom 200 makes it 40 x 20 and doubles the blue pixel; centred, that
  // gives (10, 10). Stretch scales by 3 across and 4 down, so blue covers columns 0-2 and rows
  // 0-3. Aspect fit gives 60 x 30, leaving rows 30-39 grey, or starting at row 5 when centred.
  // Tiles repeat every 20 columns and 10 rows: column 46 is column 6 of a tile, which is green.
  // Auto with zoom 400 (80 x 40) is expected to look like aspect fit.
  const Case cases[] = {
      {"normal", {}, {{0, 0, kBlue}, {1, 0, kRed}, {19, 9, kRed}, {6, 5, kGreen}, {25, 5, kGrey}, {5, 15, kGrey}}},
      {"normal centred", {"Centered=Yes"}, {{20, 15, kBlue}, {19, 15, kGrey}, {39, 24, kRed}, {40, 24, kGrey}}},
      {"normal zoom 200", {"PictZoomFactor=200"}, {{1, 1, kBlue}, {2, 2, kRed}, {39, 19, kRed}, {40, 5, kGrey}}},
      {"normal zoom 200 centred", {"PictZoomFactor=200", "Centered=Yes"}, {{10, 10, kBlue}, {9, 10, kGrey}}},
      {"normal keyed solid", {green}, {{6, 5, kGrey}, {4, 5, kRed}, {10, 5, kRed}}},
      {"normal keyed hollow", {green, "FillPattern=1"}, {{6, 5, kWhite}, {4, 5, kRed}, {30, 30, kWhite}}},
      {"normal keyed zoom 200", {green, "PictZoomFactor=200"}, {{12, 5, kGrey}, {9, 5, kRed}, {20, 5, kRed}}},
      {"normal keyed centred", {green, "Centered=Yes"}, {{26, 20, kGrey}, {20, 15, kBlue}}},
      {"stretch", {"PictStyle=1"}, {{0, 0, kBlue}, {2, 3, kBlue}, {3, 4, kRed}, {59, 39, kRed}}},
      {"stretch keyed", {"PictStyle=1", green}, {{20, 20, kGrey}, {59, 39, kRed}}},
      {"stretch aspect", {"PictStyle=2"}, {{59, 29, kRed}, {30, 35, kGrey}, {2, 2, kBlue}}},
      {"stretch aspect centred", {"PictStyle=2", "Centered=Yes"}, {{30, 2, kGrey}, {59, 34, kRed}, {2, 7, kBlue}}},
      {"tile", {"PictStyle=3"}, {{20, 0, kBlue}, {40, 10, kBlue}, {59, 39, kRed}, {46, 35, kGreen}}},
      {"tile keyed", {"PictStyle=3", green}, {{26, 15, kGrey}, {40, 30, kBlue}}},
      {"tile horizontally", {"PictStyle=4"}, {{20, 0, kBlue}, {20, 3, kBlue}, {20, 4, kRed}, {40, 39, kRed}}},
      {"tile vertically", {"PictStyle=5"}, {{0, 10, kBlue}, {2, 10, kBlue}, {3, 10, kRed}, {0, 30, kBlue}}},
      {"auto small", {"PictStyle=6", "Centered=Yes"}, {{20, 15, kBlue}, {19, 15, kGrey}}},
      {"auto large", {"PictStyle=6", "PictZoomFactor=400"}, {{59, 29, kRed}, {30, 35, kGrey}}},
  };
  // Each case builds a fresh publication, so no key from one case reaches the next.
  for (const Case& c : cases) {
    ShownPublication s(picturePage(files.small, c.keys), 1, 100, 60);
    const QImage img = s.grab();
    for (const Px& p : c.pixels)
      EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
  }
}

TEST(Picture, AspectFitStepsAndRoundsHalvesToEven) {
  struct Case { int w, h, maxW, maxH; QSize fitted; };
  // Each case pins one exact output of aspectFit, including zero maxima, an image smaller than its
  // box and a very wide image in a tall limit; for 3 x 2 in 10 x 10, the width limit gives a
  // height of 10 * 2 / 3 = 6.67, which is expected as 7.
  const Case cases[] = {
      {20, 10, 60, 40, {60, 30}},      {4000, 3000, 1024, 768, {1024, 768}}, {100, 100, 50, 80, {50, 50}},
      {3, 2, 10, 10, {10, 7}},         {2, 1, 5, 100, {5, 2}},  // 5 / 2 = 2.5 rounds to 2
      {2, 1, 7, 100, {7, 4}},          // 3.5 rounds to 4
      {50, 10, 0, 0, {1, 0}},          {10, 10, 10, 10, {10, 10}}, {1, 1000, 50, 50, {1, 1000}},
      {1000, 1, 1000000, 2, {1500, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aspectFit(c.w, c.h, c.maxW, c.maxH), c.fitted) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
}

TEST(Picture, OpacityBlendsOverTheFill) {
  PictureFiles files;
  // Column 15 lies in the red part of the small image, past the green block.
  ShownPublication s(picturePage(files.small, {"OpacityEx=128", "FillColor=" + pc(255, 255, 255)}), 1, 100, 60);
  const QRgb px = s.grab().pixel(15, 5);
  EXPECT_EQ(qRed(px), 255);
  // Opacity 128 over the white fill leaves about 255 * (255 - 128) / 255 = 127 of the green and
  // blue channels, while red stays 255.
  EXPECT_NEAR(qGreen(px), 127, 2);
  EXPECT_NEAR(qBlue(px), 127, 2);
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  // SetOpacity keeps the value in 1..255: 0 is raised to 1 and 999 is lowered to 255.
  pic->SetOpacity(0);
  EXPECT_EQ(pic->Opacity, 1);
  pic->SetOpacity(999);
  EXPECT_EQ(pic->Opacity, 255);
  // At opacity 255 the red image pixel covers the fill completely.
  EXPECT_EQ(s.grab().pixel(15, 5), kRed);
}

TEST(Picture, MissingFilesShowTheFillAndZeroFacts) {
  PictureFiles files;
  ShownPublication s(picturePage(files.dir.filePath("none.png").toStdString(), {"LineWidth=2"}), 1, 100, 60);
  const QImage img = s.grab();
  EXPECT_EQ(img.pixel(30, 20), kGrey);
  // With LineWidth=2 the border is still drawn around the fill when the file is missing; its
  // corner pixel is expected to be black.
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  EXPECT_FALSE(pic->FileExists());
  EXPECT_EQ(pic->ImageWidth(), 0);
}

TEST(Picture, FactsAreReadLazilyAndOnVariableChanges) {
  PictureFiles files;
  // FileName names a variable, and the setup callback gives [picfile] its value, so the picture's
  // facts come from the small file.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=Pic", "W=60", "H=40", "FileName=[picfile]"}), 1, 200, 100,
                     shell::LoadOptions{}, [&](ShownPublication& p) { p.rt.vars().set("[picfile]", files.small); });
  auto& vars = s.rt.vars();
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  // The size is read on the first query: 20 x 10 for the small file.
  EXPECT_EQ(pic->ImageWidth(), 20);
  EXPECT_EQ(pic->ImageHeight(), 10);
  vars.set("[picfile]", files.big);
  // Setting the variable alone is not enough here; the FVM_VARCHANGED notice, with the variable
  // name in upper case, makes the picture read its facts again from the big file.
  pic->receive(Notice{FVM_VARCHANGED, "[PICFILE]", files.big, 0, {}});
  EXPECT_EQ(pic->ImageWidth(), 200);
  EXPECT_EQ(pic->ImageHeight(), 100);
}

TEST(Picture, ScrollBoxOnlyInNormalModeAndZoomKeepsTheView) {
  PictureFiles files;
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=Pic", "W=60", "H=50", "LineWidth=0",
                           "FileName=" + files.big, "ScrollBar=Yes", "FillPattern=1", "ObjectType=4",
                           "Name=Stretched", "X=70", "W=60", "H=50", "FileName=" + files.big, "ScrollBar=Yes",
                           "PictStyle=1"}),
                     1, 200, 100);
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  auto* stretched = static_cast<TFolvanePicture*>(s.find("Stretched"));
  // The scroll box appears only after an FVM_REFRESH notice reaches the picture.
  EXPECT_FALSE(pic->ScrollBox());  // not before the page is fully shown
  pic->receive(Notice{FVM_REFRESH, {}, {}, 0, {}});
  stretched->receive(Notice{FVM_REFRESH, {}, {}, 0, {}});
  ASSERT_TRUE(pic->ScrollBox());
  // Stretched uses PictStyle=1, so it gets no scroll box even though it asks for scroll bars.
  EXPECT_FALSE(stretched->ScrollBox());
  // With a scroll box, a hollow picture turns solid and opaque.
  EXPECT_EQ(pic->FillPattern(), 0);  // hollow became solid
  EXPECT_FALSE(pic->GetIsTransparent());
  QScrollBar* h = pic->ScrollBox()->horizontalScrollBar();
  QScrollBar* v = pic->ScrollBox()->verticalScrollBar();
  // The big image is 200 wide in a 60-wide box, so at least 200 - 60 = 140 of horizontal scrolling
  // is expected.
  EXPECT_GE(h->maximum(), 140);
  h->setValue(40);
  v->setValue(10);
  // Zooming to 200 doubles both scroll values, 40 to 80 and 10 to 20, so the same image point
  // stays at the view's top-left; the inner box becomes 2 x 200 = 400 wide.
  pic->SetZoomFactor(200);
  EXPECT_EQ(h->value(), 80);
  EXPECT_EQ(v->value(), 20);
  EXPECT_EQ(pic->ScrollBox()->box()->pos(), QPoint(-80, -20));
  EXPECT_EQ(pic->ScrollBox()->box()->width(), 400);
  // The box shows the image at the scrolled position: pixel (80 + 2x, ...) of the zoomed image.
  const QImage img = pic->ScrollBox()->viewport()->grab().toImage();
  // Zoomed pixel (80, 20) is source pixel (40, 10), which the big image colours qRgb(40, 10, 0).
  EXPECT_EQ(img.pixel(0, 0), qRgb(40, 10, 0));
  // Leaving the page removes the scroll box again.
  pic->receive(Notice{FVM_PAGEEXIT, {}, {}, 0, {}});
  EXPECT_FALSE(pic->ScrollBox());
}

TEST(Picture, PanningStopsAtItsLimits) {
  PictureFiles files;
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=Pic", "W=50", "H=40", "LineWidth=0",
                           "FileName=" + files.big, "PictMousePan=Yes"}),
                     1, 100, 60);
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  // With PictMousePan=Yes the picture shows the move cursor.
  EXPECT_EQ(pic->cursor().shape(), Qt::SizeAllCursor);
  QTest::mousePress(pic, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mouseMove(pic, QPoint(30, 25));
  // Dragging from (40, 30) to (30, 25) moves the view by (10, 5) into the image.
  EXPECT_EQ(pic->panOffset(), QPoint(10, 5));
  QTest::mouseMove(pic, QPoint(-1000, -1000));
  // A far drag stops at the image size minus the box: 200 - 50 = 150 and 100 - 40 = 60.
  EXPECT_EQ(pic->panOffset(), QPoint(150, 60));  // 200 - 50, 100 - 40
  // The panned top-left pixel is source pixel (150, 60).
  EXPECT_EQ(s.grab().pixel(0, 0), qRgb(150, 60, 0));
  QTest::mouseMove(pic, QPoint(1000, 1000));
  // A drag the other way stops at offset (0, 0).
  EXPECT_EQ(pic->panOffset(), QPoint(0, 0));
  QTest::mouseRelease(pic, Qt::LeftButton, {}, QPoint(1000, 1000));
  QTest::mouseMove(pic, QPoint(0, 0));
  EXPECT_EQ(pic->panOffset(), QPoint(0, 0));  // no panning without the button
}

TEST(Picture, PrintsAtAScaleIncludingTranslucentOnes) {
  PictureFiles files;
  ShownPublication s(picturePage(files.small, {"OpacityEx=128", "FillColor=" + pc(255, 255, 255)}), 1, 100, 60);
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  QImage out(200, 100, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  // Prints into a 120 x 80 rectangle at scale 2 across and down, so the 20 x 10 image covers 40 x
  // 20 output pixels.
  pic->printTo(p, QRect(0, 0, 120, 80), 2, 2);
  p.end();
  EXPECT_GT(qGreen(out.pixel(3, 3)), 100);          // translucent red over the white fill: printed
  // Output column 39, row 19 is the last doubled pixel of the image, from source pixel (19, 9),
  // which is red.
  EXPECT_EQ(qRed(out.pixel(39, 19)), 255);
  EXPECT_EQ(out.pixel(41, 5), kWhite);             // the image ends at 2 x 20
  EXPECT_EQ(out.pixel(1, 1), out.pixel(0, 0));     // the blue pixel covers 2 x 2
}

TEST(Picture, ZeroAreasAndTinyTilesEnd) {
  PictureFiles files;
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=Flat", "W=60", "H=0", "FileName=" + files.small,
                           "PictStyle=4", "ObjectType=4", "Name=Tiny", "W=60", "H=40", "FileName=" + files.small,
                           "PictStyle=3", "PictZoomFactor=10"}),
                     1, 100, 60);
  QImage img(60, 40, QImage::Format_RGB32);
  QPainter p(&img);
  // A zero-height rectangle is expected to return without painting or looping.
  static_cast<TFolvanePicture*>(s.find("Flat"))->paintPicture(p, QRect(0, 0, 60, 0), false, 1, 1, false);
  // Zoom 10 shrinks the 20 x 10 image to 2 x 1 tiles, so tiling 60 x 40 needs 1200 tiles.
  static_cast<TFolvanePicture*>(s.find("Tiny"))->paintPicture(p, QRect(0, 0, 60, 40), false, 1, 1, false);
  p.end();
  EXPECT_EQ(img.pixel(2, 1), img.pixel(4, 1));  // 2 x 1 tiles repeat
}

TEST(Picture, PictureMagnifyTakesAbsoluteValuesWithinItsRange) {
  PictureFiles files;
  ShownPublication s(picturePage(files.small, {}));
  script::ScriptRuntime& rt = shownRuntime();
  // Registers the picture script commands on the shown runtime, looking objects up among this
  // publication's pages.
  bindPictureCommands(rt, &s.pub.pages);
  auto* pic = static_cast<TFolvanePicture*>(s.find("Pic"));
  struct Case { const char* value; int zoom; };
  // Negative values are taken as their absolute value; text that is not a number and values below
  // 10 give 10; values too large, including the most negative int, give kMaxZoom.
  const Case cases[] = {{"-250", 250}, {"abc", 10}, {"5", 10}, {"300", 300},
                        {"-2147483648", kMaxZoom}, {"99999999999999", kMaxZoom}, {"100", 100}};
  for (const Case& c : cases) {
    script::runScript(rt, std::string("PictureMagnify \"Pic\" \"") + c.value + "\"", "P", script::kFlagSynchronous, 0);
    EXPECT_EQ(pic->ZoomFactor, c.zoom) << c.value;
  }
  // An unknown object name leaves the zoom alone and sets the runtime's last error to the quoted
  // name followed by message 251.
  script::runScript(rt, "PictureMagnify \"Nobody\" \"200\"", "P", script::kFlagSynchronous, 0);
  EXPECT_EQ(rt.lastError(), "\"Nobody\"||" + script::message(251));
}
