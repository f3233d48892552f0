// Bitmap storage, alpha channel, QImage hand-over and the format registry.
#include "bitmap_oracle.h"

#include "imaging/formats.h"
#include "imaging/pixel_rows.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// Every stride is the row's byte length rounded up to a multiple of 4. For example, 33 one-bit
// pixels need 5 bytes, stored as 8, and 5 Bgr24 pixels need 15, stored as 16. A refused size or
// format leaves the bitmap empty with stride 0, and a width of 32769 is refused even at one bit
// per pixel.
TEST(Bitmap, AllocationLimitsAndStride) {
  struct Case {
    int w, h;
    PixelFormat f;
    bool ok;
    std::size_t stride;
  } cases[] = {
      {1, 1, PixelFormat::Mono1, true, 4},    {33, 2, PixelFormat::Mono1, true, 8},
      {5, 1, PixelFormat::Bgr24, true, 16},   {3, 3, PixelFormat::Gray8, true, 4},
      {0, 5, PixelFormat::Bgr24, false, 0},   {5, -1, PixelFormat::Bgr24, false, 0},
      {32769, 1, PixelFormat::Mono1, false, 0}, {1, 1, PixelFormat::None, false, 0},
  };
  for (const auto& c : cases) {
    TFVBitmap b;
    EXPECT_EQ(b.allocate(c.w, c.h, c.f), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(b.isEmpty(), !c.ok);
    EXPECT_EQ(b.stride(), c.stride);
  }
}

// Each format stores one colour at (9,3) and reads it back as it would look on screen. Mono1 turns
// 0x010000 into white, and Gray8 stores 0x000080 and gives 0x808080, its one byte filling all
// three channels.
TEST(Bitmap, PixelsAndQImageViews) {
  struct Case {
    PixelFormat f;
    std::uint32_t set, expect;
    QImage::Format qf;
  } cases[] = {
      {PixelFormat::Bgr24, 0x123456, 0x123456, QImage::Format_BGR888},
      {PixelFormat::Mono1, 0x010000, 0xFFFFFF, QImage::Format_Mono},
      {PixelFormat::Gray8, 0x000080, 0x808080, QImage::Format_Indexed8},
  };
  for (const auto& c : cases) {
    TFVBitmap b;
    ASSERT_TRUE(b.allocate(11, 4, c.f));
    b.setPixelRgb(9, 3, c.set);
    EXPECT_EQ(b.pixelRgb(9, 3), c.expect);
    EXPECT_EQ(b.pixelRgb(8, 3), 0u);
    // A coordinate past the width (11 on an 11-wide bitmap) reads as 0 rather than touching
    // memory.
    EXPECT_EQ(b.pixelRgb(11, 0), 0u) << "outside";
    QImage q = b.toQImage();
    EXPECT_EQ(q.format(), c.qf);
    EXPECT_EQ(q.pixel(9, 3) & 0xFFFFFF, c.expect);
    EXPECT_EQ(q.pixel(0, 0) & 0xFFFFFF, 0u);
    // And back from a QImage.
    TFVBitmap r = TFVBitmap::fromQImage(q);
    EXPECT_EQ(r.pixelRgb(9, 3), c.expect);
    EXPECT_EQ(r.isMono(), c.f == PixelFormat::Mono1);
    EXPECT_EQ(b.toBgr24().pixelRgb(9, 3), c.expect);
  }
}

// hasTransparency follows the values written: set() below 255 raises it, and fill(255) clears it
// again.
TEST(Bitmap, AlphaFlagFollowsStoredValues) {
  AlphaChannel a;
  ASSERT_TRUE(a.create(3, 2));
  EXPECT_FALSE(a.hasTransparency);
  EXPECT_FALSE(a.anyBelow255());
  a.set(1, 1, 255);
  EXPECT_FALSE(a.hasTransparency);
  a.set(2, 1, 10);
  EXPECT_TRUE(a.hasTransparency);
  EXPECT_TRUE(a.anyBelow255());
  a.fill(255);
  EXPECT_FALSE(a.hasTransparency);
  a.fill(0);
  EXPECT_TRUE(a.hasTransparency);
  // Combined with colour into ARGB.
  TFVBitmap b;
  b.allocate(3, 2, PixelFormat::Bgr24);
  b.setPixelRgb(2, 1, 0xABCDEF);
  a.fill(255);
  a.set(2, 1, 77);
  // combineAlpha takes colour from the bitmap and the fourth channel from the alpha plane, so
  // (2,1) becomes 0xAB,0xCD,0xEF with alpha 77, and the rest stay opaque.
  QImage q = combineAlpha(b, a);
  EXPECT_EQ(q.pixel(2, 1), qRgba(0xAB, 0xCD, 0xEF, 77));
  EXPECT_EQ(qAlpha(q.pixel(0, 0)), 255);
}

// Matching ignores case and looks only at the last path component, with either slash. ".emf" maps
// to WMF here, while detection by content reports EMF.
TEST(Formats, ByExtension) {
  struct Case {
    const char* name;
    ImageFormat f;
  } cases[] = {
      {"a.jpg", ImageFormat::JPG}, {"B.JPEG", ImageFormat::JPG}, {"c.Jpe", ImageFormat::JPG},
      {"x.png", ImageFormat::PNG}, {"x.gif", ImageFormat::GIF}, {"x.tif", ImageFormat::TIF},
      {"x.TIFF", ImageFormat::TIF}, {"x.bmp", ImageFormat::BMP}, {"x.pcx", ImageFormat::PCX},
      {"x.ico", ImageFormat::ICO}, {"x.wmf", ImageFormat::WMF}, {"x.emf", ImageFormat::WMF},
      {"x.cur", ImageFormat::Unknown}, {"x.tga", ImageFormat::Unknown}, {"x", ImageFormat::Unknown},
      {"dir.png/x.txt", ImageFormat::Unknown}, {"C:\\pics\\foto.JPG", ImageFormat::JPG},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFromExtension(QString::fromUtf8(c.name)), c.f) << c.name;
}

// Content detection uses magic bytes and header fields. The cases show that a PCX version byte of
// 6 and an icon-directory type of 2 are not accepted.
TEST(Formats, ByContent) {
  auto b = [](std::initializer_list<int> v) {
    std::vector<std::uint8_t> d;
    for (int x : v) d.push_back(std::uint8_t(x));
    return d;
  };
  // An EMF is recognised by record type 1 in its first byte and " EMF" at offset 40, so the buffer
  // needs 44 bytes.
  std::vector<std::uint8_t> emf(44, 0);
  emf[0] = 1;
  emf[40] = ' '; emf[41] = 'E'; emf[42] = 'M'; emf[43] = 'F';
  // "JFIF" at offset 6 is enough for JPEG, even without the 0xFF 0xD8 start.
  std::vector<std::uint8_t> jfifAt6 = b({0, 0, 0, 0, 0, 0, 'J', 'F', 'I', 'F'});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> d;
    ImageFormat f;
  } cases[] = {
      {"jpeg", b({0xFF, 0xD8, 0xFF, 0xE0}), ImageFormat::JPG},
      {"JFIF at 6", jfifAt6, ImageFormat::JPG},
      {"gif", b({'G', 'I', 'F', '8', '9', 'a'}), ImageFormat::GIF},
      {"bmp", b({'B', 'M', 0, 0}), ImageFormat::BMP},
      {"tiff II", b({'I', 'I', 42, 0}), ImageFormat::TIF},
      {"tiff MM", b({'M', 'M', 0, 42}), ImageFormat::TIF},
      {"png", b({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), ImageFormat::PNG},
      {"pcx", b({10, 5, 1, 8}), ImageFormat::PCX},
      {"pcx version 6", b({10, 6, 1, 8}), ImageFormat::Unknown},
      {"icon", b({0, 0, 1, 0, 1, 0}), ImageFormat::ICO},
      {"cursor", b({0, 0, 2, 0, 1, 0}), ImageFormat::Unknown},
      {"emf", emf, ImageFormat::EMF},
      {"placeable wmf", b({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}), ImageFormat::WMF},
      {"text", b({'h', 'o', 'l', 'a'}), ImageFormat::Unknown},
      {"empty", {}, ImageFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFromContent(Bytes(c.d.data(), c.d.size())), c.f) << c.what;
}

TEST(Formats, NamesAndUnknownRead) {
  const char* names[] = {"$$$", "TIF", "GIF", "JPG", "PCX", "BMP", "ICO", "CUR", "PNG", "WMF", "EMF", "TGA"};
  // Names follow the enum's numeric order 0 to 11, and any value beyond the table gets the same
  // "$$$" as Unknown.
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(formatName(ImageFormat(i)), names[i]);
  EXPECT_STREQ(formatName(ImageFormat(40)), "$$$");
  std::vector<std::uint8_t> d = {'B', 'M'};
  // Formats without a reader refuse the read even when the bytes begin like a BMP.
  for (ImageFormat f : {ImageFormat::Unknown, ImageFormat::CUR, ImageFormat::TGA})
    EXPECT_TRUE(readPicture(Bytes(d.data(), d.size()), f).rejected);
  // Every listed decoder is registered.
  for (const FormatEntry& e : formatTable())
    if (e.format != ImageFormat::CUR && e.format != ImageFormat::TGA) EXPECT_NE(e.create, nullptr) << formatName(e.format);
}

}  // namespace

// The row conversion gives the same bytes on every width, for 3- and 4-byte source pixels, and
// writes nothing past the row.
TEST(PixelRows, RgbToBgrEveryWidthAndStep) {
  // Widths 0 to 41 with 3- and 4-byte source pixels cover the empty row and many remainders of
  // whatever grouping the conversion uses.
  for (std::size_t step : {std::size_t(3), std::size_t(4)})
    for (int w = 0; w <= 41; ++w) {
      // The destination has 8 extra bytes set to 0xEE as guards.
      std::vector<std::uint8_t> src(std::size_t(w) * step), dst(std::size_t(w) * 3 + 8, 0xEE);
      // The pattern i*7+1 makes neighbouring bytes differ, so a swapped or shifted channel shows.
      for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i * 7 + 1);
      rivaze::imaging::rgbToBgr(src.data(), step, dst.data(), w);
      // Destination channel c must equal source channel 2-c, so RGB becomes BGR, and with a 4-byte
      // step the fourth byte is skipped.
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(dst[std::size_t(x) * 3 + std::size_t(c)], src[std::size_t(x) * step + 2 - std::size_t(c)])
              << "width " << w << " step " << step << " pixel " << x;
      // The guard bytes past w*3 must still hold 0xEE.
      for (std::size_t i = std::size_t(w) * 3; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE) << "width " << w;
    }
}
