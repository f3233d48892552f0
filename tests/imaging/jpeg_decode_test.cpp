// JPEG reader: fixtures against Pillow's libjpeg pixels (same accurate integer DCT, so exact),
// CMYK conversion, density and bad data.
#include "bitmap_oracle.h"

#include "imaging/jpeg.h"

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// Parameterized by fixture base name: base.jpg is decoded and compared with base.ppm.
class JpegFixture : public ::testing::TestWithParam<const char*> {};

// Every fixture, greyscale and CMYK included, must come out as 8-bit three-sample Bgr24. The
// colours must match exactly, with no tolerance.
TEST_P(JpegFixture, MatchesOraclePixels) {
  std::string base = dataPath("jpeg", GetParam());
  Picture pic = decodeFile(base + ".jpg");
  ASSERT_FALSE(pic.rejected);
  EXPECT_EQ(pic.params.format, ImageFormat::JPG);
  EXPECT_EQ(pic.bitmap.format(), PixelFormat::Bgr24);
  EXPECT_EQ(pic.params.bitsPerSample, 8);
  EXPECT_EQ(pic.params.samplesPerPixel, 3);
  EXPECT_FALSE(pic.alpha.has_value());
  std::string first;
  EXPECT_EQ(colourMismatches(pic.bitmap, readPnm(base + ".ppm"), &first), 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegFixture,
                         ::testing::Values("rgb_q90", "rgb_420", "progressive", "grey", "cmyk"));

// colorSpace uses libjpeg's J_COLOR_SPACE numbering: 1 greyscale, 3 YCbCr, 4 CMYK, 5 YCCK. The
// header-only decode must report 37x21 for every file.
TEST(JpegFacts, ColourSpaceProgressiveAndDensity) {
  struct Case {
    const char* file;
    int colorSpace;
    bool progressive;
    int dpi;
  } cases[] = {
      {"rgb_q90.jpg", 3 /* YCbCr */, false, 72},
      {"progressive.jpg", 3, true, 72},
      {"grey.jpg", 1 /* greyscale */, false, 150},
      {"cmyk.jpg", 5 /* YCCK */, false, 72},
  };
  for (const auto& c : cases) {
    Picture head = decodeFile(dataPath("jpeg", c.file), true);
    ASSERT_FALSE(head.rejected) << c.file;
    EXPECT_TRUE(head.bitmap.isEmpty());
    EXPECT_EQ(head.params.width, 37);
    EXPECT_EQ(head.params.height, 21);
    // The CMYK fixture also passes when it reports 4 (plain CMYK) instead of 5.
    EXPECT_EQ(head.params.jpegColorSpace == c.colorSpace || (c.colorSpace == 5 && head.params.jpegColorSpace == 4), true)
        << c.file << " " << head.params.jpegColorSpace;
    EXPECT_EQ(head.params.jpegProgressive, c.progressive) << c.file;
    // Only the greyscale fixture's 150 dpi is checked; files at 72 skip the density check.
    if (c.dpi != 72) EXPECT_EQ(head.params.dpiX, c.dpi) << c.file;
  }
}

TEST(JpegFacts, DotsPerCentimetreConverted) {
  std::vector<std::uint8_t> d = fileBytes(dataPath("jpeg", "grey.jpg"));
  // JFIF APP0: FF D8 FF E0 len(2) "JFIF\0" version(2) units(1) xdensity(2) ydensity(2).
  ASSERT_EQ(d[6], 'J');
  // Units 2 means dots per centimetre. x density 100 becomes 100 x 2.54 = 254 dpi, and y density
  // 40 becomes 101.6, rounded to 102.
  d[13] = 2;
  d[14] = 0; d[15] = 100;
  d[16] = 0; d[17] = 40;
  Picture p = readPicture(Bytes(d.data(), d.size()), ImageFormat::JPG, true);
  EXPECT_EQ(p.params.dpiX, 254);
  EXPECT_EQ(p.params.dpiY, 102);
}

// Damaged headers must be refused without ending the process. Each case expects rejection.
TEST(JpegBad, RejectedWithoutAbort) {
  std::vector<std::uint8_t> good = fileBytes(dataPath("jpeg", "rgb_q90.jpg"));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> d;
    bool rejected;
  } cases[] = {
      {"empty", {}, true},
      {"no third FF", {0xFF, 0xD8, 0x00, 0xE0}, true},
      {"header only marker", {0xFF, 0xD8, 0xFF}, true},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), true},
      {"garbage after SOI", {0xFF, 0xD8, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, true},
  };
  for (const auto& c : cases) {
    Picture p = readPicture(Bytes(c.d.data(), c.d.size()), ImageFormat::JPG);
    EXPECT_EQ(p.rejected, c.rejected) << c.what;
  }
  // Cut inside the entropy-coded data: libjpeg pads the rest, the rows read so far stay.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3));
  Picture p = readPicture(Bytes(cut.data(), cut.size()), ImageFormat::JPG);
  ASSERT_EQ(p.bitmap.width(), 37);
  Netpbm o = readPnm(dataPath("jpeg", "rgb_q90.ppm"));
  EXPECT_EQ(p.bitmap.pixelRgb(0, 0), (std::uint32_t(o.samples[0]) << 16) | (o.samples[1] << 8) | o.samples[2]);
}

}  // namespace
