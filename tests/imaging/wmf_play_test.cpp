// Metafile player: hand-made placeable WMF and EMF files played into images, checked at
// chosen pixels; size facts, object slots, mapping and bad data.
#include "bitmap_oracle.h"

#include "imaging/metafile.h"
#include "imaging/png.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringEncoder>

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

// ---- figures built from paths, as drawing programs export them -----------------------------

// One figure of a drawing: a start point, then segments (a line to one point, or a cubic curve
// through two control points to a third), closed or open.
struct Segment {
  std::vector<QPoint> pts;  // 1 point: a line; 3 points: a curve
};
struct Figure {
  QPoint start;
  std::vector<Segment> segments;
  bool closed = true;
};

// The points of a figure with its curves flattened, as the WMF export of the same drawing
// writes it (WMF has no curves).
QPolygon flattened(const Figure& f) {
  QPolygon out;
  out << f.start;
  QPointF at = f.start;
  for (const Segment& s : f.segments) {
    if (s.pts.size() == 1) {
      out << s.pts[0];
      at = s.pts[0];
      continue;
    }
    const QPointF p1 = s.pts[0], p2 = s.pts[1], p3 = s.pts[2];
    for (int i = 1; i <= 32; ++i) {
      const double t = i / 32.0, u = 1 - t;
      const QPointF p = u * u * u * at + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
      out << p.toPoint();
    }
    at = p3;
  }
  return out;
}

using EmfRecords = std::vector<std::pair<std::uint32_t, std::vector<std::int32_t>>>;
using WmfRecords = std::vector<std::pair<unsigned, std::vector<int>>>;

// Bounds, count and 32-bit points of a POLYBEZIERTO or POLYLINETO record.
std::vector<std::int32_t> points32Record(const std::vector<QPoint>& pts) {
  std::vector<std::int32_t> r = {0, 0, 1000, 500, std::int32_t(pts.size())};
  for (QPoint p : pts) r.insert(r.end(), {p.x(), p.y()});
  return r;
}
// The same with 16-bit points packed two to a 32-bit parameter.
std::vector<std::int32_t> points16Record(const std::vector<QPoint>& pts) {
  std::vector<std::int32_t> r = {0, 0, 1000, 500, std::int32_t(pts.size())};
  for (QPoint p : pts) r.push_back(std::int32_t((p.x() & 0xFFFF) | (std::uint32_t(p.y() & 0xFFFF) << 16)));
  return r;
}

// The figures inside a path bracket the way an office suite writes them: MOVETOEX, then runs of
// curves as POLYBEZIERTO, runs of several lines as POLYLINETO (16-bit when `small`), single
// lines as LINETO, CLOSEFIGURE for closed figures; ENDPATH, then the drawing record.
EmfRecords emfPath(const std::vector<Figure>& figures, std::uint32_t drawRecord, bool small) {
  EmfRecords recs = {{59, {}}};  // BEGINPATH
  for (const Figure& f : figures) {
    recs.push_back({27, {f.start.x(), f.start.y()}});
    for (std::size_t i = 0; i < f.segments.size();) {
      std::vector<QPoint> run;
      const bool curve = f.segments[i].pts.size() == 3;
      while (i < f.segments.size() && (f.segments[i].pts.size() == 3) == curve) {
        run.insert(run.end(), f.segments[i].pts.begin(), f.segments[i].pts.end());
        ++i;
      }
      if (curve) recs.push_back({small ? 88u : 5u, small ? points16Record(run) : points32Record(run)});
      else if (run.size() == 1) recs.push_back({54, {run[0].x(), run[0].y()}});
      else recs.push_back({small ? 89u : 6u, small ? points16Record(run) : points32Record(run)});
    }
    if (f.closed) recs.push_back({61, {}});
  }
  recs.push_back({60, {}});                     // ENDPATH
  recs.push_back({drawRecord, {0, 0, 1000, 500}});  // FILLPATH / STROKEPATH / STROKEANDFILLPATH
  return recs;
}

// An EMF in 0.1-pixel logical units (anisotropic window 1000 x 500 onto 100 x 50 pixels),
// with a blue brush, a pen (none, or red of the given logical width) and the path.
std::vector<std::uint8_t> emfDrawing(const std::vector<Figure>& figures, std::uint32_t drawRecord, int penWidth,
                                     bool small) {
  EmfRecords recs = {{17, {8}}, {9, {1000, 500}}, {11, {100, 50}},  // SETMAPMODE, window, viewport
                     {19, {1}},                                      // SETPOLYFILLMODE alternate
                     {39, {1, 0, 0xFF0000, 0}}, {37, {1}},
                     {38, {2, penWidth ? 0 : 5, penWidth, 0, 0x0000FF}}, {37, {2}}};
  for (auto& r : emfPath(figures, drawRecord, small)) recs.push_back(r);
  return makeEmf(recs);
}

// The WMF export of the same drawing: flattened figures as one POLYPOLYGON (closed) or
// POLYLINEs (open), in the same logical units.
std::vector<std::uint8_t> wmfDrawing(const std::vector<Figure>& figures, bool fill, int penWidth) {
  WmfRecords recs = {{kWinOrg, {0, 0}}, {kWinExt, {500, 1000}}, {0x0106, {1}},
                     {kBrush, cat(cat({fill ? 0 : 1}, cref(0xFF0000)), {0})}, {kSelect, {0}},
                     {kPen, cat({penWidth ? 0 : 5, penWidth, 0}, cref(0x0000FF))}, {kSelect, {1}}};
  std::vector<QPolygon> polys;
  for (const Figure& f : figures) polys.push_back(flattened(f));
  if (figures.front().closed) {
    std::vector<int> pp = {int(polys.size())};
    for (const QPolygon& p : polys) pp.push_back(int(p.size()));
    for (const QPolygon& p : polys)
      for (QPoint pt : p) pp.insert(pp.end(), {pt.x(), pt.y()});
    recs.push_back({0x0538, pp});
  } else {
    for (const QPolygon& p : polys) {
      std::vector<int> pl = {int(p.size())};
      for (QPoint pt : p) pl.insert(pl.end(), {pt.x(), pt.y()});
      recs.push_back({0x0325, pl});
    }
  }
  return makeWmf(100, 50, recs);
}

// Pixels that differ by more than a little in any channel.
int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 || std::abs(qBlue(p) - qBlue(q)) > 40;
    }
  return n;
}

// A drop shape: a curve over the top, two lines on the right, a curve under the bottom back to
// the start; a D-shaped hole (one curve closed by CLOSEFIGURE), filled even-odd.
const std::vector<Figure> kDrop = {
    {{100, 250},
     {{{{100, 50}, {400, 50}, {400, 250}}}, {{{450, 300}}}, {{{400, 350}}}, {{{400, 450}, {100, 450}, {100, 250}}}},
     true},
    {{200, 200}, {{{{300, 200}, {300, 300}, {200, 300}}}}, true},
};
// A speech-bubble outline: a curve, two lines and a curve again, then a second figure.
const std::vector<Figure> kBubble = {
    {{550, 100},
     {{{{650, 0}, {950, 0}, {950, 150}}}, {{{950, 250}}}, {{{800, 250}}}, {{{700, 480}}}, {{{700, 300}, {550, 300}, {550, 100}}}},
     true},
    {{600, 350}, {{{{650, 400}}}, {{{600, 450}}}, {{{550, 400}}}}, true},
};
// An open wave, stroked only.
const std::vector<Figure> kWave = {
    {{50, 250}, {{{{150, 50}, {250, 450}, {350, 250}}}, {{{450, 250}}}, {{{550, 50}, {650, 450}, {750, 250}}}}, false},
};

TEST_F(Metafiles, EmfPathFiguresDrawAsTheirWmfExports) {
  struct Case {
    const char* what;
    const std::vector<Figure>& figures;
    std::uint32_t record;  // 62 FILLPATH, 63 STROKEANDFILLPATH, 64 STROKEPATH
    int penWidth;
    bool small;
  } cases[] = {
      {"filled drop with a hole", kDrop, 62, 0, false},
      {"filled drop, 16-bit points", kDrop, 62, 0, true},
      {"bubble stroked and filled", kBubble, 63, 20, false},
      {"open wave stroked", kWave, 64, 20, true},
  };
  for (const Case& c : cases) {
    const bool fill = c.record != 64;
    const QImage emf = play(emfDrawing(c.figures, c.record, c.penWidth, c.small), QSize(400, 200));
    const QImage wmf = play(wmfDrawing(c.figures, fill, c.penWidth), QSize(400, 200));
    ASSERT_FALSE(emf.isNull()) << c.what;
    ASSERT_FALSE(wmf.isNull()) << c.what;
    int ink = 0;
    for (int y = 0; y < wmf.height(); ++y)
      for (int x = 0; x < wmf.width(); ++x) ink += at(wmf, x, y) != 0xFFFFFFu;
    ASSERT_GT(ink, 500) << c.what;
    // Only the edges of flattened curves may differ.
    EXPECT_LT(differing(emf, wmf), ink / 25) << c.what << ": " << differing(emf, wmf) << " of " << ink;
  }
  // Inside the drop is blue, its hole and the corner outside white; no stray triangle joins the
  // curve's ends to the first point.
  const QImage drop = play(emfDrawing(kDrop, 62, 0, false), QSize(400, 200));
  EXPECT_EQ(at(drop, 80, 60), 0x0000FFu);
  EXPECT_EQ(at(drop, 100, 100), 0xFFFFFFu);   // the hole
  EXPECT_EQ(at(drop, 170, 120), 0x0000FFu);   // the lines' corner
  EXPECT_EQ(at(drop, 390, 190), 0xFFFFFFu);
}

TEST_F(Metafiles, EmfPathEdgeCases) {
  // A LINETO straight after BEGINPATH starts the figure at the current position; CLOSEFIGURE
  // closes it; ABORTPATH drops a path so FILLPATH draws nothing; a path drawn once is gone.
  const EmfRecords base = {{39, {1, 0, 0x00FF00, 0}}, {37, {1}}, {37, {std::int32_t(0x80000008)}}, {27, {10, 40}}};
  struct Case {
    const char* what;
    EmfRecords recs;
    QPoint probe;
    std::uint32_t colour;
  } cases[] = {
      {"from the current position",
       {{59, {}}, {54, {90, 10}}, {54, {90, 40}}, {61, {}}, {60, {}}, {62, {0, 0, 99, 49}}}, {30, 38}, 0x00FF00u},
      {"aborted path", {{59, {}}, {54, {90, 10}}, {54, {90, 40}}, {68, {}}, {62, {0, 0, 99, 49}}}, {30, 38}, 0xFFFFFFu},
      {"arc joined to the figure",
       {{59, {}}, {54, {10, 10}}, {54, {50, 10}}, {55, {40, 10, 90, 40, 40, 25, 90, 25}}, {61, {}}, {60, {}},
        {62, {0, 0, 99, 49}}},
       {20, 30}, 0x00FF00u},
      {"path filled twice draws once",
       {{59, {}}, {54, {90, 10}}, {54, {90, 40}}, {60, {}}, {62, {0, 0, 99, 49}}, {39, {2, 0, 0x0000FF, 0}}, {37, {2}},
        {62, {0, 0, 99, 49}}},
       {30, 38}, 0x00FF00u},
  };
  for (const Case& c : cases) {
    EmfRecords recs = base;
    recs.insert(recs.end(), c.recs.begin(), c.recs.end());
    const QImage img = play(makeEmf(recs));
    EXPECT_EQ(at(img, c.probe.x(), c.probe.y()), c.colour) << c.what;
  }
}

// ---- 8-bit text under fonts of other character sets -----------------------------------------

// A WMF font record of the given height, character set and face.
std::vector<int> wmfFont(int charset, const char* face) {
  std::vector<int> f = {-24, 0, 0, 0, 400, 0, charset << 8, 0, 0};
  const std::string name(face);
  for (std::size_t i = 0; i <= name.size(); i += 2)
    f.push_back((unsigned char)name[i] | ((i + 1 < name.size() ? (unsigned char)name[i + 1] : 0) << 8));
  return f;
}

// EMF font record: handle 1, height -24, the character set, the face in UTF-16.
std::vector<std::int32_t> emfFont(int charset, const char* face) {
  std::vector<std::int32_t> f = {1, -24, 0, 0, 0, 400, std::int32_t(charset) << 24, 0};
  std::u16string name;
  for (const char* c = face; *c; ++c) name += char16_t(*c);
  name.resize(32);
  for (std::size_t i = 0; i < 32; i += 2) f.push_back(std::int32_t(name[i] | (std::uint32_t(name[i + 1]) << 16)));
  return f;
}

// Text output at (5, 5): EXTTEXTOUTW with UTF-16 text, or EXTTEXTOUTA with bytes.
std::pair<std::uint32_t, std::vector<std::int32_t>> emfText(const QByteArray& units, bool wide) {
  const int count = wide ? int(units.size() / 2) : int(units.size());
  std::vector<std::int32_t> r = {0, 0, 99, 49, 1, 0, 0, 5, 5, count, 8 + 4 * 17, 0, 0, 0, 0, 0, 0};
  QByteArray padded = units;
  while (padded.size() % 4) padded.append('\0');
  for (qsizetype i = 0; i < padded.size(); i += 4)
    r.push_back(std::int32_t(std::uint8_t(padded[i]) | std::uint8_t(padded[i + 1]) << 8 |
                             std::uint8_t(padded[i + 2]) << 16 | std::uint32_t(std::uint8_t(padded[i + 3])) << 24));
  return {wide ? 84u : 83u, r};
}

QImage emfTextImage(int charset, const QByteArray& units, bool wide) {
  auto file = makeEmf({{82, emfFont(charset, "DejaVu Sans")}, {37, {1}}, {18, {1}}, emfText(units, wide)});
  // A reference device of exactly 4 pixels a millimetre and a frame of exactly 100 x 50 of its
  // pixels, so that the text lands on the same pixels as in the WMF.
  auto set32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(v >> (8 * i));
  };
  set32(32, 2500);
  set32(36, 1250);
  for (auto [at, v] : {std::pair<std::size_t, std::uint32_t>{72, 400}, {76, 200}, {80, 100}, {84, 50}}) set32(at, v);
  return play(file, QSize(200, 100));
}

QImage wmfTextImage(int charset, const QByteArray& bytes, bool ext) {
  std::vector<int> text;
  if (ext) {
    text = {5, 5, int(bytes.size()), 0};  // y, x, count, options
  } else {
    text = {int(bytes.size())};
  }
  QByteArray padded = bytes;
  if (padded.size() % 2) padded.append('\0');
  for (qsizetype i = 0; i < padded.size(); i += 2) text.push_back(std::uint8_t(padded[i]) | std::uint8_t(padded[i + 1]) << 8);
  if (!ext) text.insert(text.end(), {5, 5});
  return play(makeWmf(100, 50, {{kFont, wmfFont(charset, "DejaVu Sans")}, {kSelect, {0}}, {kBkMode, {1}},
                               {ext ? 0x0A32u : kTextOut, text}}),
              QSize(200, 100));
}

TEST_F(Metafiles, EightBitTextFollowsTheFontsCharacterSet) {
  struct Case {
    int charset;
    const char* codec;
    const char16_t* text;
  } cases[] = {
      {204, "windows-1251", u"\u041f\u0440\u0438\u0432\u0435\u0442"},  // Cyrillic
      {161, "windows-1253", u"\u0393\u03b5\u03b9\u03ac"},              // Greek
      {238, "windows-1250", u"\u0141\u00f3d\u017a \u0148"},            // Central European
      {162, "windows-1254", u"\u011f\u0131\u015f"},                    // Turkish
      {177, "windows-1255", u"\u05e9\u05dc\u05d5\u05dd"},              // Hebrew
      {178, "windows-1256", u"\u0639\u0631\u0628\u064a"},              // Arabic
      {186, "windows-1257", u"\u0101\u010d\u0113"},                    // Baltic
      {222, "windows-874", u"\u0e01\u0e02"},                           // Thai
      {128, "Shift_JIS", u"\u65e5\u672c"},                             // Japanese
      {129, "windows-949", u"\ud55c\uae00"},                           // Korean
      {134, "GBK", u"\u4e2d\u6587"},                                   // Simplified Chinese
      {136, "Big5", u"\u4e2d\u6587"},                                  // Traditional Chinese
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    QStringEncoder enc(c.codec);
    ASSERT_TRUE(enc.isValid()) << c.codec;
    const QByteArray bytes = enc(text);
    ASSERT_FALSE(enc.hasError()) << c.codec;
    QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The wide EMF text of the same characters is the reference.
    const QImage reference = emfTextImage(c.charset, utf16, true);
    for (bool ext : {false, true})
      EXPECT_EQ(differing(wmfTextImage(c.charset, bytes, ext), reference), 0) << c.codec << (ext ? " EXTTEXTOUT" : " TEXTOUT");
    EXPECT_EQ(differing(emfTextImage(c.charset, bytes, false), reference), 0) << c.codec << " EXTTEXTOUTA";
    // Read as the publication's code page the bytes show other characters.
    EXPECT_GT(differing(wmfTextImage(0, bytes, false), reference), 0) << c.codec;
  }
}

}  // namespace
