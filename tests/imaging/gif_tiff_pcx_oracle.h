// Helpers of the GIF, TIFF and PCX tests: fixture files and the pixels another decoder produced
// for them (binary PBM or PPM written by ImageMagick), compared with ours.
#pragma once

#include "imaging/image_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace rivaze::imaging::testing {

// Path of a file under tests/imaging/data/<kind>/.
inline std::string fixturePath(const std::string& kind, const std::string& name) {
  return std::string(RIVAZE_SOURCE_DIR) + "/tests/imaging/data/" + kind + "/" + name;
}

// Whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Pixels of a P4 (bits, 1 = black) or P6 (8-bit RGB) file as 0x00RRGGBB.
struct Expected {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};

inline Expected readNetpbm(const std::string& path) {
  Expected e;
  std::vector<std::uint8_t> d = readFile(path);
  std::size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < d.size()) {
      char c = char(d[pos]);
      if (c == '#') {
        while (pos < d.size() && d[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
        if (!t.empty()) return t;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  std::string magic = token();
  e.width = std::atoi(token().c_str());
  e.height = std::atoi(token().c_str());
  if (magic == "P6") token();  // maximum value
  std::size_t n = std::size_t(e.width) * std::size_t(e.height);
  e.rgb.resize(n);
  if (magic == "P6" && d.size() >= pos + 3 * n) {
    for (std::size_t i = 0; i < n; ++i)
      e.rgb[i] = (std::uint32_t(d[pos + 3 * i]) << 16) | (d[pos + 3 * i + 1] << 8) | d[pos + 3 * i + 2];
  } else if (magic == "P4") {
    std::size_t rowBytes = (std::size_t(e.width) + 7) / 8;
    for (int y = 0; y < e.height; ++y)
      for (int x = 0; x < e.width; ++x) {
        std::size_t at = pos + std::size_t(y) * rowBytes + std::size_t(x) / 8;
        bool black = at < d.size() && (d[at] & (0x80 >> (x % 8)));
        e.rgb[std::size_t(y) * std::size_t(e.width) + std::size_t(x)] = black ? 0 : 0xFFFFFF;
      }
  } else {
    e.width = e.height = 0;
    e.rgb.clear();
  }
  return e;
}

// Whether the first `rows` rows of the bitmap equal the expected pixels, each channel within
// tolerance; names the first pixel that differs.
inline ::testing::AssertionResult samePixels(const TFVBitmap& bmp, const Expected& e, int tolerance = 0,
                                             int rows = -1) {
  if (e.width == 0) return ::testing::AssertionFailure() << "no expected pixels";
  if (bmp.width() != e.width || bmp.height() != e.height)
    return ::testing::AssertionFailure() << "size " << bmp.width() << "x" << bmp.height() << ", expected "
                                         << e.width << "x" << e.height;
  if (rows < 0) rows = e.height;
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < e.width; ++x) {
      std::uint32_t got = bmp.pixelRgb(x, y), want = e.rgb[std::size_t(y) * std::size_t(e.width) + std::size_t(x)];
      for (int s = 0; s < 24; s += 8) {
        int diff = std::abs(int((got >> s) & 255) - int((want >> s) & 255));
        if (diff > tolerance) {
          if (bad++ == 0)
            first << std::hex << "pixel (" << std::dec << x << "," << y << ") is " << std::hex << got
                  << ", expected " << want;
          break;
        }
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; first: " << first.str();
  return ::testing::AssertionSuccess();
}

}  // namespace rivaze::imaging::testing
