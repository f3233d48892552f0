// PNG writer: output read back by Qt's PNG reader (not ours) and by ours; chunk options.
#include "bitmap_oracle.h"

#include "imaging/png.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// The chunk types of a PNG in order, with each IHDR field needed here.
struct Chunks {
  // Chunk tags in file order; depth, type and interlace come from IHDR, while phys and bkgd hold
  // the raw bodies of those chunks when they are present.
  std::vector<std::string> tags;
  int depth = 0, type = 0, interlace = 0;
  std::vector<std::uint8_t> phys, bkgd;
};

// Walks the chunks after the 8-byte signature; each takes 12 bytes (4 of length, 4 of type, 4 of
// CRC) plus its body, and the walk stops once fewer than 12 bytes remain.
Chunks chunks(const std::vector<std::uint8_t>& d) {
  Chunks c;
  std::size_t pos = 8;
  while (pos + 12 <= d.size()) {
    std::uint32_t n = (std::uint32_t(d[pos]) << 24) | (d[pos + 1] << 16) | (d[pos + 2] << 8) | d[pos + 3];
    std::string tag(d.begin() + std::ptrdiff_t(pos + 4), d.begin() + std::ptrdiff_t(pos + 8));
    const std::uint8_t* body = d.data() + pos + 8;
    if (tag == "IHDR") {
      // In the IHDR body, width and height fill bytes 0 to 7, then come the depth at 8, the colour
      // type at 9 and the interlace method at 12.
      c.depth = body[8];
      c.type = body[9];
      c.interlace = body[12];
    }
    if (tag == "pHYs") c.phys.assign(body, body + n);
    if (tag == "bKGD") c.bkgd.assign(body, body + n);
    c.tags.push_back(tag);
    pos += 12 + n;
  }
  return c;
}

// A Bgr24 test bitmap whose colour varies with position, given as 0xRRGGBB: red x*40, green y*30,
// blue (x+y)*9.
TFVBitmap colourful(int w, int h) {
  TFVBitmap b;
  b.allocate(w, h, PixelFormat::Bgr24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixelRgb(x, y, std::uint32_t((x * 40) << 16 | (y * 30) << 8 | ((x + y) * 9)));
  return b;
}

TEST(PngWrite, RgbAndRgbaReadBackByQt) {
  TFVBitmap b = colourful(7, 5);
  AlphaChannel a;
  a.create(7, 5);
  // Two pixels get alpha 0 and 128, and the rest keep what create gave them.
  a.set(3, 2, 0);
  a.set(4, 4, 128);
  struct Case {
    const AlphaChannel* alpha;
    int type;
  } cases[] = {{nullptr, 2}, {&a, 6}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> png = writePng(b, TIOParamsVals(), c.alpha);
    Chunks ch = chunks(png);
    EXPECT_EQ(ch.type, c.type);
    EXPECT_EQ(ch.depth, 8);
    // Converting to ARGB32 lets the alpha be read the same way in both cases; the colour is
    // compared with the alpha byte masked off.
    QImage q = QImage::fromData(png.data(), int(png.size()), "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(q.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(q.pixel(x, y) & 0xFFFFFF, b.pixelRgb(x, y)) << x << "," << y;
        // With no alpha channel given, every pixel must come back opaque (255).
        EXPECT_EQ(int(qAlpha(q.pixel(x, y))), c.alpha ? c.alpha->at(x, y) : 255);
      }
    // And by our reader: alpha kept exactly when some value is below 255.
    Picture back = readPicture(Bytes(png.data(), png.size()), ImageFormat::PNG);
    EXPECT_EQ(back.alpha.has_value(), c.alpha != nullptr);
  }
}

TEST(PngWrite, MonoBitmapIsOneBitGreyWithoutAlpha) {
  TFVBitmap m;
  m.allocate(10, 3, PixelFormat::Mono1);
  m.setPixelRgb(2, 1, 0xFFFFFF);
  m.setPixelRgb(9, 2, 0xFFFFFF);
  AlphaChannel a;
  a.create(10, 3);
  a.fill(0);
  // A fully transparent alpha is passed, yet the one-bit bitmap must be written as grey (type 0)
  // at depth 1 with the alpha dropped.
  std::vector<std::uint8_t> png = writePng(m, TIOParamsVals(), &a);
  Chunks ch = chunks(png);
  EXPECT_EQ(ch.type, 0);
  EXPECT_EQ(ch.depth, 1);
  QImage q = QImage::fromData(png.data(), int(png.size()), "PNG");
  ASSERT_EQ(q.size(), QSize(10, 3));
  // Set pixels read back white and unset ones black, so a 1 bit means white in the written grey
  // file.
  EXPECT_EQ(q.pixel(2, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(q.pixel(3, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(q.pixel(9, 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_FALSE(q.hasAlphaChannel());
}

TEST(PngWrite, OptionsFromParameters) {
  TIOParamsVals p;
  p.interlaced = true;
  // 254 dpi gives a round 10000 pixels per metre.
  p.dpiX = p.dpiY = 254;
  p.background = Rgb{1, 2, 3};
  p.pngText = {{"Comment", "hola"}};
  std::vector<std::uint8_t> png = writePng(colourful(9, 9), p, nullptr);
  Chunks ch = chunks(png);
  EXPECT_EQ(ch.interlace, 1);
  // The pHYs body is x and y pixels per unit as big-endian 32-bit words, then one unit byte.
  ASSERT_EQ(ch.phys.size(), 9u);
  std::uint32_t ppm = (std::uint32_t(ch.phys[0]) << 24) | (ch.phys[1] << 16) | (ch.phys[2] << 8) | ch.phys[3];
  EXPECT_EQ(ppm, 10000u);  // 254 dpi * 100 / 2.54
  // Unit 1 means the metre.
  EXPECT_EQ(ch.phys[8], 1);
  std::vector<std::uint8_t> bk = {0, 1, 0, 2, 0, 3};
  // For an RGB image bKGD holds three 16-bit big-endian samples, so 1, 2, 3 become 0 1 0 2 0 3.
  EXPECT_EQ(ch.bkgd, bk);
  EXPECT_NE(std::find(ch.tags.begin(), ch.tags.end(), "tEXt"), ch.tags.end());
  Picture back = readPicture(Bytes(png.data(), png.size()), ImageFormat::PNG);
  EXPECT_TRUE(back.params.interlaced);
  EXPECT_EQ(back.params.pngText, p.pngText);
  EXPECT_EQ(back.params.dpiX, 254);
  // The lambda turns the same colourful bitmap into a 9 by 9, three-sample Netpbm in red, green,
  // blue order, so the readback must match it exactly.
  EXPECT_EQ(colourMismatches(back.bitmap, [&] {
              Netpbm n{9, 9, 3, {}};
              TFVBitmap c = colourful(9, 9);
              for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x) {
                  std::uint32_t v = c.pixelRgb(x, y);
                  n.samples.insert(n.samples.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
                }
              return n;
            }()),
            0);
  // Default: not interlaced, level 5 and no filter make a smaller file than level 0.
  TIOParamsVals flat;
  // zlib level 0 stores the data without compression.
  flat.pngCompression = 0;
  EXPECT_EQ(chunks(writePng(colourful(9, 9), TIOParamsVals(), nullptr)).interlace, 0);
  EXPECT_LT(writePng(colourful(64, 64), TIOParamsVals(), nullptr).size(),
            writePng(colourful(64, 64), flat, nullptr).size());
}

TEST(PngWrite, FailureRaisesTheMessage) {
  try {
    // An empty bitmap cannot be written, so writePng must throw PngWriteError with this message.
    writePng(TFVBitmap(), TIOParamsVals(), nullptr);
    FAIL() << "no exception";
  } catch (const PngWriteError& e) {
    EXPECT_STREQ(e.what(), "Error on creating PNG");
  }
}

TEST(PngWrite, SaveByFormatCode) {
  Picture pic;
  pic.bitmap = colourful(3, 3);
  for (ImageFormat f : {ImageFormat::TIF, ImageFormat::BMP, ImageFormat::PNG, ImageFormat::TGA}) {
    std::vector<std::uint8_t> d = savePicture(pic, f);
    ASSERT_GE(d.size(), 8u) << int(f);
    // Byte 1 of the PNG signature is 'P', so each of these format codes yields PNG output here; a
    // TIFF would start with II or MM and a BMP with BM.
    EXPECT_EQ(d[1], 'P');
  }
  // Unknown and WMF give an empty vector instead of an exception.
  EXPECT_TRUE(savePicture(pic, ImageFormat::Unknown).empty());
  EXPECT_TRUE(savePicture(pic, ImageFormat::WMF).empty()) << "no metafile to write";
}

}  // namespace
