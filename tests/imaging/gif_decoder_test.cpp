// GIF reader against ImageMagick's decoding, frame selection, transparency, and damaged files.
#include "imaging/gif_decoder.h"

#include "gif_tiff_pcx_oracle.h"

#include <gtest/gtest.h>

namespace rivaze::imaging {
namespace {

using testing::Expected;
using testing::fixturePath;
using testing::readFile;
using testing::readNetpbm;
using testing::samePixels;

std::vector<std::uint8_t> gif(const char* name) { return readFile(fixturePath("gif", std::string(name) + ".gif")); }

TEST(GifDecoder, MatchesImageMagick) {
  struct Case {
    const char* file;
    bool mono;
    int bits;
  } cases[] = {
      {"photo256", false, 8},  {"photo_interlaced", false, 8}, {"drawing16", false, 3},
      {"noise", false, 8},     {"blackwhite", true, 1},        {"twocolour", false, 1},
      {"animated", false, 2},  {"transparent_local", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture pic = readPicture(gif(c.file), ImageFormat::GIF);
    EXPECT_FALSE(pic.rejected);
    EXPECT_FALSE(pic.alpha.has_value());
    EXPECT_EQ(pic.bitmap.format(), c.mono ? PixelFormat::Mono1 : PixelFormat::Bgr24);
    EXPECT_EQ(pic.params.bitsPerSample, c.bits);
    EXPECT_EQ(pic.params.palette.size(), std::size_t(1) << c.bits);
    std::string expected = fixturePath("gif", std::string(c.file) + (c.mono ? ".pbm" : ".ppm"));
    EXPECT_TRUE(samePixels(pic.bitmap, readNetpbm(expected)));
  }
}

TEST(GifDecoder, AnimationShowsTheFirstFrameAtItsOwnSize) {
  Picture pic = readPicture(gif("animated"), ImageFormat::GIF);
  EXPECT_EQ(pic.bitmap.width(), 17);
  EXPECT_EQ(pic.bitmap.height(), 11);
  EXPECT_EQ(pic.params.gifScreenWidth, 45);
  EXPECT_EQ(pic.params.gifScreenHeight, 29);
  EXPECT_EQ(pic.params.gifImageLeft, 5);
  EXPECT_EQ(pic.params.gifImageTop, 3);
  EXPECT_EQ(pic.params.gifDelay, 7);
  EXPECT_TRUE(pic.params.gifHasTransparency);
  EXPECT_EQ(pic.params.gifTransparentColor, (Rgb{0, 0, 255}));
  EXPECT_EQ(pic.params.gifVersion, "GIF89a");

  // The selector reads the second frame, with its local colour table and without the first
  // frame's graphic control.
  TIOParamsVals sel;
  sel.gifImageIndex = 1;
  Picture second = readPicture(gif("animated"), ImageFormat::GIF, false, &sel);
  EXPECT_FALSE(second.rejected);
  EXPECT_FALSE(second.params.gifHasTransparency);
  EXPECT_TRUE(samePixels(second.bitmap, readNetpbm(fixturePath("gif", "animated_frame1.ppm"))));
  sel.gifImageIndex = 2;
  EXPECT_TRUE(readPicture(gif("animated"), ImageFormat::GIF, false, &sel).rejected);
}

TEST(GifDecoder, TransparentColourIsShownNotKeyed) {
  Picture pic = readPicture(gif("transparent_local"), ImageFormat::GIF);
  EXPECT_FALSE(pic.alpha.has_value());
  EXPECT_TRUE(pic.params.gifHasTransparency);
  EXPECT_EQ(pic.params.gifTransparentColor, (Rgb{255, 0, 0}));
  EXPECT_EQ(pic.bitmap.pixelRgb(4, 0), 0xFF0000u);  // index 1, the transparent one: red
}

TEST(GifDecoder, HeaderOnlyReadsNoPixels) {
  Picture pic = readPicture(gif("photo_interlaced"), ImageFormat::GIF, true);
  EXPECT_FALSE(pic.rejected);
  EXPECT_TRUE(pic.bitmap.isEmpty());
  EXPECT_EQ(pic.params.width, 45);
  EXPECT_EQ(pic.params.height, 29);
  EXPECT_TRUE(pic.params.gifInterlaced);
}

TEST(GifDecoder, TruncatedDataKeepsTheDecodedRows) {
  std::vector<std::uint8_t> full = gif("noise");
  Expected e = readNetpbm(fixturePath("gif", "noise.ppm"));
  // Cut inside the pixel data: what was decoded matches, the picture is still shown.
  for (std::size_t keep : {full.size() / 2, full.size() - 40}) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
    Picture pic = readPicture(cut, ImageFormat::GIF);
    EXPECT_FALSE(pic.rejected) << keep;
    // Rows those bytes surely cover: 12-bit codes of at least one pixel after the 781-byte head.
    int rows = int((keep - 781) * 8 / 12 / 80) - 1;
    EXPECT_TRUE(samePixels(pic.bitmap, e, 0, rows)) << keep;
  }
  // Cut before any pixel: rejected, nothing shown.
  for (std::size_t keep : {std::size_t(5), std::size_t(13), std::size_t(400), std::size_t(0)}) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
    Picture pic = readPicture(cut, ImageFormat::GIF);
    EXPECT_TRUE(pic.rejected) << keep;
    EXPECT_TRUE(pic.bitmap.isEmpty()) << keep;
  }
}

// A GIF of one w x h image whose LZW data is the given bytes (minimum code size 2, 4 colours).
std::vector<std::uint8_t> handmade(int w, int h, std::vector<std::uint8_t> lzw) {
  std::vector<std::uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0,
                                 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                 0x2C, 0, 0, 0, 0, std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h),
                                 std::uint8_t(h >> 8), 0, 2, std::uint8_t(lzw.size())};
  d.insert(d.end(), lzw.begin(), lzw.end());
  d.push_back(0);
  d.push_back(';');
  return d;
}

TEST(GifDecoder, BadCodesAndSizesStopSafely) {
  // 3-bit codes, least significant bit first: clear(4) 1 2 ... packed by hand.
  struct Case {
    const char* what;
    int w, h;
    std::vector<std::uint8_t> lzw;
    bool rejected;
  } cases[] = {
      // clear, 1, then code 7 (not yet defined: next free is 6)
      {"undefined code", 4, 1, {0xCC, 0x01}, false},
      // clear, then code 6 first: a string before any literal
      {"string code first", 4, 1, {0x34}, true},
      // clear, end: nothing
      {"no pixels", 4, 1, {0x2C}, true},
      // a huge picture that four bytes of data cannot describe
      {"size beyond the data", 30000, 30000, {0xCC, 0x01}, true},
      {"zero width", 0, 4, {0xCC, 0x01}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture pic = readPicture(handmade(c.w, c.h, c.lzw), ImageFormat::GIF);
    EXPECT_EQ(pic.rejected, c.rejected);
    if (!c.rejected) EXPECT_EQ(pic.bitmap.pixelRgb(0, 0), 0xFF0000u);  // the literal 1 before the bad code
  }
}

}  // namespace
}  // namespace rivaze::imaging
