// BMP reader: fixtures against Pillow/ImageMagick pixels, and hand-made files for run-length
// escapes, clipping, palettes, headers and bad data.
#include "bitmap_oracle.h"

#include "imaging/bmp.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

struct BmpCase {
  const char* file;
  PixelFormat format;
  int headerSize, bits;
  std::uint32_t significant = 0xFFFFFF;  // 16-bit channels keep their low bits zero
};

class BmpFixture : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFixture, MatchesOraclePixels) {
  const BmpCase& c = GetParam();
  Picture pic = decodeFile(dataPath("bmp", c.file));
  ASSERT_FALSE(pic.rejected) << c.file;
  EXPECT_EQ(pic.params.format, ImageFormat::BMP);
  EXPECT_EQ(pic.bitmap.format(), c.format) << c.file;
  EXPECT_EQ(pic.params.bmpHeaderSize, c.headerSize);
  EXPECT_FALSE(pic.alpha.has_value()) << "BMP never carries alpha";
  Netpbm o = readPnm(dataPath("bmp", std::string(c.file).replace(std::string(c.file).size() - 3, 3, "ppm")));
  for (std::size_t i = 0; i < o.samples.size(); ++i)
    o.samples[i] &= std::uint8_t(c.significant >> (16 - 8 * (i % 3)));
  std::string first;
  EXPECT_EQ(colourMismatches(pic.bitmap, o, &first), 0) << c.file << " " << first;
  // The header-only path gives the same facts without pixels.
  Picture head = decodeFile(dataPath("bmp", c.file), true);
  EXPECT_FALSE(head.rejected);
  EXPECT_TRUE(head.bitmap.isEmpty());
  EXPECT_EQ(head.params.width, pic.params.width);
  EXPECT_EQ(head.params.height, pic.params.height);
  EXPECT_EQ(head.params.bitsPerSample, c.bits <= 8 ? c.bits : 8);
  EXPECT_EQ(head.params.samplesPerPixel, c.bits <= 8 ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpFixture,
    ::testing::Values(BmpCase{"rgb24.bmp", PixelFormat::Bgr24, 40, 24},
                      BmpCase{"pal8.bmp", PixelFormat::Bgr24, 40, 8},
                      BmpCase{"pal4.bmp", PixelFormat::Bgr24, 40, 4},
                      BmpCase{"mono.bmp", PixelFormat::Mono1, 40, 1},
                      BmpCase{"rle8.bmp", PixelFormat::Bgr24, 40, 8},
                      BmpCase{"core12.bmp", PixelFormat::Bgr24, 12, 8},
                      BmpCase{"v5_24.bmp", PixelFormat::Bgr24, 124, 24},
                      BmpCase{"rgb565.bmp", PixelFormat::Bgr24, 124, 16, 0xF8FCF8},
                      BmpCase{"rgb555.bmp", PixelFormat::Bgr24, 124, 16, 0xF8F8F8},
                      BmpCase{"argb32.bmp", PixelFormat::Bgr24, 40, 32},
                      BmpCase{"argb32_v5.bmp", PixelFormat::Bgr24, 124, 32}),
    [](const auto& info) {
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

// A hand-made BMP: 40-byte header, palette of 4-byte entries, then the pixel bytes.
std::vector<std::uint8_t> makeBmp(int w, int h, int bits, int comp, const std::vector<std::uint32_t>& pal,
                                  const std::vector<std::uint8_t>& pixels, std::uint32_t fileSize = 0) {
  std::vector<std::uint8_t> v = {'B', 'M'};
  std::uint32_t off = 14 + 40 + 4 * std::uint32_t(pal.size());
  put32(v, fileSize ? fileSize : off + std::uint32_t(pixels.size()));
  put32(v, 0);
  put32(v, off);
  put32(v, 40);
  put32(v, std::uint32_t(w));
  put32(v, std::uint32_t(h));
  put16(v, 1);
  put16(v, unsigned(bits));
  put32(v, std::uint32_t(comp));
  put32(v, std::uint32_t(pixels.size()));
  put32(v, 3780);  // 96 dpi
  put32(v, 3780);
  put32(v, std::uint32_t(pal.size()));
  put32(v, 0);
  for (std::uint32_t c : pal) put32(v, c);  // 0x00RRGGBB is stored blue, green, red, 0
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

Picture decodeBytes(const std::vector<std::uint8_t>& v, bool headerOnly = false) {
  return readPicture(Bytes(v.data(), v.size()), ImageFormat::BMP, headerOnly);
}

const std::vector<std::uint32_t> kPal4 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TEST(BmpRle, Rle8EscapesRunsLiteralsAndDelta) {
  // 6 x 3, bottom row first: run of 3 x index 1, literal 2 3 2 (padded), end of line (now on
  // the middle row); delta right 2 up 1 (to the top row), run 2 x index 3; end of bitmap.
  std::vector<std::uint8_t> px = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  Picture p = decodeBytes(makeBmp(6, 3, 8, 1, kPal4, px));
  ASSERT_FALSE(p.rejected);
  const std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  std::uint32_t bottom[6] = {R, R, R, G, B, G};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(p.bitmap.pixelRgb(x, 2), bottom[x]) << x;
  for (int x = 0; x < 6; ++x) EXPECT_EQ(p.bitmap.pixelRgb(x, 1), 0u) << "middle row skipped";
  EXPECT_EQ(p.bitmap.pixelRgb(1, 0), 0u);
  EXPECT_EQ(p.bitmap.pixelRgb(2, 0), B);
  EXPECT_EQ(p.bitmap.pixelRgb(3, 0), B);
  EXPECT_EQ(p.bitmap.pixelRgb(4, 0), 0u);
}

TEST(BmpRle, Rle4AlternatesNibbles) {
  // 5 x 1: run of 5 alternating 1 and 2; then a literal of 3 nibbles overwriting from x 0 on row 2 is
  // past the picture (clipped).
  std::vector<std::uint8_t> px = {5, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 1};
  Picture p = decodeBytes(makeBmp(5, 1, 4, 2, kPal4, px));
  EXPECT_FALSE(p.rejected);
  std::uint32_t want[5] = {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00, 0xFF0000};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(p.bitmap.pixelRgb(x, 0), want[x]) << x;
}

struct RleClip {
  const char* what;
  std::vector<std::uint8_t> data;
};

// Runs, literals and deltas that reach past the row or the picture stay inside the bitmap,
// and truncated data stops the decode. (Run under AddressSanitizer in the fuzz build too.)
TEST(BmpRle, ClipsAndStopsOnBadData) {
  const RleClip cases[] = {
      {"run past row end", {255, 1, 0, 1}},
      {"literal past row end", {0, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 1}},
      {"delta past the picture", {0, 2, 200, 200, 4, 1, 0, 1}},
      {"many end-of-lines", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1}},
      {"truncated literal", {0, 40, 1}},
      {"truncated delta", {0, 2, 5}},
      {"no data", {}},
  };
  for (const auto& c : cases) {
    Picture p = decodeBytes(makeBmp(4, 2, 8, 1, kPal4, c.data));
    EXPECT_EQ(p.bitmap.width(), 4) << c.what;
    EXPECT_EQ(p.bitmap.height(), 2) << c.what;
  }
  // A run past the row end colours only the row's own pixels.
  Picture p = decodeBytes(makeBmp(4, 2, 8, 1, kPal4, {255, 1, 0, 1}));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p.bitmap.pixelRgb(x, 1), 0xFF0000u);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p.bitmap.pixelRgb(x, 0), 0u);
  // Data ending before the end-of-bitmap escape marks the read rejected but keeps the rows.
  Picture t = decodeBytes(makeBmp(4, 2, 8, 1, kPal4, {2, 3}));
  EXPECT_TRUE(t.rejected);
  EXPECT_EQ(t.bitmap.pixelRgb(0, 1), 0x0000FFu);
}

TEST(BmpRle, FileSizeFieldBoundsTheData) {
  // The run after the end of the declared file is not read.
  std::vector<std::uint8_t> px = {4, 1, 0, 0, 4, 2, 0, 1};
  std::vector<std::uint8_t> f = makeBmp(4, 2, 8, 1, kPal4, px);
  std::uint32_t declared = std::uint32_t(f.size() - 4);
  f[2] = std::uint8_t(declared);
  f[3] = std::uint8_t(declared >> 8);
  Picture p = decodeBytes(f);
  EXPECT_EQ(p.bitmap.pixelRgb(0, 1), 0xFF0000u);
  EXPECT_EQ(p.bitmap.pixelRgb(0, 0), 0u);
}

TEST(BmpMono, PaletteDecidesBitsOrColours) {
  // One row of 8 pixels, bits 1010 1010.
  std::vector<std::uint8_t> row = {0xAA, 0, 0, 0};
  struct Case {
    std::vector<std::uint32_t> pal;
    PixelFormat format;
    std::uint32_t first, second;
  } cases[] = {
      {{0x000000, 0xFFFFFF}, PixelFormat::Mono1, 0xFFFFFF, 0x000000},
      {{0xFFFFFF, 0x000000}, PixelFormat::Mono1, 0x000000, 0xFFFFFF},  // inverted: 1 stays white
      {{0x0000FF, 0xFFFF00}, PixelFormat::Bgr24, 0xFFFF00, 0x0000FF},  // colours kept
  };
  for (const auto& c : cases) {
    Picture p = decodeBytes(makeBmp(8, 1, 1, 0, c.pal, row));
    ASSERT_FALSE(p.rejected);
    EXPECT_EQ(p.bitmap.format(), c.format);
    EXPECT_EQ(p.bitmap.pixelRgb(0, 0), c.first);
    EXPECT_EQ(p.bitmap.pixelRgb(1, 0), c.second);
  }
}

TEST(BmpBits, SixteenBitFieldsAndThirtyTwoBitIgnoresAlpha) {
  // 16 bits default 5-5-5: 0x7FFF white -> F8 F8 F8 (low bits zero); 0x001F blue.
  std::vector<std::uint8_t> px16 = {0xFF, 0x7F, 0x1F, 0x00};
  Picture p16 = decodeBytes(makeBmp(2, 1, 16, 0, {}, px16));
  EXPECT_EQ(p16.bitmap.pixelRgb(0, 0), 0xF8F8F8u);
  EXPECT_EQ(p16.bitmap.pixelRgb(1, 0), 0x0000F8u);
  // 32 bits: blue, green, red, alpha 0 -> colour kept, no alpha channel.
  std::vector<std::uint8_t> px32 = {0x10, 0x20, 0x30, 0x00};
  Picture p32 = decodeBytes(makeBmp(1, 1, 32, 0, {}, px32));
  EXPECT_EQ(p32.bitmap.pixelRgb(0, 0), 0x302010u);
  EXPECT_FALSE(p32.alpha.has_value());
}

// Small pictures convert 16-bit pixels directly, large ones through a table of every value: both
// give each channel at the top of its byte, for 5-5-5 and 5-6-5 masks.
TEST(BmpBits, SixteenBitPathsAgreeForSmallAndLargePictures) {
  const struct {
    const char* what;
    int compression;
    std::vector<std::uint8_t> masks;  // bit fields after the 40-byte header
    int redShift, greenShift, greenBits;
  } layouts[] = {{"5-5-5", 0, {}, 10, 5, 5},
                 {"5-6-5", 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, 11, 5, 6}};
  for (const auto& l : layouts)
    for (int side : {5, 300}) {
      std::vector<std::uint8_t> px;
      std::size_t stride = (std::size_t(side) * 2 + 3) & ~std::size_t(3);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          unsigned v = unsigned(x * 977 + y * 131) & 0xFFFF;
          px.push_back(std::uint8_t(v)), px.push_back(std::uint8_t(v >> 8));
        }
        px.resize(std::size_t(y + 1) * stride, 0);
      }
      std::vector<std::uint8_t> data = l.masks;
      data.insert(data.end(), px.begin(), px.end());
      std::vector<std::uint8_t> file = makeBmp(side, side, 16, l.compression, {}, data);
      file[10] = std::uint8_t(54 + l.masks.size());  // the pixels follow the masks
      Picture p = decodeBytes(file);
      ASSERT_FALSE(p.rejected) << l.what << " " << side;
      for (int y = 0; y < side; y += 7)
        for (int x = 0; x < side; x += 3) {
          unsigned v = unsigned(x * 977 + (side - 1 - y) * 131) & 0xFFFF;
          unsigned r = ((v >> l.redShift) & 31) << 3, b = (v & 31) << 3;
          unsigned g = ((v >> l.greenShift) & ((1u << l.greenBits) - 1)) << (8 - l.greenBits);
          ASSERT_EQ(p.bitmap.pixelRgb(x, y), (r << 16) | (g << 8) | b) << l.what << " " << side << " at " << x << "," << y;
        }
    }
}

// Run-length pictures of every width class (runs ending at the row's last pixel, odd widths,
// literal groups of both parities) decode as Qt's own BMP reader decodes them.
TEST(BmpRle, MatchesQtsReaderOnGeneratedPictures) {
  ensureGuiApp();
  const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808000,
                                          0x008080, 0x800080, 0x123456, 0x654321, 0xABCDEF, 0xFEDCBA,
                                          0x111111, 0x777777, 0xC0C0C0, 0x00FFFF};
  for (bool four : {false, true})
    for (int w : {1, 2, 7, 16, 33}) {
      const int h = 9;
      // Index at (x, y), counted from the bottom row: runs of varying length and single pixels.
      auto index = [&](int x, int y) { return ((x / (1 + (y % 4))) * 7 + y) % 16; };
      std::vector<std::uint8_t> codes;
      for (int y = 0; y < h; ++y) {
        int x = 0;
        if (y % 3 == 1 && w >= 3) {  // a literal group of 3 indices first
          int a = index(0, y), b = index(1, y), c = index(2, y);
          codes.insert(codes.end(), {0, 3});
          if (four) codes.insert(codes.end(), {std::uint8_t(a << 4 | b), std::uint8_t(c << 4)});
          else codes.insert(codes.end(), {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), 0});
          x = 3;
        }
        while (x < w) {
          int n = 1;
          while (x + n < w && index(x + n, y) == index(x, y) && n < 200) ++n;
          std::uint8_t v = std::uint8_t(index(x, y));
          codes.insert(codes.end(), {std::uint8_t(n), std::uint8_t(four ? v << 4 | v : v)});
          x += n;
        }
        codes.insert(codes.end(), {0, 0});
      }
      codes.insert(codes.end(), {0, 1});
      std::vector<std::uint8_t> file = makeBmp(w, h, four ? 4 : 8, four ? 2 : 1, pal, codes);
      Picture ours = decodeBytes(file);
      ASSERT_FALSE(ours.rejected) << (four ? "RLE4" : "RLE8") << " width " << w;
      QImage qt = QImage::fromData(file.data(), int(file.size()), "BMP");
      ASSERT_FALSE(qt.isNull()) << "Qt reads the fixture";
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(ours.bitmap.pixelRgb(x, y), qt.pixel(x, y) & 0xFFFFFFu)
              << (four ? "RLE4" : "RLE8") << " width " << w << " at " << x << "," << y;
    }
}

TEST(BmpRows, TopDownAndTruncated) {
  // Negative height: first stored row is the top.
  std::vector<std::uint8_t> px = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};  // red row, then green row (1 px, padded)
  Picture p = decodeBytes(makeBmp(1, -2, 24, 0, {}, px));
  ASSERT_FALSE(p.rejected);
  EXPECT_EQ(p.bitmap.pixelRgb(0, 0), 0xFF0000u);
  EXPECT_EQ(p.bitmap.pixelRgb(0, 1), 0x00FF00u);
  // Only the bottom row present: rejected, that row kept.
  Picture t = decodeBytes(makeBmp(1, 2, 24, 0, {}, {0, 0, 0xFF, 0}));
  EXPECT_TRUE(t.rejected);
  EXPECT_EQ(t.bitmap.pixelRgb(0, 1), 0xFF0000u);
}

TEST(BmpBad, RefusedHeadersAndLayouts) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"zero width", makeBmp(0, 5, 24, 0, {}, {1, 2, 3, 4})},
      {"too wide", makeBmp(40000, 1, 24, 0, {}, {1, 2, 3, 4})},
      {"huge for its data", makeBmp(30000, 30000, 24, 0, {}, {1, 2, 3, 4})},
      {"huge RLE for its data", makeBmp(30000, 30000, 8, 1, kPal4, {0, 1})},
      {"2 bits", makeBmp(4, 1, 2, 0, {}, {0, 0, 0, 0})},
      {"JPEG inside", makeBmp(4, 1, 24, 4, {}, {0, 0, 0, 0})},
      {"RLE8 with 4 bits", makeBmp(4, 1, 4, 1, kPal4, {0, 1})},
      {"not BM", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}},
      {"header cut", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    Picture p = decodeBytes(c.file);
    EXPECT_TRUE(p.rejected) << c.what;
    EXPECT_TRUE(p.bitmap.isEmpty()) << c.what;
  }
}

TEST(BmpParams, ResolutionAndPalette) {
  std::vector<std::uint8_t> f = makeBmp(2, 1, 8, 0, kPal4, {1, 2, 0, 0});
  Picture p = decodeBytes(f, true);
  EXPECT_EQ(p.params.dpiX, 96);
  EXPECT_EQ(p.params.palette.size(), 4u);
  EXPECT_EQ(p.params.palette[1], (Rgb{255, 0, 0}));
  EXPECT_EQ(p.params.bmpCompression, 0);
}

}  // namespace
