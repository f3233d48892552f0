// PNG reader: fixtures against Pillow/ImageMagick pixels, the alpha rule, 1-bit pictures,
// text chunks, resolution and bad data.
#include "bitmap_oracle.h"

#include "imaging/png.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// One fixture's expectations: whether an alpha channel survives, the PNG colour type, the samples
// per pixel and bits per sample reported, and the bitmap format the pixels land in.
struct PngCase {
  const char* base;
  bool keepsAlpha;
  int colorType, samples, bits;
  PixelFormat format;
};

class PngFixture : public ::testing::TestWithParam<PngCase> {};

// Colours are compared with the oracle's .ppm of the same base name; when keepsAlpha is set, the
// alpha is compared with the matching .pgm as well.
TEST_P(PngFixture, MatchesOraclePixelsAndAlphaRule) {
  const PngCase& c = GetParam();
  std::string base = dataPath("png", c.base);
  Picture pic = decodeFile(base + ".png");
  ASSERT_FALSE(pic.rejected) << c.base;
  EXPECT_EQ(pic.params.format, ImageFormat::PNG);
  EXPECT_EQ(pic.bitmap.format(), c.format);
  EXPECT_EQ(pic.params.pngColorType, c.colorType);
  EXPECT_EQ(pic.params.samplesPerPixel, c.samples);
  EXPECT_EQ(pic.params.bitsPerSample, c.bits);
  std::string first;
  // colourMismatches counts the differing pixels and puts a description of the first one into
  // first, which is printed on failure.
  EXPECT_EQ(colourMismatches(pic.bitmap, readPnm(base + ".ppm"), &first), 0) << first;
  // ASSERT stops the case when presence differs, because the dereference below would otherwise
  // read an empty optional.
  ASSERT_EQ(pic.alpha.has_value(), c.keepsAlpha);
  if (c.keepsAlpha) {
    EXPECT_TRUE(pic.alpha->hasTransparency);
    EXPECT_EQ(alphaMismatches(*pic.alpha, readPnm(base + ".pgm")), 0);
  }
}

// The last argument names each instance after its fixture base, so failures show the file instead
// of an index.
INSTANTIATE_TEST_SUITE_P(
    Files, PngFixture,
    ::testing::Values(PngCase{"rgb", false, 2, 3, 8, PixelFormat::Bgr24},
                      PngCase{"rgba", true, 6, 4, 8, PixelFormat::Bgr24},
                      PngCase{"rgba_opaque", false, 6, 4, 8, PixelFormat::Bgr24},  // 255 everywhere: no alpha
                      PngCase{"rgba_one_254", true, 6, 4, 8, PixelFormat::Bgr24},  // one pixel at 254 keeps it
                      PngCase{"grey8", false, 0, 1, 8, PixelFormat::Bgr24},
                      PngCase{"grey_alpha", true, 4, 2, 8, PixelFormat::Bgr24},
                      PngCase{"pal8", false, 3, 1, 8, PixelFormat::Bgr24},
                      PngCase{"pal4", false, 3, 1, 8, PixelFormat::Bgr24},
                      PngCase{"pal_trns", false, 3, 1, 8, PixelFormat::Bgr24},  // tRNS gives no alpha
                      PngCase{"mono", false, 0, 1, 1, PixelFormat::Mono1},
                      PngCase{"text", false, 2, 3, 8, PixelFormat::Bgr24},
                      PngCase{"rgba16", true, 6, 4, 8, PixelFormat::Bgr24},  // 16 bits become 8
                      PngCase{"grey16", false, 0, 1, 8, PixelFormat::Bgr24},
                      PngCase{"rgb_interlaced", false, 2, 3, 8, PixelFormat::Bgr24}),
    [](const auto& info) { return std::string(info.param.base); });

TEST(PngFacts, TextResolutionInterlace) {
  // With the header-only flag, text, resolution, interlacing and palette are read while the bitmap
  // stays empty.
  Picture t = decodeFile(dataPath("png", "text.png"), true);
  ASSERT_FALSE(t.rejected);
  EXPECT_TRUE(t.bitmap.isEmpty());
  EXPECT_EQ(t.params.dpiX, 200);
  std::vector<std::pair<std::string, std::string>> want = {{"Title", "Carta de colores"}, {"Author", "RIVaze"}};
  EXPECT_EQ(t.params.pngText, want);
  Picture plain = decodeFile(dataPath("png", "rgb.png"), true);
  EXPECT_EQ(plain.params.dpiX, 300) << "no physical size: 300";
  EXPECT_FALSE(plain.params.interlaced);
  EXPECT_TRUE(decodeFile(dataPath("png", "rgb_interlaced.png"), true).params.interlaced);
  Picture pal = decodeFile(dataPath("png", "pal8.png"), true);
  // pal8 holds 100 palette entries, and the size shows that only the entries present in the file
  // are kept, not a full 256.
  EXPECT_EQ(pal.params.palette.size(), 100u);
}

// Builds a PNG with one IDAT from raw filtered rows (filter byte 0 each).
std::vector<std::uint8_t> rawPng(int w, int h, int depth, int type, const std::vector<std::uint8_t>& rows,
                                 const std::vector<std::uint8_t>& plte = {}) {
  // The eight-byte PNG signature starts the output.
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Writes one chunk: a big-endian body length, then the four-letter type and the body, then the
  // CRC-32 over type plus body, as PNG requires.
  auto chunk = [&](const char* tag, const std::vector<std::uint8_t>& body) {
    std::uint32_t n = std::uint32_t(body.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(n >> s));
    std::vector<std::uint8_t> tb(tag, tag + 4);
    tb.insert(tb.end(), body.begin(), body.end());
    out.insert(out.end(), tb.begin(), tb.end());
    // zlib's crc32 with a start value of 0 gives the standard CRC over the type and body bytes.
    std::uint32_t crc = std::uint32_t(crc32(0, tb.data(), uInt(tb.size())));
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(crc >> s));
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {std::uint32_t(w), std::uint32_t(h)})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(std::uint8_t(v >> s));
  // Bit depth and colour type, then compression method 0, filter method 0 and interlace 0 (none),
  // completing the 13-byte IHDR body.
  ihdr.insert(ihdr.end(), {std::uint8_t(depth), std::uint8_t(type), 0, 0, 0});
  chunk("IHDR", ihdr);
  // A palette chunk is added only when entries are given, and it comes before IDAT as PNG demands.
  if (!plte.empty()) chunk("PLTE", plte);
  // compressBound gives the largest possible zlib output for this input; after compress, len holds
  // the length actually written and the vector is shrunk to it.
  uLongf len = compressBound(uLong(rows.size()));
  std::vector<std::uint8_t> z(len);
  compress(z.data(), &len, rows.data(), uLong(rows.size()));
  z.resize(len);
  chunk("IDAT", z);
  // IEND has an empty body, so it is only length 0, the tag and the CRC.
  chunk("IEND", {});
  return out;
}

TEST(PngMono, OneBitPaletteKeepsBitsOrColours) {
  // One row: filter byte 0, then 0xA0 = 10100000, whose top three bits are the palette indices 1,
  // 0, 1.
  std::vector<std::uint8_t> rows = {0, 0xA0};  // 3 pixels: 1 0 1
  struct Case {
    std::vector<std::uint8_t> plte;
    PixelFormat format;
    std::uint32_t first, second;
  } cases[] = {
      {{0, 0, 0, 255, 255, 255}, PixelFormat::Mono1, 0xFFFFFF, 0x000000},
      {{255, 0, 0, 0, 0, 255}, PixelFormat::Bgr24, 0x0000FF, 0xFF0000},
  };
  // A black-then-white palette keeps the one-bit bitmap, so pixel 0 (index 1) is white; two other
  // colours give Bgr24, where index 1 is blue 0x0000FF and index 0 is red 0xFF0000, which shows
  // that pixelRgb puts red in the high byte.
  for (const auto& c : cases) {
    // Width 3, height 1, depth 1 and colour type 3 (palette).
    auto f = rawPng(3, 1, 1, 3, rows, c.plte);
    Picture p = readPicture(Bytes(f.data(), f.size()), ImageFormat::PNG);
    ASSERT_FALSE(p.rejected);
    EXPECT_EQ(p.bitmap.format(), c.format);
    EXPECT_EQ(p.bitmap.pixelRgb(0, 0), c.first);
    EXPECT_EQ(p.bitmap.pixelRgb(1, 0), c.second);
  }
}

TEST(PngBad, RejectedWithRowsKept) {
  std::vector<std::uint8_t> good = fileBytes(dataPath("png", "rgb.png"));
  std::vector<std::uint8_t> badCrc = good;
  // Offset 29 is the first byte of the IHDR CRC: 8 bytes of signature, 4 of length, 4 of type and
  // 13 of body.
  badCrc[29] ^= 0xFF;  // IHDR checksum
  struct Case {
    const char* what;
    std::vector<std::uint8_t> d;
  } cases[] = {
      {"empty", {}},
      {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"bad IHDR checksum", badCrc},
      {"too wide", rawPng(40000, 1, 8, 0, {0, 0})},
      {"huge for its data", rawPng(30000, 30000, 8, 2, {0, 0, 0, 0})},
      {"bad depth", rawPng(2, 2, 3, 2, {0, 0})},
  };
  // "too wide" is 40000 pixels across; "huge for its data" claims 30000 by 30000 RGB pixels from 4
  // bytes of rows; 3 is not a valid PNG bit depth.
  for (const auto& c : cases) {
    Picture p = readPicture(Bytes(c.d.data(), c.d.size()), ImageFormat::PNG);
    EXPECT_TRUE(p.rejected) << c.what;
  }
  // Image data cut short: rejected, the bitmap keeps its size and the rows decoded before.
  // Noise keeps the data large, so libpng has read and inflated the first rows before the cut.
  std::vector<std::uint8_t> rows;
  // A linear congruential generator with a fixed seed, so the noise and the test are identical on
  // every run.
  std::uint32_t seed = 1;
  for (int y = 0; y < 128; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 128; ++x) {
      seed = seed * 1103515245u + 12345u;
      std::uint8_t noise = std::uint8_t(seed >> 16);
      // Each pixel has red = y and green = x; its blue is noise, except in row 0 where it is 7.
      // Noise keeps zlib from shrinking the data much, so halving the file cuts it near the middle
      // rows.
      rows.insert(rows.end(), {std::uint8_t(y), std::uint8_t(x), y ? noise : std::uint8_t(7)});
    }
  }
  auto f = rawPng(128, 128, 8, 2, rows);
  // Halving drops roughly the second half of the compressed rows together with the IEND chunk.
  f.resize(f.size() / 2);
  Picture p = readPicture(Bytes(f.data(), f.size()), ImageFormat::PNG);
  EXPECT_TRUE(p.rejected);
  ASSERT_EQ(p.bitmap.width(), 128);
  // Pixel (5, 0) has red 0, green 5 and blue 7, which is 0x000507.
  EXPECT_EQ(p.bitmap.pixelRgb(5, 0), 0x000507u);
  EXPECT_EQ(p.bitmap.pixelRgb(5, 127), 0u) << "rows never decoded stay black";
}

}  // namespace
