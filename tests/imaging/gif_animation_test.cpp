// The animated GIF decoder: frames composed as Pillow's pictures and as the hand-made files
// expect (disposal 0-3, transparency, local tables, interlace, frames leaving the screen,
// delays of 0 and 1 hundredths), a cut-off stream, the memory cap over 65,535 frames, and
// files that are no animation at all.
#include "imaging/gif_animation.h"

#include "gif_tiff_pcx_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rivaze::imaging {
namespace {

using testing::fixturePath;
using testing::readFile;

struct ExpectedFrames {
  int width = 0, height = 0, loops = 0;
  std::vector<int> delays;
  std::vector<std::vector<std::uint8_t>> rgba;
};

// Reads NAME.frames (see make_gif_animation_fixtures.py).
ExpectedFrames readFrames(const std::string& name) {
  const std::vector<std::uint8_t> d = readFile(fixturePath("gifanim", name + ".frames"));
  ExpectedFrames e;
  std::size_t pos = 0;
  auto line = [&] {
    std::string s;
    while (pos < d.size() && d[pos] != '\n') s += char(d[pos++]);
    ++pos;
    return s;
  };
  int count = 0;
  std::sscanf(line().c_str(), "%d %d %d %d", &e.width, &e.height, &count, &e.loops);
  const std::size_t bytes = std::size_t(e.width) * std::size_t(e.height) * 4;
  for (int i = 0; i < count && pos < d.size(); ++i) {
    e.delays.push_back(std::atoi(line().c_str()));
    e.rgba.emplace_back(d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(pos + bytes));
    pos += bytes;
  }
  return e;
}

// The frame as RGBA bytes (transparent pixels all 0).
std::vector<std::uint8_t> rgbaOf(const QImage& img) {
  const QImage c = img.convertToFormat(QImage::Format_RGBA8888);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < c.height(); ++y) {
    const std::uint8_t* line = c.constScanLine(y);
    for (int x = 0; x < c.width(); ++x) {
      const std::uint8_t* px = line + x * 4;
      if (px[3] == 0) out.insert(out.end(), {0, 0, 0, 0});
      else out.insert(out.end(), px, px + 4);
    }
  }
  return out;
}

// The first differing pixel of two RGBA buffers as "x,y", or "" when equal.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width) {
  if (a.size() != b.size()) return "size";
  for (std::size_t i = 0; i < a.size(); i += 4)
    if (std::memcmp(&a[i], &b[i], 4) != 0)
      return std::to_string(i / 4 % std::size_t(width)) + "," + std::to_string(i / 4 / std::size_t(width));
  return "";
}

TEST(GifAnimation, FramesMatchTheirPictures) {
  for (const char* name : {"pillow", "disposal"}) {
    SCOPED_TRACE(name);
    const ExpectedFrames e = readFrames(name);
    const GifAnimation a = decodeGifAnimation(readFile(fixturePath("gifanim", std::string(name) + ".gif")));
    EXPECT_EQ(a.size, QSize(e.width, e.height));
    EXPECT_EQ(a.loops, e.loops);
    EXPECT_FALSE(a.truncated);
    ASSERT_EQ(a.frames.size(), e.delays.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
      EXPECT_EQ(a.frames[i].delayMs, e.delays[i]) << "frame " << i;
      EXPECT_EQ(firstDifference(rgbaOf(a.frames[i].image), e.rgba[i], e.width), "") << "frame " << i;
    }
  }
}

TEST(GifAnimation, ACutStreamKeepsTheFramesBeforeIt) {
  const ExpectedFrames e = readFrames("disposal");
  const GifAnimation a = decodeGifAnimation(readFile(fixturePath("gifanim", "truncated.gif")));
  EXPECT_TRUE(a.truncated);
  ASSERT_GE(a.frames.size(), 3u);
  ASSERT_LE(a.frames.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(firstDifference(rgbaOf(a.frames[i].image), e.rgba[i], e.width), "") << i;
}

// A GIF of n frames of 1 x 1 pixel, each a literal LZW stream.
std::vector<std::uint8_t> tinyFrames(int n) {
  std::vector<std::uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255};
  for (int i = 0; i < n; ++i) {
    const std::uint8_t frame[] = {0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    d.insert(d.end(), std::begin(frame), std::end(frame));
  }
  d.push_back(0x3b);
  return d;
}

TEST(GifAnimation, ManyFramesStayWithinTheMemoryCap) {
  const std::vector<std::uint8_t> d = tinyFrames(65535);
  const GifAnimation all = decodeGifAnimation(d);
  EXPECT_EQ(all.frames.size(), 65535u);
  EXPECT_FALSE(all.truncated);
  EXPECT_EQ(all.frames.back().image.pixel(0, 0), qRgb(255, 0, 0));
  // A cap of 1000 frames' pixels keeps the first 1000 frames and says the rest was left.
  const GifAnimation capped = decodeGifAnimation(d, 1000 * 4);
  EXPECT_EQ(capped.frames.size(), 1000u);
  EXPECT_TRUE(capped.truncated);
}

TEST(GifAnimation, NoAnimationFromOtherData) {
  struct Case { const char* what; std::vector<std::uint8_t> data; };
  std::vector<std::uint8_t> huge = tinyFrames(1);
  huge[6] = huge[7] = huge[8] = huge[9] = 0xff;  // a 65535 x 65535 screen
  std::vector<std::uint8_t> noFrames = tinyFrames(0);
  const Case cases[] = {{"empty", {}}, {"png", {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                        {"huge screen", huge}, {"no frames", noFrames}, {"header only", {'G', 'I', 'F', '8', '9', 'a'}}};
  for (const Case& c : cases) EXPECT_TRUE(decodeGifAnimation(c.data).isNull()) << c.what;
}

}  // namespace
}  // namespace rivaze::imaging
