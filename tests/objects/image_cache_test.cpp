// Image cache and image holder: records, capacity and eviction, stale disk files, key
// regions, size facts, embedded files through a real container, drawing.
#include "objects/image_cache.h"

#include "imaging/png.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "publication/memory_files.h"
#include "publication/publication_files.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::objects;

namespace {

// A picture: magenta background, a 4 x 3 blue block at (2, 1); bottom-left pixel magenta.
QImage sample(int w = 10, int h = 6, QColor block = Qt::blue) {
  // RGB32 carries no alpha, so every pixel is opaque; the block covers 12 of the 60 pixels, a
  // count the key-region tests rely on.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 6; ++x) img.setPixelColor(x, y, block);
  return img;
}

// PNG bytes with an alpha channel (left half transparent).
QByteArray alphaPng(int w = 8, int h = 4) {
  // Every pixel is green; alpha 0 is written only in the columns left of w / 2.
  imaging::TFVBitmap b;
  b.allocate(w, h, imaging::PixelFormat::Bgr24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixelRgb(x, y, 0x00FF00);
  imaging::AlphaChannel a;
  a.create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) a.set(x, y, 0);
  // The alpha channel is written into the PNG with the bitmap, and the bytes are copied into a
  // QByteArray for writing or loading.
  auto v = imaging::writePng(b, imaging::TIOParamsVals(), &a);
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Each test gets a fresh temporary folder and a fresh cache, and the cache starts with no
// container files set.
class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    cache.setFiles(nullptr);
  }
  std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
  std::string save(const char* name, const QImage& img, const char* fmt = nullptr) {
    EXPECT_TRUE(img.save(dir.filePath(name), fmt));
    return path(name);
  }
  std::string write(const char* name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path(name);
  }
  // Fetches and releases at once.
  CacheFetch touch(const std::string& name, int key = kKeyNone, int w = -1, int h = -1) {
    CacheFetch f = cache.fetch(name, key, w, h);
    // A failed fetch tests false and holds no image, so only a success is released.
    if (f) cache.release(f.image);
    return f;
  }

  QTemporaryDir dir;
  ImageCache cache;
};

// The second fetch differs only in letter case, yet must return the very same image without
// another load.
TEST_F(ImageCacheTest, LoadsOnceAndHitsWithAnyLetterCase) {
  std::string a = save("Pic.png", sample());
  CacheFetch f = cache.fetch(a, kKeyNone);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f.image->BadImage());
  EXPECT_EQ(f.image->ImageWidth(), 10);
  EXPECT_EQ(f.image->Params().format, imaging::ImageFormat::PNG);
  EXPECT_EQ(f.keyRegion, nullptr);
  cache.release(f.image);
  std::string upper = a;
  // Swaps the trailing "Pic.png" for "PIC.PNG", leaving the folder part as it was.
  upper.replace(upper.size() - 7, 7, "PIC.PNG");
  CacheFetch g = cache.fetch(upper, kKeyNone);
  EXPECT_EQ(g.image, f.image);
  cache.release(g.image);
  EXPECT_EQ(cache.loads(), 1);
  EXPECT_EQ(cache.count(), 1);
}

TEST_F(ImageCacheTest, CapacityOneKeepsImagesInUse) {
  cache.setCapacity(1);
  std::string a = save("a.bmp", sample()), b = save("b.bmp", sample()), c = save("c.bmp", sample());
  CacheFetch fa = cache.fetch(a, kKeyNone);
  CacheFetch fb = cache.fetch(b, kKeyNone);
  ASSERT_TRUE(fa && fb);
  EXPECT_EQ(cache.count(), 2) << "nothing evictable: the capacity is exceeded";
  cache.release(fa.image);
  cache.release(fb.image);
  touch(c);
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.names(), (std::vector<std::string>{c, b})) << "a, the least recently used, evicted";
}

TEST_F(ImageCacheTest, LeastRecentlyUsedIsEvicted) {
  cache.setCapacity(2);
  std::string a = save("a.png", sample()), b = save("b.png", sample()), c = save("c.png", sample());
  touch(a);
  touch(b);
  touch(a);  // a is the most recent now
  touch(c);
  // After a, b, a, c with capacity 2, b is the least recent and makes way for c.
  EXPECT_EQ(cache.names(), (std::vector<std::string>{c, a}));
  // Prefetch warms without holding.
  CacheFetch p = cache.prefetch(b, kKeyNone);
  ASSERT_TRUE(p);
  // prefetch made b a record without holding it; once a is touched again, c is the least recent
  // and goes.
  touch(a);
  EXPECT_EQ(cache.names(), (std::vector<std::string>{a, b}));
}

TEST_F(ImageCacheTest, ChangedFileIsReloaded) {
  std::string a = save("x.png", sample());
  CacheFetch f = touch(a);
  EXPECT_EQ(f.image->Bitmap().pixelRgb(3, 2), 0x0000FFu);
  save("x.png", sample(10, 6, Qt::red));
  QFile file(QString::fromStdString(a));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Moving the modification time a minute ahead makes the rewrite look newer even where it lands
  // in the same timestamp tick as the first save.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  file.close();
  CacheFetch g = touch(a);
  EXPECT_EQ(g.image->Bitmap().pixelRgb(3, 2), 0xFF0000u);
  // The changed file is loaded again and replaces its record rather than adding one.
  EXPECT_EQ(cache.loads(), 2);
  EXPECT_EQ(cache.count(), 1);
}

TEST_F(ImageCacheTest, MissingAndUnknownFilesShowThePlaceholder) {
  struct Case {
    std::string name;
  } cases[] = {{path("missing.png")}, {save("pic.xyz", sample(), "PNG")}};
  for (const auto& c : cases) {
    CacheFetch f = cache.fetch(c.name, kKeyBottomLeft);
    ASSERT_TRUE(f) << c.name;
    EXPECT_TRUE(f.image->BadImage());
    // The placeholder measures 21 by 22 whatever the file.
    EXPECT_EQ(f.image->ImageWidth(), 21);
    EXPECT_EQ(f.image->ImageHeight(), 22);
    EXPECT_EQ(f.keyRegion, nullptr) << "the placeholder builds no region";
    cache.release(f.image);
  }
  // Once the missing file exists, the next fetch loads it instead of keeping the placeholder.
  save("missing.png", sample());
  CacheFetch g = touch(path("missing.png"));
  EXPECT_FALSE(g.image->BadImage());
  EXPECT_EQ(g.image->ImageWidth(), 10);
}

TEST_F(ImageCacheTest, BadDataGivesNoRecord) {
  // The PNG signature followed by junk must fail to decode and leave no record.
  std::string bad = write("bad.png", QByteArray("\x89PNG\r\n\x1a\n this is not a picture"));
  EXPECT_FALSE(cache.fetch(bad, kKeyNone));
  EXPECT_EQ(cache.count(), 0);
  // fetchFromStream takes a name and raw bytes; bytes of no known format also leave no record.
  EXPECT_FALSE(cache.fetchFromStream("frame1", QByteArray("nothing we know")));
  EXPECT_EQ(cache.count(), 0);
}

// Pixels inside a region.
int area(const QRegion& r) {
  // QRegion yields non-overlapping rectangles, so their areas add up to the pixel count.
  int n = 0;
  for (const QRect& rc : r) n += rc.width() * rc.height();
  return n;
}

// The region holds the pixels that differ from the key colour: keyed on magenta it is the 12 block
// pixels, keyed on blue the 48 magenta ones, and with green, which no pixel has, all 60.
TEST_F(ImageCacheTest, KeyRegionsByColour) {
  std::string a = save("k.bmp", sample());
  struct Case {
    int key;
    int pixels;  // inside the region
  } cases[] = {
      {kKeyBottomLeft, 12},  // the magenta background is the key
      {0xFF00FF, 12},        // magenta written 0x00BBGGRR
      {0xFF0000, 60 - 12},   // blue is the key
      {0x00FF00, 60},        // green is in no pixel
  };
  for (const auto& c : cases) {
    CacheFetch f = cache.fetch(a, c.key);
    ASSERT_TRUE(f.keyRegion) << c.key;
    EXPECT_EQ(area(*f.keyRegion), c.pixels) << c.key;
    cache.release(f.image);
  }
  CacheFetch none = touch(a, kKeyNone);
  EXPECT_EQ(none.keyRegion, nullptr);
  // A stretched request builds from a copy of that size: the block doubles both ways.
  CacheFetch big = touch(a, kKeyBottomLeft, 20, 12);
  ASSERT_TRUE(big.keyRegion);
  EXPECT_EQ(area(*big.keyRegion), 48);
}

TEST_F(ImageCacheTest, OneRegionPerRecordRebuiltOnlyWhenAsked) {
  std::string a = save("r.png", sample());
  touch(a, kKeyBottomLeft);
  touch(a, kKeyBottomLeft);
  EXPECT_EQ(cache.regionBuilds(), 1) << "same colour and size: reused";
  touch(a, kKeyBottomLeft, 20, 12);
  touch(a, kKeyBottomLeft);
  touch(a, kKeyBottomLeft, 20, 12);
  // Each switch of size replaces the single region, so the three calls above take the build count
  // from 1 to 4.
  EXPECT_EQ(cache.regionBuilds(), 4) << "two sizes alternately rebuild each time";
  // While in use with a region, another size gets none and builds nothing.
  CacheFetch held = cache.fetch(a, kKeyBottomLeft, 20, 12);
  // held keeps the 20 by 12 region in use, so this request at natural size cannot replace it.
  CacheFetch other = cache.fetch(a, kKeyBottomLeft);
  EXPECT_NE(held.keyRegion, nullptr);
  EXPECT_EQ(other.keyRegion, nullptr);
  EXPECT_EQ(cache.regionBuilds(), 4);
  cache.release(held.image);
}

TEST_F(ImageCacheTest, AlphaPicturesBuildNoRegion) {
  std::string a = write("alpha.png", alphaPng());
  CacheFetch f = touch(a, kKeyBottomLeft);
  ASSERT_TRUE(f);
  EXPECT_NE(f.image->AlphaChannel(), nullptr);
  EXPECT_EQ(f.keyRegion, nullptr);
  EXPECT_EQ(cache.regionBuilds(), 0);
}

TEST_F(ImageCacheTest, CapacityClampedAndFlushOnChange) {
  struct Case {
    int set, capacity;
  } cases[] = {{0, 1}, {500, 100}, {-3, 1}, {30, 30}};
  // Capacities are clamped to 1 through 100: 0 and -3 become 1, and 500 becomes 100.
  for (const auto& c : cases) {
    cache.setCapacity(c.set);
    EXPECT_EQ(cache.capacity(), c.capacity) << c.set;
  }
  touch(save("a.png", sample()));
  cache.setCapacity(30);
  EXPECT_EQ(cache.count(), 1) << "same capacity keeps the records";
  // A different capacity drops every record.
  cache.setCapacity(31);
  EXPECT_EQ(cache.count(), 0);
  touch(path("a.png"));
  cache.flush();
  EXPECT_EQ(cache.count(), 0);
}

// imageSize answers without decoding and leaves no record; an empty name, a missing file or the
// four bytes "BMxx" fail.
TEST_F(ImageCacheTest, SizeFactsWithoutDecoding) {
  std::string png = write("alpha.png", alphaPng(8, 4));
  std::string bmp = save("plain.bmp", sample());
  QImage ico = sample(16, 16);
  std::string icoName = save("icon.ico", ico, "ICO");
  std::string bad = write("bad.bmp", QByteArray("BMxx"));
  struct Case {
    std::string name;
    bool ok;
    int w, h;
    bool alpha;
  } cases[] = {
      {png, true, 8, 4, true},  {bmp, true, 10, 6, false}, {"", false, 0, 0, false},
      {path("nope.png"), false, 0, 0, false}, {bad, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    bool alpha = false;
    EXPECT_EQ(cache.imageSize(c.name, w, h, alpha), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(alpha, c.alpha);
  }
  if (QFile::exists(QString::fromStdString(icoName))) {  // Qt's icon writer may be absent
    int w = 0, h = 0;
    bool alpha = false;
    EXPECT_TRUE(cache.imageSize(icoName, w, h, alpha));
    EXPECT_TRUE(alpha) << "icons report alpha";
  }
  EXPECT_EQ(cache.count(), 0) << "size queries make no records";
}

// Packs a real container holding the BMP and a broken PNG, opens it and hands the cache a
// ContainerFiles over it.
TEST_F(ImageCacheTest, EmbeddedFilesThroughTheContainer) {
  QByteArray bmp;
  {
    QImage img = sample();
    QFile f(dir.filePath("src.bmp"));
    ASSERT_TRUE(img.save(&f, "BMP"));
  }
  QFile src(dir.filePath("src.bmp"));
  ASSERT_TRUE(src.open(QIODevice::ReadOnly));
  bmp = src.readAll();
  shell::ContainerHeader header;
  header.isPackage = true;
  std::vector<shell::PackEntry> entries;
  entries.push_back({"embedded:\\\\\\Dibujo.bmp", shell::kKindPicture, bmp, {}, true, 10, 6, false});
  entries.push_back({"C:\\Autor\\broken.png", shell::kKindPicture, QByteArray("junk"), {}, false, 5, 5, false});
  QFile out(dir.filePath("pub.pkg"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(shell::buildContainer(header, entries));
  out.close();
  shell::Container container;
  ASSERT_EQ(container.open(dir.filePath("pub.pkg")), 0) << container.lastErrorText().toStdString();
  // The ContainerFiles gets the address of the local container, so the files are detached at the
  // end, before the container goes out of scope.
  cache.setFiles(std::make_shared<rivaze::shell::ContainerFiles>(&container));

  // In C++ this literal reads EMBEDDED: followed by three backslashes; prefix and name match the
  // entry only in another letter case.
  CacheFetch f = cache.fetch("EMBEDDED:\\\\\\dibujo.BMP", kKeyBottomLeft);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.image->Params().format, imaging::ImageFormat::BMP) << "format by content";
  EXPECT_EQ(area(*f.keyRegion), 12);
  cache.release(f.image);
  int w = 0, h = 0;
  // alpha starts true, so the false answer must come from the query.
  bool alpha = true;
  EXPECT_TRUE(cache.imageSize("embedded:\\\\\\Dibujo.bmp", w, h, alpha));
  EXPECT_EQ(w, 10);
  EXPECT_FALSE(alpha);
  // An embedded file that does not decode gives no record.
  EXPECT_FALSE(cache.fetch("C:\\Autor\\broken.png", kKeyNone));
  // The broken entry adds nothing: the one record left is the BMP.
  EXPECT_EQ(cache.count(), 1);
  cache.setFiles(nullptr);
}

TEST_F(ImageCacheTest, EmbeddedSizesComeFromTheDirectoryAndPicturesFromTheFilesBytes) {
  // MemoryFiles counts reads, which shows whether sizes come from the directory or from the bytes.
  auto files = std::make_shared<rivaze::shell::MemoryFiles>();
  // The directory's facts are believed for sizes (they differ from the bytes here on purpose);
  // an entry without facts is measured from its own header.
  files->addEntry("embedded:\\\\\\listed.png", alphaPng(8, 4), rivaze::shell::DirectoryPicture{7, 3, false});
  files->addEntry("embedded:\\\\\\unlisted.png", alphaPng(6, 2));
  cache.setFiles(files);
  struct Case { const char* name; int w, h; bool alpha; int readsAfter; };
  const Case cases[] = {
      {"EMBEDDED:\\\\\\LISTED.png", 7, 3, false, 0},  // no read at all
      {"embedded:\\\\\\unlisted.png", 6, 2, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    // alpha starts as the opposite of the expected answer, so a query that leaves it untouched
    // fails.
    bool alpha = !c.alpha;
    ASSERT_TRUE(cache.imageSize(c.name, w, h, alpha));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(alpha, c.alpha);
    // reads() is cumulative: the listed entry reads nothing, and the unlisted one reads once for
    // its header.
    EXPECT_EQ(files->reads(), c.readsAfter);
  }
  int w = 0, h = 0;
  bool alpha = false;
  EXPECT_FALSE(cache.imageSize("embedded:\\\\\\missing.png", w, h, alpha));
  // Drawing decodes the entry's bytes, once while it stays cached.
  CacheFetch f = cache.fetch("embedded:\\\\\\listed.png", kKeyNone);
  ASSERT_TRUE(f);
  // The picture is decoded from the bytes, 8 wide, not the 7 the directory claims.
  EXPECT_EQ(f.image->ImageWidth(), 8);
  cache.release(f.image);
  f = cache.fetch("embedded:\\\\\\LISTED.PNG", kKeyNone);
  ASSERT_TRUE(f);
  cache.release(f.image);
  // The second fetch, in upper case, hits the cached record, so there is one read beyond the size
  // queries.
  EXPECT_EQ(files->reads(), 2);
  cache.setFiles(nullptr);
  EXPECT_EQ(cache.count(), 0) << "new files start an empty cache";
}

// Opacity 255 blends by the picture's alpha, 256 ignores it, and 0 draws nothing; the left half is
// the transparent part.
TEST(ImageViewDraw, OpacityAlphaAndSmoothing) {
  TFVImageView v;
  ASSERT_TRUE(v.loadFromBytes(alphaPng(8, 4)));
  struct Case {
    int opacity;
    QRgb left, right;  // over a white canvas
  } cases[] = {
      {255, qRgb(255, 255, 255), qRgb(0, 255, 0)},  // alpha blends per pixel
      {256, qRgb(0, 255, 0), qRgb(0, 255, 0)},      // alpha ignored
      {0, qRgb(255, 255, 255), qRgb(255, 255, 255)},
  };
  for (const auto& c : cases) {
    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    v.draw(p, 0, 0, c.opacity);
    p.end();
    EXPECT_EQ(canvas.pixel(1, 1), c.left) << c.opacity;
    EXPECT_EQ(canvas.pixel(6, 1), c.right) << c.opacity;
  }
  // Constant opacity blends the whole picture.
  QImage canvas(8, 4, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  v.draw(p, 0, 0, 128);
  p.end();
  // At opacity 128, the green right half over white keeps red near 255 x (1 - 128/255), about 127,
  // while green stays 255 as both colours have full green.
  EXPECT_NEAR(qRed(canvas.pixel(6, 1)), 127, 2);
  EXPECT_EQ(qGreen(canvas.pixel(6, 1)), 255);

  // Scaling a two-colour picture: without smoothing only its colours appear.
  TFVImageView checker;
  QImage two(2, 1, QImage::Format_RGB32);
  two.setPixel(0, 0, qRgb(0, 0, 0));
  two.setPixel(1, 0, qRgb(255, 255, 255));
  {
    QTemporaryDir d;
    // The folder is removed at the brace, so loadFromFile must have read the picture in full by
    // then.
    two.save(d.filePath("c.bmp"));
    ASSERT_TRUE(checker.loadFromFile(d.filePath("c.bmp")));
  }
  for (bool smooth : {false, true}) {
    QImage out(16, 1, QImage::Format_RGB32);
    QPainter q(&out);
    checker.drawStretched(q, QRectF(0, 0, 16, 1), 255, smooth);
    q.end();
    bool grey = false;
    // Red between 10 and 245 marks an in-between grey that only smoothing mixes from the black and
    // white.
    for (int x = 0; x < 16; ++x) grey = grey || (qRed(out.pixel(x, 0)) > 10 && qRed(out.pixel(x, 0)) < 245);
    EXPECT_EQ(grey, smooth);
  }
}

TEST(ImageViewDraw, KeyedDrawingAndAttachedAlpha) {
  TFVImageView v;
  QTemporaryDir d;
  sample().save(d.filePath("s.bmp"));
  ASSERT_TRUE(v.loadFromFile(d.filePath("s.bmp")));
  // Keyed on the bottom-left magenta, the region holds only the 4 by 3 block.
  QRegion region = buildKeyRegion(v.Bitmap(), kKeyBottomLeft);
  QImage canvas(20, 10, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  // The 10 by 6 picture is drawn unscaled at (5, 2), so picture pixel (3, 2), inside the block,
  // lands at canvas (8, 4), and magenta (0, 5) leaves the white showing.
  drawKeyed(p, CacheFetch{&v, &region}, QRectF(5, 2, 10, 6));
  p.end();
  EXPECT_EQ(canvas.pixel(5 + 3, 2 + 2), qRgb(0, 0, 255)) << "block drawn";
  EXPECT_EQ(canvas.pixel(5 + 0, 2 + 5), qRgb(255, 255, 255)) << "key colour lets the background show";
  // attachAlpha stretches a grey bitmap onto the picture.
  imaging::TFVBitmap grey;
  grey.allocate(5, 3, imaging::PixelFormat::Gray8);
  grey.fill(10);
  // The 5 by 3 grey bitmap of value 10 is stretched to the picture's 10 by 6, so its far corner
  // (9, 5) holds 10.
  v.attachAlpha(grey);
  ASSERT_NE(v.AlphaChannel(), nullptr);
  EXPECT_EQ(v.AlphaChannel()->bitmap.width(), 10);
  EXPECT_EQ(v.AlphaChannel()->at(9, 5), 10);
  EXPECT_TRUE(v.AlphaChannel()->hasTransparency);
  imaging::TFVBitmap copy = v.stretchedCopy(20, 12);
  EXPECT_EQ(copy.width(), 20);
  // In the doubled copy, pixel (7, 4) maps back to about (3, 2), inside the blue block.
  EXPECT_EQ(copy.pixelRgb(7, 4), 0x0000FFu);
}

TEST(KeyColours, ValuesToRgb) {
  // Values are 0x00BBGGRR and come out as 0xRRGGBB: 255 is red, and 0x123456 becomes 0x563412.
  EXPECT_EQ(colorValueToRgb(255), 0xFF0000u);
  EXPECT_EQ(colorValueToRgb(0xFF0000), 0x0000FFu);
  EXPECT_EQ(colorValueToRgb(0x123456), 0x563412u);
  // Negative values name a system colour by the low byte (menu 4, info background 24).
  EXPECT_EQ(colorValueToRgb(int(0x80000004)), 0xF0F0F0u);
  EXPECT_EQ(colorValueToRgb(int(0xFF000018)), 0xFFFFE1u);
}

}  // namespace
