// Icon reader: fixtures against Pillow's icon reader, entry choice, mask rules and alpha.
#include "bitmap_oracle.h"

#include "imaging/ico.h"
#include "imaging/png.h"

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// One icon fixture and what its decode must show. samples is the expected samplesPerPixel of the
// chosen entry.
struct IcoCase {
  const char* base;
  bool oracleAlpha;   // a .pgm oracle exists
  bool transparent;   // some alpha below 255
  int samples;
};

class IcoFixture : public ::testing::TestWithParam<IcoCase> {};

// Decodes base.ico and compares colour with base.ppm, and alpha with base.pgm when one exists.
TEST_P(IcoFixture, MatchesOraclePixels) {
  const IcoCase& c = GetParam();
  std::string base = dataPath("ico", c.base);
  Picture pic = decodeFile(base + ".ico");
  ASSERT_FALSE(pic.rejected);
  EXPECT_EQ(pic.params.format, ImageFormat::ICO);
  ASSERT_TRUE(pic.alpha.has_value()) << "an icon always has an alpha channel";
  EXPECT_EQ(pic.alpha->hasTransparency, c.transparent);
  EXPECT_EQ(pic.params.samplesPerPixel, c.samples);
  std::string first;
  // colourMismatches counts differing pixels and fills first with a description of the first one,
  // which is printed on failure.
  EXPECT_EQ(colourMismatches(pic.bitmap, readPnm(base + ".ppm"), &first), 0) << first;
  if (c.oracleAlpha) EXPECT_EQ(alphaMismatches(*pic.alpha, readPnm(base + ".pgm")), 0);
}

// The name generator uses each fixture's base name, so a failure names the file.
INSTANTIATE_TEST_SUITE_P(Files, IcoFixture,
                         ::testing::Values(IcoCase{"argb32_three_sizes", true, true, 4},
                                           IcoCase{"pal8_masked", true, true, 1},
                                           IcoCase{"pal4_masked", true, true, 1},
                                           IcoCase{"rgb24", false, false, 3}),
                         [](const auto& info) { return std::string(info.param.base); });

// The 32x32 entry is decoded. The header-only decode (true) leaves the bitmap empty but still
// reports that entry's size and sample layout.
TEST(IcoChoice, ThirtyTwoEntryPreferred) {
  Picture pic = decodeFile(dataPath("ico", "argb32_three_sizes.ico"));
  EXPECT_EQ(pic.bitmap.width(), 32);
  EXPECT_EQ(pic.bitmap.height(), 32);
  EXPECT_EQ(pic.params.iconCount, 3);
  Picture head = decodeFile(dataPath("ico", "argb32_three_sizes.ico"), true);
  EXPECT_TRUE(head.bitmap.isEmpty());
  EXPECT_EQ(head.params.width, 32);
  EXPECT_EQ(head.params.bitsPerSample, 8);
  EXPECT_EQ(head.params.samplesPerPixel, 4);
}

// A directory of (width, height) entries: which index is taken.
TEST(IcoChoice, TableOfDirectories) {
  // sizes are the directory entries in order, preferred is passed to chooseEntry, and chosen is
  // the index it must return. With preferred 0 a 32x32 entry wins, the last one if there are
  // several; without one, the preferred index is taken.
  struct Case {
    std::vector<std::pair<int, int>> sizes;
    int preferred, chosen;
  } cases[] = {
      {{{16, 16}, {32, 32}, {48, 48}}, 0, 1},
      {{{32, 32}, {16, 16}, {32, 32}}, 0, 2},  // the last 32 x 32 entry
      {{{16, 16}, {48, 48}}, 0, 0},            // none of that size: the first
      {{{16, 16}, {48, 48}}, 1, 1},            // ... or the one asked for
      {{{48, 48}}, 0, 0},
  };
  for (const auto& c : cases) {
    // Icon header: reserved 0, type 1, then the entry count appended by put16.
    std::vector<std::uint8_t> d = {0, 0, 1, 0};
    put16(d, unsigned(c.sizes.size()));
    for (auto [w, h] : c.sizes) {
      d.push_back(std::uint8_t(w));
      d.push_back(std::uint8_t(h));
      // The other 14 bytes of each 16-byte entry stay zero; only width and height matter to the
      // choice.
      d.insert(d.end(), 14, 0);
    }
    EXPECT_EQ(IcoDecoder::chooseEntry(Bytes(d.data(), d.size()), int(c.sizes.size()), c.preferred), c.chosen);
  }
}

// The colour 0 pixel whose mask bit is set shows as white on the default background. The colour 1
// pixel whose mask bit is set shows as black. Both get alpha 0.
TEST(IcoMono, MaskCasesOnWhiteBackground) {
  // Columns 0-7 colour 0, 8-15 colour 1, 16-23 colour 0 masked, 24-31 colour 1 masked.
  Picture pic = decodeFile(dataPath("ico", "mono_masked.ico"));
  ASSERT_FALSE(pic.rejected);
  ASSERT_EQ(pic.bitmap.format(), PixelFormat::Mono1);
  struct Px { int x; std::uint32_t rgb; std::uint8_t alpha; } want[] = {
      {2, 0x000000, 255}, {10, 0xFFFFFF, 255},
      {18, 0xFFFFFF, 0},   // transparent pixel becomes white
      {26, 0x000000, 0},   // inverting pixel becomes black
  };
  for (const auto& w : want) {
    EXPECT_EQ(pic.bitmap.pixelRgb(w.x, 5), w.rgb) << w.x;
    EXPECT_EQ(pic.alpha->at(w.x, 5), w.alpha) << w.x;
  }
  // With another background colour the colour bits stay as stored.
  TIOParamsVals sel;
  sel.iconBackground = Rgb{0, 0, 255};
  std::vector<std::uint8_t> d = fileBytes(dataPath("ico", "mono_masked.ico"));
  Picture blue = readPicture(Bytes(d.data(), d.size()), ImageFormat::ICO, false, &sel);
  EXPECT_EQ(blue.bitmap.pixelRgb(18, 5), 0x000000u);
  EXPECT_EQ(blue.bitmap.pixelRgb(26, 5), 0xFFFFFFu);
  EXPECT_EQ(blue.alpha->at(26, 5), 0);
}

// A one-entry icon of 2 x 2 pixels at 32 bits with the given alpha bytes and mask bits.
std::vector<std::uint8_t> tinyIcon32(std::uint8_t alpha, std::uint8_t maskRow) {
  // Directory for a single entry: reserved 0, type 1, count 1, 2x2 pixels, planes 1, 32 bits per
  // pixel.
  std::vector<std::uint8_t> d = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
  // Entry size 64: a 40-byte header, 2x2x4 = 16 pixel bytes, and two mask rows of 4 bytes each.
  put32(d, 40 + 16 + 8);
  // The image data starts at offset 22, after the 6-byte header and the 16-byte entry.
  put32(d, 22);
  // The header's height is 4, twice the 2 rows, because it counts the colour rows and the mask
  // rows together.
  std::uint32_t hdr[] = {40, 2, 4};
  for (auto v : hdr) put32(d, v);
  put16(d, 1);
  put16(d, 32);
  // Six zero dwords complete the 40-byte header: 4 + 4 + 4 + 2 + 2 + 24.
  for (int i = 0; i < 6; ++i) put32(d, 0);
  // The bytes are stored as B, G, R, A, so every pixel reads back as 0x332211 with the given
  // alpha.
  for (int i = 0; i < 4; ++i) d.insert(d.end(), {0x11, 0x22, 0x33, alpha});
  // Each mask row is padded to 4 bytes. Its bits are read most significant first: 0x80 masks the
  // left pixel and 0xC0 masks both.
  for (int r = 0; r < 2; ++r) d.insert(d.end(), {maskRow, 0, 0, 0});
  return d;
}

// Non-zero alpha bytes win over the mask: 0xC0 masks both pixels, yet alpha reads 0x80.
TEST(IcoAlpha, ThirtyTwoBitsUseAlphaBytesElseTheMask) {
  auto d1 = tinyIcon32(0x80, 0xC0);
  Picture a = readPicture(Bytes(d1.data(), d1.size()), ImageFormat::ICO);
  ASSERT_FALSE(a.rejected);
  EXPECT_EQ(a.bitmap.pixelRgb(0, 0), 0x332211u);
  EXPECT_EQ(a.alpha->at(0, 0), 0x80);
  EXPECT_EQ(a.alpha->at(1, 1), 0x80);
  // All alpha bytes zero: the mask decides (an older icon), here the left pixel of each row.
  auto d2 = tinyIcon32(0, 0x80);
  Picture m = readPicture(Bytes(d2.data(), d2.size()), ImageFormat::ICO);
  EXPECT_EQ(m.alpha->at(0, 0), 0);
  EXPECT_EQ(m.alpha->at(1, 0), 255);
}

// A PNG stored as an icon entry. The entry's size field is the PNG's length and its offset is 22.
// The opaque picture still gets an alpha channel, which reports no transparency.
TEST(IcoPng, PngEntryDecodedWithAlphaChannel) {
  TFVBitmap bmp;
  ASSERT_TRUE(bmp.allocate(4, 3, PixelFormat::Bgr24));
  bmp.setPixelRgb(1, 1, 0x123456);
  std::vector<std::uint8_t> png = writePng(bmp, TIOParamsVals(), nullptr);
  std::vector<std::uint8_t> d = {0, 0, 1, 0, 1, 0, 4, 3, 0, 0, 1, 0, 32, 0};
  put32(d, std::uint32_t(png.size()));
  put32(d, 22);
  d.insert(d.end(), png.begin(), png.end());
  Picture p = readPicture(Bytes(d.data(), d.size()), ImageFormat::ICO);
  ASSERT_FALSE(p.rejected);
  EXPECT_EQ(p.bitmap.pixelRgb(1, 1), 0x123456u);
  ASSERT_TRUE(p.alpha.has_value());
  EXPECT_FALSE(p.alpha->hasTransparency);
}

// "entry cut" declares one entry but holds only 2 of its 16 bytes. "offset past the end" points to
// byte 65535 of a 22-byte file. The last case has a bit count of 0 both in the entry and in the
// header.
TEST(IcoBad, RefusedDirectoriesAndHeaders) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> d;
  } cases[] = {
      {"empty", {}},
      {"no entries", {0, 0, 1, 0, 0, 0}},
      {"entry cut", {0, 0, 1, 0, 1, 0, 32, 32}},
      {"offset past the end", {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
      {"no bit count anywhere", [] {
         std::vector<std::uint8_t> d = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 0, 0};
         put32(d, 40);
         put32(d, 22);
         put32(d, 40); put32(d, 2); put32(d, 4); put16(d, 1); put16(d, 0);
         for (int i = 0; i < 6; ++i) put32(d, 0);
         return d;
       }()},
  };
  for (const auto& c : cases) {
    Picture p = readPicture(Bytes(c.d.data(), c.d.size()), ImageFormat::ICO);
    EXPECT_TRUE(p.rejected) << c.what;
  }
  // A cursor (type 2) is not recognised by content.
  std::vector<std::uint8_t> cur = fileBytes(dataPath("ico", "rgb24.ico"));
  // Byte 2 is the type field, and the value 2 marks a cursor.
  cur[2] = 2;
  EXPECT_EQ(formatFromContent(Bytes(cur.data(), cur.size())), ImageFormat::Unknown);
}

}  // namespace
