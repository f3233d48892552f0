// PCX reader against ImageMagick's decoding, header checks and damaged line data.
#include "imaging/pcx_decoder.h"

#include "gif_tiff_pcx_oracle.h"

#include <gtest/gtest.h>

namespace rivaze::imaging {
namespace {

using testing::Expected;
using testing::fixturePath;
using testing::readFile;
using testing::readNetpbm;
using testing::samePixels;

// Reads the named fixture from the pcx data directory, adding the .pcx extension; every test here
// starts from these bytes.
std::vector<std::uint8_t> pcx(const char* name) { return readFile(fixturePath("pcx", std::string(name) + ".pcx")); }

TEST(PcxDecoder, MatchesImageMagickInEveryPlaneLayout) {
  struct Case {
    const char* file;
    bool mono;
    int bits, planes;
  } cases[] = {
      {"mono", true, 1, 1},      {"nibble16", false, 4, 1}, {"palette8", false, 8, 1},
      {"rgb", false, 8, 3},      {"rgb_magick", false, 8, 3}, {"planar16", false, 1, 4},
      {"runon", false, 8, 1},    {"rgb_plain", false, 8, 3},
  };
  // Each case checks the bits per plane and plane count (reported as bitsPerSample and
  // samplesPerPixel), then every pixel against the Netpbm file made by ImageMagick: a .pbm for the
  // one-bit case, the only one that decodes to Mono1, and a .ppm for the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture pic = readPicture(pcx(c.file), ImageFormat::PCX);
    EXPECT_FALSE(pic.rejected);
    EXPECT_EQ(pic.bitmap.format(), c.mono ? PixelFormat::Mono1 : PixelFormat::Bgr24);
    EXPECT_EQ(pic.params.bitsPerSample, c.bits);
    EXPECT_EQ(pic.params.samplesPerPixel, c.planes);
    std::string expected = fixturePath("pcx", std::string(c.file) + (c.mono ? ".pbm" : ".ppm"));
    EXPECT_TRUE(samePixels(pic.bitmap, readNetpbm(expected)));
  }
}

TEST(PcxDecoder, HeaderValues) {
  // The third argument asks for the header only, so the fields are filled while the bitmap stays
  // empty.
  Picture pic = readPicture(pcx("planar16"), ImageFormat::PCX, true);
  EXPECT_FALSE(pic.rejected);
  EXPECT_TRUE(pic.bitmap.isEmpty());
  EXPECT_EQ(pic.params.width, 45);
  EXPECT_EQ(pic.params.height, 29);
  EXPECT_EQ(pic.params.dpiX, 72);
  EXPECT_EQ(pic.params.pcxVersion, 5);
  ASSERT_EQ(pic.params.palette.size(), 16u);
  EXPECT_EQ(pic.params.palette[1], (Rgb{17, 242, 97}));

  // A horizontal resolution of 0 leaves the screen's.
  std::vector<std::uint8_t> d = pcx("planar16");
  // Bytes 12 and 13 of the PCX header hold the horizontal resolution as a little-endian word.
  d[12] = d[13] = 0;
  Picture noDpi = readPicture(d, ImageFormat::PCX, true);
  EXPECT_EQ(noDpi.params.dpiX, screenDpi());
}

TEST(PcxDecoder, RefusedHeaders) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  } cases[] = {
      {"manufacturer", 0, 11},
      {"encoding", 2, 2},
      {"bits per plane", 3, 16},
      {"x max below x min", 8, 1},
      {"two planes", 65, 2},
      {"bytes per line too few", 66, 2},
  };
  // Each case damages one header byte of a copy of the same valid file, so a refusal comes from
  // that byte alone.
  std::vector<std::uint8_t> base = pcx("planar16");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> d = base;
    // For example, 2 bytes per line at offset 66 cannot hold one row of a 45-pixel, one-bit plane,
    // which needs 6 bytes (45 bits rounded up to whole bytes).
    d[c.at] = c.value;
    Picture pic = readPicture(d, ImageFormat::PCX);
    EXPECT_TRUE(pic.rejected);
    EXPECT_TRUE(pic.bitmap.isEmpty());
  }
  // Keeping 100 bytes leaves the file shorter than the 128-byte PCX header.
  EXPECT_TRUE(readPicture(std::vector<std::uint8_t>(base.begin(), base.begin() + 100), ImageFormat::PCX).rejected);
}

TEST(PcxDecoder, SizeBeyondTheDataIsRefused) {
  std::vector<std::uint8_t> d = pcx("rgb");
  // 30000 x 30000 from a few kilobytes of run-length data.
  d[8] = 0x2F, d[9] = 0x75, d[10] = 0x2F, d[11] = 0x75, d[4] = d[5] = d[6] = d[7] = 0;
  // x min and y min become 0, and x max and y max become 0x752F = 29999, giving 30000 by 30000;
  // 0x7530 = 30000 bytes per line matches that width at 8 bits, so the header stays consistent and
  // the refusal has to come from the data being far too short.
  d[66] = 0x30, d[67] = 0x75;
  Picture pic = readPicture(d, ImageFormat::PCX);
  EXPECT_TRUE(pic.rejected);
  EXPECT_TRUE(pic.bitmap.isEmpty());
}

TEST(PcxDecoder, TruncatedLinesKeepWhatWasDecoded) {
  for (const char* file : {"rgb", "planar16", "mono"}) {
    SCOPED_TRACE(file);
    std::vector<std::uint8_t> full = pcx(file);
    // Keeps the 128-byte header plus half of the run-length data after it, so the lines past about
    // the middle are missing.
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(128 + (full.size() - 128) / 2));
    Picture pic = readPicture(cut, ImageFormat::PCX);
    EXPECT_FALSE(pic.bitmap.isEmpty());
    bool mono = std::string(file) == "mono";
    Expected e = readNetpbm(fixturePath("pcx", std::string(file) + (mono ? ".pbm" : ".ppm")));
    // The fourth argument limits the exact comparison to the first 5 rows, which lie before the
    // cut.
    EXPECT_TRUE(samePixels(pic.bitmap, e, 0, 5));
  }
  // A last run longer than what is left of the picture is cut at its end.
  std::vector<std::uint8_t> d = pcx("runon");
  // Keeps only the header, so the line data can be written by hand.
  d.resize(128);
  // Each 0xFF byte has its two top bits set, making a run of 0x3F = 63 copies of the following
  // byte, 7; twelve of these give 756 bytes.
  for (int i = 0; i < 12; ++i) d.insert(d.end(), {0xFF, 7});  // 12 runs of 63: far more than 360 bytes
  // A 256-colour PCX palette is the byte 0x0C followed by 768 bytes at the very end of the file.
  d.push_back(0x0C);
  // Entry i is the grey (i, i, i), so index 7 shows as 0x070707.
  for (int i = 0; i < 256; ++i) d.insert(d.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
  Picture pic = readPicture(d, ImageFormat::PCX);
  EXPECT_FALSE(pic.rejected);
  // Pixel (29, 11) is filled from the runs; reading 0x070707 with no refusal shows that the excess
  // run was cut off rather than failing the file.
  EXPECT_EQ(pic.bitmap.pixelRgb(29, 11), 0x070707u);
}

}  // namespace
}  // namespace rivaze::imaging
