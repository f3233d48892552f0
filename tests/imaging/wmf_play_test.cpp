// Metafile player: hand-made placeable WMF and EMF files played into images, checked at
// chosen pixels; size facts, object slots, mapping and bad data.
#include "bitmap_oracle.h"

#include "imaging/metafile.h"
#include "imaging/png.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// A placeable WMF: bounds (0, 0, w, h) at 96 units per inch, then the given records
// (function, 16-bit parameters) and the end record.
std::vector<std::uint8_t> makeWmf(int w, int h, const std::vector<std::pair<unsigned, std::vector<int>>>& recs,
                                  int inch = 96) {
  std::vector<std::uint8_t> v;
  put32(v, 0x9AC6CDD7u);
  put16(v, 0);
  for (int x : {0, 0, w, h}) put16(v, unsigned(x));
  put16(v, unsigned(inch));
  put32(v, 0);
  unsigned sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum ^= unsigned(v[i] | (v[i + 1] << 8));
  put16(v, sum);
  std::size_t words = 9;
  for (const auto& r : recs) words += 3 + r.second.size();
  words += 3;
  for (unsigned x : {1u, 9u, 0x300u}) put16(v, x);
  put32(v, std::uint32_t(words));
  put16(v, 8);
  put32(v, 64);
  put16(v, 0);
  for (const auto& r : recs) {
    put32(v, std::uint32_t(3 + r.second.size()));
    put16(v, r.first);
    for (int p : r.second) put16(v, unsigned(p) & 0xFFFF);
  }
  put32(v, 3);
  put16(v, 0);
  return v;
}

// Params of a COLORREF as two 16-bit words.
std::vector<int> cref(std::uint32_t c) { return {int(c & 0xFFFF), int(c >> 16)}; }
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const unsigned kBrush = 0x02FC, kPen = 0x02FA, kSelect = 0x012D, kDelete = 0x01F0, kRect = 0x041B,
               kEllipse = 0x0418, kPolygon = 0x0324, kWinExt = 0x020C, kWinOrg = 0x020B, kFont = 0x02FB,
               kTextOut = 0x0521, kTextColor = 0x0209, kBkMode = 0x0102, kStretchDib = 0x0F43,
               kLineTo = 0x0213, kMoveTo = 0x0214;

// Brush (solid colour) and null pen records, selected, as a prefix.
std::vector<std::pair<unsigned, std::vector<int>>> solid(std::uint32_t bgr) {
  return {{kBrush, cat(cat({0}, cref(bgr)), {0})}, {kSelect, {0}}, {kPen, cat({5, 0, 0}, cref(0))}, {kSelect, {1}}};
}

QImage play(const std::vector<std::uint8_t>& file, QSize size = QSize()) {
  auto mf = Metafile::load(Bytes(file.data(), file.size()));
  if (!mf) return QImage();
  if (!size.isValid()) size = mf->size();
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  mf->play(p, QRectF(QPointF(0, 0), size));
  return img;
}

std::uint32_t at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

class Metafiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureGuiApp(); }
};

TEST_F(Metafiles, WmfShapesAtChosenPixels) {
  struct Case {
    const char* what;
    std::pair<unsigned, std::vector<int>> shape;
    QPoint inside, outside;
  } cases[] = {
      {"rectangle", {kRect, {40, 60, 10, 20}}, {30, 20}, {70, 45}},
      {"ellipse", {kEllipse, {50, 80, 0, 0}}, {40, 25}, {2, 2}},
      {"polygon", {kPolygon, {3, 10, 10, 90, 10, 10, 45}}, {20, 20}, {80, 40}},
  };
  for (const auto& c : cases) {
    auto recs = solid(0x0000FF);  // red
    recs.push_back(c.shape);
    QImage img = play(makeWmf(100, 50, recs));
    ASSERT_EQ(img.size(), QSize(100, 50)) << c.what;
    EXPECT_EQ(at(img, c.inside.x(), c.inside.y()), 0xFF0000u) << c.what;
    EXPECT_EQ(at(img, c.outside.x(), c.outside.y()), 0xFFFFFFu) << c.what;
  }
}

TEST_F(Metafiles, WindowExtentScalesOntoTheBounds) {
  auto recs = solid(0x00FF00);
  recs.insert(recs.begin(), {{kWinOrg, {0, 0}}, {kWinExt, {100, 200}}});  // y, x
  recs.push_back({kRect, {40, 60, 10, 20}});  // logical 20..60 x 10..40 -> pixels 10..30 x 5..20
  QImage img = play(makeWmf(100, 50, recs));
  EXPECT_EQ(at(img, 15, 10), 0x00FF00u);
  EXPECT_EQ(at(img, 40, 10), 0xFFFFFFu);
  EXPECT_EQ(at(img, 15, 30), 0xFFFFFFu);
  // Played into a larger target the picture scales too.
  QImage big = play(makeWmf(100, 50, recs), QSize(200, 100));
  EXPECT_EQ(at(big, 30, 20), 0x00FF00u);
  EXPECT_EQ(at(big, 80, 20), 0xFFFFFFu);
}

TEST_F(Metafiles, ObjectSlotsAreReused) {
  // Red brush in slot 0, green in slot 1; deleting 0 and creating blue puts blue in slot 0.
  std::vector<std::pair<unsigned, std::vector<int>>> recs = {
      {kBrush, cat(cat({0}, cref(0x0000FF)), {0})}, {kBrush, cat(cat({0}, cref(0x00FF00)), {0})},
      {kDelete, {0}}, {kBrush, cat(cat({0}, cref(0xFF0000)), {0})}, {kSelect, {0}},
      {kRect, {40, 40, 0, 0}}, {kSelect, {1}}, {kRect, {40, 90, 0, 50}}};
  QImage img = play(makeWmf(100, 50, recs));
  EXPECT_EQ(at(img, 20, 20), 0x0000FFu);
  EXPECT_EQ(at(img, 70, 20), 0x00FF00u);
}

TEST_F(Metafiles, TextAndLinesDraw) {
  std::vector<int> font = {-24, 0, 0, 0, 700, 0, 0, 0, 0};
  const char face[] = "DejaVu Sans";
  for (std::size_t i = 0; i < sizeof face; i += 2) font.push_back(face[i] | ((i + 1 < sizeof face ? face[i + 1] : 0) << 8));
  std::vector<std::pair<unsigned, std::vector<int>>> recs = {
      {kFont, font}, {kSelect, {0}}, {kTextColor, cref(0xFF0000)}, {0x0201, cref(0x00FF00)}, {kBkMode, {1}},
      {kTextOut, {4, 'H' | ('O' << 8), 'L' | ('A' << 8), 5, 5}},
      {kPen, cat({0, 3, 0}, cref(0x00FF00))}, {kSelect, {1}}, {kMoveTo, {45, 0}}, {kLineTo, {45, 99}}};
  QImage img = play(makeWmf(100, 50, recs));
  int blue = 0;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 100; ++x) blue += qBlue(img.pixel(x, y)) > 150 && qRed(img.pixel(x, y)) < 100;
  EXPECT_GT(blue, 30) << "text drawn in the text colour";
  int green = 0;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 100; ++x) green += (x < 42 || x > 48) && at(img, x, y) == 0x00FF00u;
  EXPECT_EQ(green, 0) << "transparent background mode: no box in the background colour";
  EXPECT_EQ(at(img, 45, 45), 0x00FF00u) << "3-unit green line";
}

TEST_F(Metafiles, StretchDibDrawsTheBitmap) {
  // A 2 x 2, 24-bit DIB: bottom row red, green; top row blue, white -> stretched onto 100 x 50.
  std::vector<int> p = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 50, 100, 0, 0};
  std::vector<std::uint8_t> dib;
  put32(dib, 40);
  put32(dib, 2);
  put32(dib, 2);
  put16(dib, 1);
  put16(dib, 24);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  dib.insert(dib.end(), {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
  for (std::size_t i = 0; i < dib.size(); i += 2) p.push_back(dib[i] | (dib[i + 1] << 8));
  QImage img = play(makeWmf(100, 50, {{kStretchDib, p}}));
  EXPECT_EQ(at(img, 10, 40), 0xFF0000u);
  EXPECT_EQ(at(img, 90, 40), 0x00FF00u);
  EXPECT_EQ(at(img, 10, 10), 0x0000FFu);
  EXPECT_EQ(at(img, 90, 10), 0xFFFFFFu);
}

// An EMF of 100 x 50 pixels (reference device 96 dpi) with the given records (type, 32-bit params).
std::vector<std::uint8_t> makeEmf(const std::vector<std::pair<std::uint32_t, std::vector<std::int32_t>>>& recs) {
  std::vector<std::uint8_t> v;
  put32(v, 1);
  put32(v, 88);
  for (std::int32_t x : {0, 0, 99, 49, 0, 0, 2646, 1323}) put32(v, std::uint32_t(x));
  put32(v, 0x464D4520u);
  put32(v, 0x10000);
  put32(v, 0);  // total size, unused
  put32(v, std::uint32_t(recs.size() + 2));
  put16(v, 4);
  put16(v, 0);
  put32(v, 0);
  put32(v, 0);
  put32(v, 0);
  for (std::int32_t x : {960, 480, 254, 127}) put32(v, std::uint32_t(x));  // 96 dpi device
  for (const auto& r : recs) {
    put32(v, r.first);
    put32(v, std::uint32_t(8 + 4 * r.second.size()));
    for (std::int32_t p : r.second) put32(v, std::uint32_t(p));
  }
  for (std::uint32_t x : {14u, 20u, 0u, 0u, 20u}) put32(v, x);
  return v;
}

TEST_F(Metafiles, EmfRecordsPlay) {
  auto file = makeEmf({{39, {1, 0, 0x00FF00, 0}},       // green brush in handle 1
                       {37, {1}},                        // select it
                       {37, {std::int32_t(0x80000008)}}, // null pen (stock)
                       {43, {10, 10, 50, 40}},           // rectangle
                       {39, {2, 0, 0x0000FF, 0}}, {37, {2}},
                       {42, {60, 5, 95, 45}}});          // red ellipse
  auto mf = Metafile::load(Bytes(file.data(), file.size()));
  ASSERT_TRUE(mf);
  EXPECT_EQ(mf->kind(), Metafile::Kind::Emf);
  EXPECT_EQ(mf->size(), QSize(100, 50));
  QImage img = play(file);
  EXPECT_EQ(at(img, 30, 25), 0x00FF00u);
  EXPECT_EQ(at(img, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(at(img, 77, 25), 0xFF0000u);
  EXPECT_EQ(at(img, 61, 6), 0xFFFFFFu);
}

TEST_F(Metafiles, DecoderFactsAndRejections) {
  auto wmf = makeWmf(100, 50, solid(0x0000FF));
  Picture pic = readPicture(Bytes(wmf.data(), wmf.size()), ImageFormat::WMF);
  ASSERT_FALSE(pic.rejected);
  ASSERT_TRUE(pic.isMeta());
  EXPECT_EQ(pic.params.width, 99) << "metafile size less 1";
  EXPECT_EQ(pic.params.height, 49);
  EXPECT_EQ(savePicture(pic, ImageFormat::WMF), wmf) << "saved unchanged";
  EXPECT_EQ(pic.toQImage().size(), QSize(100, 50));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> d;
  } cases[] = {
      {"empty", {}},
      {"only the end record", makeWmf(100, 50, {})},
      {"zero bounds", makeWmf(0, 0, solid(0))},
      {"not a metafile", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"EMF without records", makeEmf({})},
  };
  for (const auto& c : cases) {
    Picture p = readPicture(Bytes(c.d.data(), c.d.size()), ImageFormat::WMF);
    EXPECT_TRUE(p.rejected) << c.what;
    EXPECT_FALSE(p.isMeta()) << c.what;
  }
  // Records cut short or with sizes past the end are dropped, the rest still plays.
  auto recs = solid(0x0000FF);
  recs.push_back({kRect, {40, 60, 10, 20}});
  auto cut = makeWmf(100, 50, recs);
  cut.resize(cut.size() - 9);
  EXPECT_NE(Metafile::load(Bytes(cut.data(), cut.size())), nullptr);
}

}  // namespace
