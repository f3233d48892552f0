// Helpers of the BMP, icon, JPEG, PNG and metafile tests: fixture files, the pixels another
// decoder produced for them (binary P6 colour and P5 alpha), and comparison with ours.
#pragma once

#include "imaging/formats.h"
#include "imaging/image_decoder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rivaze::imaging::oracle {

// Path of a file under tests/imaging/data/<kind>/.
inline std::string dataPath(const std::string& kind, const std::string& name) {
  return std::string(RIVAZE_SOURCE_DIR) + "/tests/imaging/data/" + kind + "/" + name;
}

// Whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A P5 or P6 picture: width, height, channels and samples.
struct Netpbm {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> samples;
};

inline Netpbm readPnm(const std::string& path) {
  Netpbm e;
  std::vector<std::uint8_t> d = fileBytes(path);
  std::size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < d.size()) {
      char c = char(d[pos]);
      if (c == '#' && t.empty()) {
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
  token();  // maximum value; one whitespace byte was consumed after it
  e.channels = magic == "P6" ? 3 : 1;
  std::size_t n = std::size_t(e.width) * std::size_t(e.height) * std::size_t(e.channels);
  if (pos + n <= d.size()) e.samples.assign(d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(pos + n));
  return e;
}

// Decodes a fixture by content, as the player does for embedded files.
inline Picture decodeFile(const std::string& path, bool headerOnly = false) {
  std::vector<std::uint8_t> d = fileBytes(path);
  Bytes b(d.data(), d.size());
  return readPicture(b, formatFromContent(b), headerOnly);
}

// Number of pixels whose colour differs from the P6 oracle (or -1 on a size mismatch).
inline int colourMismatches(const TFVBitmap& bmp, const Netpbm& o, std::string* first = nullptr) {
  if (bmp.width() != o.width || bmp.height() != o.height || o.channels != 3) return -1;
  int bad = 0;
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) {
      const std::uint8_t* s = &o.samples[(std::size_t(y) * std::size_t(o.width) + std::size_t(x)) * 3];
      std::uint32_t want = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
      std::uint32_t got = bmp.pixelRgb(x, y);
      if (got != want) {
        if (!bad && first) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "first at (%d,%d): got %06X want %06X", x, y, got, want);
          *first = buf;
        }
        ++bad;
      }
    }
  return bad;
}

// Number of alpha values that differ from the P5 oracle (or -1 on a size mismatch).
inline int alphaMismatches(const AlphaChannel& a, const Netpbm& o) {
  if (a.bitmap.width() != o.width || a.bitmap.height() != o.height || o.channels != 1) return -1;
  int bad = 0;
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x)
      bad += a.at(x, y) != o.samples[std::size_t(y) * std::size_t(o.width) + std::size_t(x)];
  return bad;
}

// A GUI application for tests that draw text (offscreen unless a platform is chosen).
inline void ensureGuiApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_imaging";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// Little-endian writers for hand-made files.
inline void put16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
inline void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

}  // namespace rivaze::imaging::oracle
