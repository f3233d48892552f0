// TIFF reader against libtiff's decoding (through ImageMagick), the strip codecs on their own,
// and damaged files.
#include "imaging/tiff_codecs.h"
#include "imaging/tiff_decoder.h"

#include "gif_tiff_pcx_oracle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rivaze::imaging {
namespace {

using testing::Expected;
using testing::fixturePath;
using testing::readFile;
using testing::readNetpbm;
using testing::samePixels;

// One fixture's expectations: whether it decodes to Mono1, the bits per sample and samples per
// pixel, the TIFF compression and photometric codes the reader reports, and the largest per-sample
// difference allowed from libtiff's pixels.
struct OracleCase {
  const char* file;
  bool mono;
  int bits, samples, compression, photometric;
  int tolerance;
};

// Every layout and compression the reader takes, each with the pixels libtiff gives for it.
const OracleCase kOracle[] = {
    {"rgb_none", false, 8, 3, 1, 2, 0},
    {"rgb_lzw", false, 8, 3, 5, 2, 0},
    {"rgb_lzw_predictor", false, 8, 3, 5, 2, 0},
    {"rgb_packbits_strips", false, 8, 3, 32773, 2, 0},
    {"rgba_lzw", false, 8, 4, 5, 2, 0},
    {"rgb_planar", false, 8, 3, 5, 2, 0},
    {"rgb_bigendian", false, 8, 3, 5, 2, 0},
    {"rgb555", false, 16, 1, 1, 2, 0},
    {"palette8", false, 8, 1, 5, 3, 1},  // colour map: high byte; ImageMagick scales down
    {"palette4", false, 4, 1, 32773, 3, 0},
    {"palette1", false, 1, 1, 1, 3, 0},  // through the colour map, not black and white
    {"grey8", false, 8, 1, 5, 1, 0},
    {"grey8_miniswhite", false, 8, 1, 1, 0, 0},
    {"grey4", false, 4, 1, 1, 1, 0},
    {"grey16", false, 16, 1, 1, 1, 1},  // the high byte; libtiff rounds
    {"cmyk", false, 8, 4, 5, 5, 1},
    {"bw_none", true, 1, 1, 1, 1, 0},
    {"bw_miniswhite_packbits", true, 1, 1, 32773, 0, 0},
    {"bw_lzw", true, 1, 1, 5, 1, 0},
    {"bw_huffman", true, 1, 1, 2, 0, 0},
    {"bw_g3", true, 1, 1, 3, 0, 0},
    {"bw_g3_2d", true, 1, 1, 3, 0, 0},
    {"bw_g4", true, 1, 1, 4, 0, 0},
    {"bw_g4_lsb", true, 1, 1, 4, 0, 0},
    {"bw_g4_minisblack", true, 1, 1, 4, 1, 0},
    {"wide_g3", true, 1, 1, 3, 0, 0},
    {"wide_g3_2d", true, 1, 1, 3, 0, 0},
    {"wide_g4", true, 1, 1, 4, 0, 0},
};

// The expected pixels sit beside the .tif: a .pbm for one-bit cases, a .ppm otherwise.
std::string expectedFile(const OracleCase& c) {
  return fixturePath("tiff", std::string(c.file) + (c.mono ? ".pbm" : ".ppm"));
}

TEST(TiffDecoder, MatchesLibtiffForEveryLayoutAndCompression) {
  // Compression codes are TIFF's: 1 none, 2 CCITT Huffman, 3 Group 3, 4 Group 4, 5 LZW, 32773
  // PackBits; photometric 0 is white-is-zero, 1 black-is-zero, 2 RGB, 3 palette and 5 separated
  // (CMYK).
  for (const OracleCase& c : kOracle) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> data = readFile(fixturePath("tiff", std::string(c.file) + ".tif"));
    ASSERT_FALSE(data.empty());
    Picture pic = readPicture(data, ImageFormat::TIF);
    EXPECT_FALSE(pic.rejected);
    // None of these fixtures yields an alpha channel, rgba_lzw with its four samples included.
    EXPECT_FALSE(pic.alpha.has_value());
    EXPECT_EQ(pic.bitmap.format(), c.mono ? PixelFormat::Mono1 : PixelFormat::Bgr24);
    EXPECT_EQ(pic.params.bitsPerSample, c.bits);
    EXPECT_EQ(pic.params.samplesPerPixel, c.samples);
    EXPECT_EQ(pic.params.tiffCompression, c.compression);
    EXPECT_EQ(pic.params.tiffPhotometric, c.photometric);
    EXPECT_TRUE(samePixels(pic.bitmap, readNetpbm(expectedFile(c)), c.tolerance));
  }
}

TEST(TiffDecoder, HeaderOnlyGivesTheFieldsWithoutPixels) {
  std::vector<std::uint8_t> data = readFile(fixturePath("tiff", "palette4.tif"));
  // The third argument asks for the header only, so the bitmap stays empty while the size, depth
  // and 16-entry colour map are filled in.
  Picture pic = readPicture(data, ImageFormat::TIF, true);
  EXPECT_FALSE(pic.rejected);
  EXPECT_TRUE(pic.bitmap.isEmpty());
  EXPECT_EQ(pic.params.width, 45);
  EXPECT_EQ(pic.params.height, 29);
  EXPECT_EQ(pic.params.bitsPerSample, 4);
  EXPECT_EQ(pic.params.palette.size(), 16u);
}

TEST(TiffDecoder, PageIndexSelectsTheDirectory) {
  std::vector<std::uint8_t> data = readFile(fixturePath("tiff", "twopages.tif"));
  TIOParamsVals sel;
  // sel carries the page to read; left at its default, it gives the first page.
  Picture first = readPicture(data, ImageFormat::TIF, false, &sel);
  EXPECT_TRUE(samePixels(first.bitmap, readNetpbm(fixturePath("tiff", "twopages.ppm"))));
  sel.tiffPageIndex = 1;
  Picture second = readPicture(data, ImageFormat::TIF, false, &sel);
  EXPECT_FALSE(second.rejected);
  EXPECT_TRUE(samePixels(second.bitmap, readNetpbm(fixturePath("tiff", "twopages_page1.ppm"))));
  sel.tiffPageIndex = 2;
  // Index 2 lies past the last directory of this file, so the read is refused.
  EXPECT_TRUE(readPicture(data, ImageFormat::TIF, false, &sel).rejected);
}

// Little-endian helpers to damage a copy of a fixture.
void put16(std::vector<std::uint8_t>& d, std::size_t at, unsigned v) {
  // Writes v as two little-endian bytes; only little-endian fixtures are damaged here.
  d[at] = std::uint8_t(v), d[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
unsigned get16(const std::vector<std::uint8_t>& d, std::size_t at) { return d[at] | (d[at + 1] << 8); }
std::uint32_t get32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
}
// Offset of the value field of a tag in the first directory (0 when absent).
std::size_t tagValueAt(const std::vector<std::uint8_t>& d, unsigned tag) {
  // A little-endian TIFF starts with II, and bytes 4 to 7 hold the offset of the first directory.
  if (d.size() < 8 || d[0] != 'I') return 0;  // little-endian fixtures only
  std::size_t ifd = get32(d, 4);
  // A directory starts with a 2-byte entry count, followed by 12-byte entries of tag (2), type
  // (2), count (4) and value or offset (4), so the value field lies 8 bytes into the entry.
  for (unsigned i = 0; i < get16(d, ifd); ++i)
    if (get16(d, ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i + 8;
  return 0;
}

TEST(TiffDecoder, CieLabUsesItsOwnConversion) {
  // ImageMagick's colour management gives other colours; the expected pixels are this reader's
  // conversion computed independently by the fixture script.
  std::vector<std::uint8_t> d = readFile(fixturePath("tiff", "lab.tif"));
  Picture pic = readPicture(d, ImageFormat::TIF);
  EXPECT_FALSE(pic.rejected);
  // Photometric 8 is CIELab.
  EXPECT_EQ(pic.params.tiffPhotometric, 8);
  EXPECT_TRUE(samePixels(pic.bitmap, readNetpbm(fixturePath("tiff", "lab_formula.ppm")), 1));
  // Full lightness without colour is white, zero lightness (nearly) black; a and b of -128
  // count as +128, next to +127 rather than at the far end.
  std::size_t at = tagValueAt(d, 273);
  ASSERT_NE(at, 0u);
  std::size_t strip = get32(d, at);
  // Four pixels as L, a, b bytes: full lightness with no colour; all zero; lightness 200 with a
  // and b at 0x80 (-128); lightness 200 with a and b at 0x7F (+127).
  const std::uint8_t px[] = {255, 0, 0, 0, 0, 0, 200, 0x80, 0x80, 200, 0x7F, 0x7F};
  std::copy(std::begin(px), std::end(px), d.begin() + std::ptrdiff_t(strip));
  pic = readPicture(d, ImageFormat::TIF);
  EXPECT_EQ(pic.bitmap.pixelRgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(pic.bitmap.pixelRgb(1, 0), 0x000304u);
  std::uint32_t a = pic.bitmap.pixelRgb(2, 0), b = pic.bitmap.pixelRgb(3, 0);
  // Compares each of the three channels of pixels 2 and 3, through shifts 0, 8 and 16, to within
  // 12.
  for (int s = 0; s < 24; s += 8) EXPECT_LE(std::abs(int((a >> s) & 255) - int((b >> s) & 255)), 12);
}

TEST(TiffDecoder, RefusesWhatItCannotShow) {
  std::vector<std::uint8_t> base = readFile(fixturePath("tiff", "rgb_lzw.tif"));
  struct Case {
    const char* what;
    unsigned tag;
    unsigned value;
  } cases[] = {
      {"zero width", 256, 0},
      {"zero length", 257, 0},
      {"JPEG compression", 259, 7},
      {"YCbCr", 262, 6},
      {"predictor 3", 317, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> d = base;
    // Tags 256 width, 257 length, 259 compression, 262 photometric and 317 predictor; the new
    // values are 7 for JPEG, 6 for YCbCr and predictor 3 for floating point, and put16 writes the
    // low 16 bits of the value field, where a SHORT value sits directly.
    std::size_t at = tagValueAt(d, c.tag);
    ASSERT_NE(at, 0u);
    put16(d, at, c.value);
    Picture pic = readPicture(d, ImageFormat::TIF);
    EXPECT_TRUE(pic.rejected);
    EXPECT_TRUE(pic.bitmap.isEmpty());
  }
  Picture tiled = readPicture(readFile(fixturePath("tiff", "tiled.tif")), ImageFormat::TIF);
  EXPECT_TRUE(tiled.rejected);
  EXPECT_TRUE(tiled.bitmap.isEmpty());
  // The tiled file is refused even when only the header is asked for.
  EXPECT_TRUE(readPicture(readFile(fixturePath("tiff", "tiled.tif")), ImageFormat::TIF, true).rejected);
}

TEST(TiffDecoder, CyclicDirectoryChainEnds) {
  std::vector<std::uint8_t> d = readFile(fixturePath("tiff", "rgb_none.tif"));
  std::size_t ifd = get32(d, 4);
  // The 4-byte offset of the next directory follows the last entry.
  std::size_t next = ifd + 2 + 12 * get16(d, ifd);
  TIOParamsVals sel;
  for (std::uint32_t target : {std::uint32_t(ifd), 4u}) {  // itself, then a loop through the header
    // The first target makes the directory point to itself; the second sends the chain to offset
    // 4, inside the header.
    put32(d, next, target);
    sel.tiffPageIndex = 0;
    // The first page still decodes, while every later index, even 1000, which would go round the
    // cycle many times, is refused and the call returns.
    EXPECT_FALSE(readPicture(d, ImageFormat::TIF, false, &sel).rejected);
    for (int page : {1, 5, 1000}) {
      sel.tiffPageIndex = page;
      EXPECT_TRUE(readPicture(d, ImageFormat::TIF, false, &sel).rejected) << page;
    }
  }
}

TEST(TiffDecoder, TruncatedStripKeepsTheRowsBeforeTheCut) {
  struct Case {
    const char* file;
    bool mono;
    std::size_t keep;  // bytes kept of the only strip
    int goodRows;      // rows certainly decoded from them
  } cases[] = {
      {"rgb_lzw_predictor", false, 1500, 8},
      {"bw_g4", true, 500, 15},
      {"bw_g3", true, 600, 20},
      {"bw_huffman", true, 400, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> d = readFile(fixturePath("tiff", std::string(c.file) + ".tif"));
    // Cut the strip short through its byte count.
    std::size_t at = tagValueAt(d, 279);
    ASSERT_NE(at, 0u);
    put32(d, at, std::uint32_t(c.keep));
    Picture pic = readPicture(d, ImageFormat::TIF);
    EXPECT_TRUE(pic.rejected);
    Expected e = readNetpbm(fixturePath("tiff", std::string(c.file) + (c.mono ? ".pbm" : ".ppm")));
    // The picture is refused, yet the bitmap keeps the rows decoded before the cut, checked
    // exactly over the first goodRows rows.
    EXPECT_TRUE(samePixels(pic.bitmap, e, 0, c.goodRows));
  }
}

TEST(TiffDecoder, SizeBeyondWhatTheDataCanHoldIsRefused) {
  std::vector<std::uint8_t> d = readFile(fixturePath("tiff", "rgb_packbits_strips.tif"));
  // Tags 256 and 257 are width and length; 30000 by 30000 RGB is far more than these strips can
  // hold.
  put32(d, tagValueAt(d, 256), 30000);
  put32(d, tagValueAt(d, 257), 30000);
  Picture pic = readPicture(d, ImageFormat::TIF);
  EXPECT_TRUE(pic.rejected);
  EXPECT_TRUE(pic.bitmap.isEmpty());
}

TEST(TiffCodecs, PackBits) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::size_t outSize;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {{2, 'a', 'b', 'c', 0xFE, 'x'}, 16, {'a', 'b', 'c', 'x', 'x', 'x'}},
      {{0x80, 0, 'q'}, 16, {'q'}},                  // -128 is a no-op
      {{0xFD, 'z'}, 2, {'z', 'z'}},                 // run clipped to the output
      {{5, 'a', 'b'}, 16, {'a', 'b'}},              // literal cut by the end of data
      {{0xFD}, 16, {}},                             // run without its byte
      {{1, 'a', 'b', 1, 'c', 'd'}, 3, {'a', 'b', 'c'}},
  };
  // A PackBits control byte n from 0 to 127 copies the next n+1 bytes, -1 to -127 repeats the next
  // byte 1-n times, and -128 does nothing; for example, 0xFE = -2 gives three x. In the last case,
  // the second literal fits only 'c' into the 3-byte buffer.
  for (const Case& c : cases) {
    // The output is pre-filled with 0xEE, and only the first written bytes are compared.
    std::vector<std::uint8_t> out(c.outSize, 0xEE);
    tiffcodec::DecodeResult r = tiffcodec::packBitsDecode(c.in, out.data(), out.size());
    ASSERT_EQ(r.written, c.want.size());
    EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), out.begin()));
  }
}

// Packs 9-bit codes most significant bit first.
std::vector<std::uint8_t> codes9(std::initializer_list<unsigned> codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t buf = 0;
  int n = 0;
  for (unsigned c : codes) {
    // buf keeps pending bits in its low n bits; after each code, whole bytes are taken from the
    // top of them, and any last partial byte is padded with zero bits. For example, 256 followed
    // by 'a' begins with the bytes 0x80, 0x18.
    buf = (buf << 9) | c;
    n += 9;
    while (n >= 8) out.push_back(std::uint8_t(buf >> (n - 8))), n -= 8;
  }
  if (n) out.push_back(std::uint8_t(buf << (8 - n)));
  return out;
}

TEST(TiffCodecs, Lzw) {
  // In TIFF's LZW, 256 clears the table, 257 ends the data and the first new string gets code 258.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::string want;
    bool ok;
  } cases[] = {
      {"literals and a defined string", codes9({256, 'a', 'b', 258, 257}), "abab", true},
      {"code defined by itself (KwKwK)", codes9({256, 'a', 258, 257}), "aaa", true},
      {"code beyond the next free one", codes9({256, 'a', 300, 'b', 257}), "a", false},
      {"string code first after clear", codes9({256, 258}), "", false},
      {"clear restarts the table", codes9({256, 'a', 'b', 256, 'c', 258, 257}), "abccc", true},
      {"no end code", codes9({'x', 'y'}), "xy", true},
  };
  // After 'a' and 'b', 258 is "ab", so the output is "abab". A code equal to the next free one is
  // the previous string plus its first byte, giving "a" + "aa". After a clear, 'c' then 258 gives
  // "c" + "cc".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out(64);
    tiffcodec::DecodeResult r = tiffcodec::lzwDecode(c.in, out.data(), out.size());
    // The written bytes are compared even when ok is false, so the output before a bad code must
    // be kept.
    EXPECT_EQ(std::string(out.begin(), out.begin() + std::ptrdiff_t(r.written)), c.want);
    EXPECT_EQ(r.ok, c.ok);
  }
  // Output is cut at the buffer's end, also inside a string.
  std::vector<std::uint8_t> in = codes9({256, 'a', 'b', 258, 257}), out(3, 0);
  // 258 stands for "ab", but only its first byte fits after 'a' and 'b'.
  EXPECT_EQ(tiffcodec::lzwDecode(in, out.data(), out.size()).written, 3u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "aba");
}

TEST(TiffCodecs, HorizontalDifferencing) {
  std::vector<std::uint8_t> rows = {10, 20, 30, 1, 1, 1, 255, 0, 1, /* row 2 */ 5, 6, 7, 1, 2, 3, 0, 0, 0};
  // Each sample adds the same channel of the pixel to its left, modulo 256: in row 1 the third
  // pixel's first sample is 255 + 11 = 266, kept as 10, and row 2 starts again from 5, 6, 7.
  tiffcodec::undoHorizontalDifferencing(rows.data(), 9, 2, 3);
  std::vector<std::uint8_t> want = {10, 20, 30, 11, 21, 31, 10, 21, 32, 5, 6, 7, 6, 8, 10, 6, 8, 10};
  EXPECT_EQ(rows, want);
}

}  // namespace
}  // namespace rivaze::imaging

namespace rivaze::imaging {
namespace {

// Inputs the fuzzer found faults with; each must now decode or be refused without harm.
TEST(TiffDecoder, FuzzFindingsAreHandled) {
  struct Case {
    const char* file;
    bool rejected;
  } cases[] = {
      {"tiff_zero_bits_per_sample.tif", true},  // row size 0 divided by
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // These inputs sit in the fuzz fixture directory, and each must give exactly the expected
    // rejected flag.
    std::vector<std::uint8_t> d = readFile(fixturePath("fuzz", c.file));
    ASSERT_FALSE(d.empty());
    Picture pic = readPicture(d, ImageFormat::TIF);
    EXPECT_EQ(pic.rejected, c.rejected);
  }
}

}  // namespace
}  // namespace rivaze::imaging
