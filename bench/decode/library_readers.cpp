// GIF, TIFF and PCX cases against reference decoders in the same run: giflib for GIF (to its
// index raster), libtiff for TIFF (twice: strips into a picture buffer with no colour conversion,
// and TIFFReadRGBAImage, which like ours delivers displayable pixels), Pillow for PCX (a Python
// script timed by this program). The pictures are generated 2048 x 2048, photo-like and
// drawing-like, and encoded by giflib, libtiff and a small PCX writer here.
#include "bench.h"

#include "imaging/image_decoder.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace rivaze::imaging;
using Buffer = std::vector<std::uint8_t>;

namespace decodebench {

namespace {

// Every picture is kSize x kSize, so kMegapixels is 2048 * 2048 / 1e6 = 4.194304. report divides
// this by a time to give MP/s.
constexpr int kSize = 2048;
constexpr double kMegapixels = double(kSize) * kSize / 1e6;

// ---- pictures ----

struct Rgb8 {
  // encodeTiff copies these three bytes straight into an RGB row, so the field order r, g, b is
  // the sample order written.
  std::uint8_t r, g, b;
};

// Smooth colour fields with fine noise, like a photograph.
Rgb8 photo(int x, int y) {
  // n is the top 5 bits of a hash of the position (0..31), and c adds n - 16 to each channel.
  // Every pixel therefore gets noise of -16..+15 on top of the smooth field, clamped to 0..255.
  unsigned n = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27;
  auto c = [&](double v) { return std::uint8_t(std::clamp(v + double(n) - 16, 0.0, 255.0)); };
  return {c(127 + 120 * std::sin(x / 97.0 + y / 151.0)), c(255.0 * x / kSize), c(127 + 120 * std::cos(y / 73.0))};
}

// Flat shapes on white, like a drawing.
Rgb8 drawing(int x, int y) {
  // Red 200 x 150 rectangles sit in the 256-pixel cells whose cell column plus row is a multiple
  // of 3. For example, x = 10, y = 10 is cell (0, 0) and is red.
  if ((x / 256 + y / 256) % 3 == 0 && x % 256 < 200 && y % 256 < 150) return {200, 30, 40};
  int dx = x - 1024, dy = y - 1024;
  // This is a black ring of radius 600 around the centre. |d² - 360000| < 6000 gives a band about
  // 5 pixels wide on each side of the circle.
  if (std::abs(dx * dx + dy * dy - 600 * 600) < 6000) return {0, 0, 0};
  // Blue diagonal stripes, 4 pixels wide, repeat every 512 along x + y.
  if ((x + y) % 512 < 4) return {20, 90, 220};
  return {255, 255, 255};
}

using Painter = Rgb8 (*)(int, int);

// Palette index of a colour: 3-3-2 bits.
std::uint8_t index332(Rgb8 c) { return std::uint8_t((c.r & 0xE0) | ((c.g & 0xE0) >> 3) | (c.b >> 6)); }

// Black-and-white version: ordered dither of the luminance.
bool isBlack(Rgb8 c, int x, int y) {
  // Each pixel's 4 x 4 matrix entry (0..15) is its threshold.
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Luminance weights 3:6:1 over 10. lum * 16 / 256 then maps it to a level 0..15. A grey of 128
  // gives level 8, so the 9 positions holding 0..8 turn black.
  int lum = (c.r * 3 + c.g * 6 + c.b) / 10;
  return lum * 16 / 256 <= bayer[y & 3][x & 3];
}

// ---- encoders (reference libraries; PCX by hand) ----

int gifWrite(GifFileType* g, const GifByteType* data, int len) {
  // UserData is the Buffer given to EGifOpen. Each block giflib emits is appended, and returning
  // len reports all bytes written.
  auto* out = static_cast<Buffer*>(g->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

// A 256-colour GIF written by giflib.
Buffer encodeGif(Painter paint) {
  Buffer out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  // Entry i turns the 3-3-2 bits of index332 back into a colour near the middle of each bit range.
  // Each written index then shows roughly the colour it came from.
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i)
    map->Colors[i] = GifColorType{GifByteType((i & 0xE0) | 0x10), GifByteType(((i << 3) & 0xE0) | 0x10),
                                  GifByteType(((i << 6) & 0xC0) | 0x20)};
  EGifPutScreenDesc(g, kSize, kSize, 8, 0, map);
  // There is one frame covering the whole screen, not interlaced, with no local map, so the global
  // 3-3-2 map applies.
  EGifPutImageDesc(g, 0, 0, kSize, kSize, false, nullptr);
  std::vector<GifPixelType> row(kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) row[std::size_t(x)] = index332(paint(x, y));
    EGifPutLine(g, row.data(), kSize);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// In-memory file for libtiff and giflib (the buffer is only written in write mode).
struct MemFile {
  Buffer* data;
  toff_t pos = 0;
};

// memRead clamps the count to the bytes left, never below zero, even when a seek put pos past the
// end. With size 100, pos 90 and n 20, it copies 10.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  tmsize_t k = std::max<tmsize_t>(0, std::min<tmsize_t>(n, tmsize_t(m->data->size()) - tmsize_t(m->pos)));
  if (k > 0) std::memcpy(buf, m->data->data() + m->pos, std::size_t(k));
  m->pos += toff_t(k);
  return k;
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  // A write past the end grows the buffer first. Any gap left by a seek beyond the end is filled
  // with zeros by resize.
  if (m->pos + toff_t(n) > m->data->size()) m->data->resize(m->pos + toff_t(n));
  std::memcpy(m->data->data() + m->pos, buf, std::size_t(n));
  m->pos += toff_t(n);
  return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  // SEEK_END offsets from the buffer size, SEEK_CUR from pos, and anything else from zero.
  m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->data->size() + off;
  return m->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data->size(); }
// Returning 0 reports no mapping, so libtiff reads through memRead.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

TIFF* memOpen(MemFile& m, const char* mode) {
  // The TIFF keeps a pointer to m, so each caller closes it before m goes out of scope.
  return TIFFClientOpen("mem", mode, &m, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

// compression is a libtiff code. A predictor above 1 is written as its own tag. bilevel chooses
// 1-bit min-is-white over 8-bit RGB.
struct TiffCase {
  const char* name;
  int compression, predictor;
  bool bilevel;
};

// A TIFF of the picture written by libtiff: RGB 8-bit, or 1-bit min-is-white for the bilevel cases.
Buffer encodeTiff(Painter paint, const TiffCase& c) {
  Buffer out;
  MemFile m{&out};
  TIFF* t = memOpen(m, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.bilevel ? 1 : 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bilevel ? 1 : 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
  if (c.predictor > 1) TIFFSetField(t, TIFFTAG_PREDICTOR, c.predictor);
  if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  // A bilevel picture is one strip. RGB uses 64 rows a strip: 32 strips of 64 * 2048 * 3 = 393,216
  // bytes before compression.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.bilevel ? kSize : 64);
  Buffer row(std::size_t(kSize) * 3);
  for (int y = 0; y < kSize; ++y) {
    // The row is cleared each time because the bilevel branch only ORs in black bits. Those bits
    // use the first 256 of its 6,144 bytes.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < kSize; ++x) {
      Rgb8 p = paint(x, y);
      if (c.bilevel) {
        // The most significant bit is leftmost: x = 9 sets 0x40 in byte 1. Under min-is-white a
        // set bit shows black.
        if (isBlack(p, x, y)) row[std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
      } else {
        std::memcpy(&row[std::size_t(x) * 3], &p, 3);
      }
    }
    TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
  }
  TIFFClose(t);
  return out;
}

// A run-length PCX of three 8-bit planes.
Buffer encodePcx(Painter paint) {
  // This is the 128-byte PCX header with zeros elsewhere: manufacturer 10, version 5, run-length
  // encoding, and 8 bits per plane. Then come xmax and ymax of 2047 little-endian, 72 dpi, 3
  // planes, and 2048 bytes per plane line.
  Buffer out(128, 0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  out[8] = out[10] = (kSize - 1) & 255, out[9] = out[11] = (kSize - 1) >> 8;
  out[12] = out[14] = 72;
  out[65] = 3;
  out[66] = kSize & 255, out[67] = kSize >> 8;
  Buffer line(std::size_t(kSize) * 3);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Rgb8 p = paint(x, y);
      // A scanline holds the red, green and blue planes one after another, 2048 bytes each.
      line[std::size_t(x)] = p.r, line[std::size_t(kSize + x)] = p.g, line[std::size_t(2 * kSize + x)] = p.b;
    }
    for (std::size_t i = 0; i < line.size();) {
      std::size_t j = i;
      while (j < line.size() && line[j] == line[i] && j - i < 63) ++j;
      // A lone byte of 0xC0 or above would read as a count, so it is written as a run of one. A
      // single 0xC8 becomes C1 C8.
      if (j - i > 1 || line[i] >= 0xC0) out.insert(out.end(), {std::uint8_t(0xC0 | (j - i)), line[i]});
      else out.push_back(line[i]);
      i = j;
    }
  }
  return out;
}

// ---- reference decoders ----

int gifRead(GifFileType* g, GifByteType* buf, int n) {
  // giflib's read callback reuses memRead on the MemFile handed to DGifOpen.
  auto* m = static_cast<MemFile*>(g->UserData);
  return int(memRead(m, buf, n));
}

// giflib: the whole file into its index raster.
bool giflibDecode(const Buffer& data) {
  // const_cast is needed for MemFile's type. In read mode only memRead runs, and it never writes
  // to the buffer.
  MemFile m{const_cast<Buffer*>(&data)};
  int err = 0;
  GifFileType* g = DGifOpen(&m, gifRead, &err);
  if (!g) return false;
  // DGifSlurp decodes every frame into giflib's rasters. The case fails unless at least one frame
  // came out.
  bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount > 0;
  DGifCloseFile(g, &err);
  return ok;
}

// libtiff: every strip decompressed into one picture-sized buffer (no colour conversion).
bool libtiffDecode(const Buffer& data) {
  MemFile m{const_cast<Buffer*>(&data)};
  TIFF* t = memOpen(m, "r");
  if (!t) return false;
  std::size_t stripSize = std::size_t(TIFFStripSize(t)), n = TIFFNumberOfStrips(t);
  // stripSize * n is 32 * 393,216 bytes for RGB. For bilevel it is one strip of 2048 * 256 bytes.
  std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[stripSize * n]);
  bool ok = true;
  for (tstrip_t s = 0; s < n; ++s)
    ok = ok && TIFFReadEncodedStrip(t, s, image.get() + s * stripSize, tmsize_t(stripSize)) >= 0;
  TIFFClose(t);
  return ok;
}

// libtiff: the picture as displayable RGBA pixels (its colour conversion included).
bool libtiffRgbaDecode(const Buffer& data) {
  MemFile m{const_cast<Buffer*>(&data)};
  TIFF* t = memOpen(m, "r");
  if (!t) return false;
  // The buffer holds 2048 * 2048 pixels of 32 bits, 16 MiB. TOPLEFT puts row 0 at the top, and the
  // final 0 keeps reading past errors.
  std::unique_ptr<std::uint32_t[]> image(new std::uint32_t[std::size_t(kSize) * kSize]);
  bool ok = TIFFReadRGBAImageOriented(t, kSize, kSize, image.get(), ORIENTATION_TOPLEFT, 0) == 1;
  TIFFClose(t);
  return ok;
}

// ---- timing ----

// Our decode of data as format f; true when it gave a full-size picture.
bool oursDecode(const Buffer& data, ImageFormat f) {
  Picture p = readPicture(data, f);
  // Both dimensions must match, so a picture decoded at the wrong size counts as a failed decode.
  return !p.rejected && p.bitmap.width() == kSize && p.bitmap.height() == kSize;
}

// Pillow's best time for each PCX file, from a script run in this process's run.
std::vector<double> pillowTimes(const std::vector<std::string>& files, int rounds) {
  // For each file argument the script keeps Pillow's best open-plus-load time over the rounds and
  // prints it. That gives one number per file, in argument order.
  std::string cmd = "/usr/bin/python3 -c \"import sys,time\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                    " b=9e9\n for i in range(" + std::to_string(rounds) + "):\n"
                    "  t=time.perf_counter(); im=Image.open(f); im.load(); b=min(b,time.perf_counter()-t)\n"
                    " print(b)\" ";
  for (const std::string& f : files) cmd += " '" + f + "'";
  std::vector<double> out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
    pclose(p);
  }
  return out;
}

}  // namespace

void benchLibraryReaders(const Options& o) {
  // Muting libtiff's warnings keeps them out of the report lines.
  TIFFSetWarningHandler(nullptr);
  const struct {
    const char* name;
    Painter paint;
  } kinds[] = {{"photo", photo}, {"drawing", drawing}};
  const int r = o.rounds;

  std::printf("GIF, 2048 x 2048, 256 colours (reference: giflib)\n");
  for (const auto& k : kinds) {
    std::string name = std::string("gif ") + k.name;
    if (!wanted(o, name)) continue;
    Buffer g = encodeGif(k.paint);
    // best fails the whole program if a decode returns false. The ratio in report is reference
    // time over ours.
    report(name, g.size(), kMegapixels, best(r, [&] { return oursDecode(g, ImageFormat::GIF); }),
           best(r, [&] { return giflibDecode(g); }), "giflib");
  }

  std::printf("TIFF, 2048 x 2048 (references: libtiff strips into one buffer, no colour conversion;\n"
              "libtiff RGBA: TIFFReadRGBAImage, displayable pixels like ours)\n");
  const TiffCase tiffs[] = {
      {"none", COMPRESSION_NONE, 1, false},      {"lzw", COMPRESSION_LZW, 1, false},
      {"lzw+predictor", COMPRESSION_LZW, 2, false}, {"packbits", COMPRESSION_PACKBITS, 1, false},
      {"bilevel huffman", COMPRESSION_CCITTRLE, 1, true}, {"bilevel g3 2-d", COMPRESSION_CCITTFAX3, 1, true},
      {"bilevel g4", COMPRESSION_CCITTFAX4, 1, true},
  };
  for (const auto& k : kinds)
    for (const TiffCase& c : tiffs) {
      std::string name = std::string("tiff ") + k.name + " " + c.name;
      if (!wanted(o, name)) continue;
      Buffer t = encodeTiff(k.paint, c);
      // Ours is timed once and shared, so both libtiff lines of a case compare against the same
      // time.
      double ours = best(r, [&] { return oursDecode(t, ImageFormat::TIF); });
      report(name, t.size(), kMegapixels, ours, best(r, [&] { return libtiffDecode(t); }), "libtiff");
      report(name, t.size(), kMegapixels, ours, best(r, [&] { return libtiffRgbaDecode(t); }), "libtiff RGBA");
    }

  std::printf("PCX, 2048 x 2048, 3 planes run-length (reference: Pillow, timed by a script in this run)\n");
  std::vector<std::string> files;
  std::vector<Buffer> pcx;
  std::vector<const char*> names;
  for (const auto& k : kinds) {
    if (!wanted(o, std::string("pcx ") + k.name)) continue;
    pcx.push_back(encodePcx(k.paint));
    names.push_back(k.name);
    // The process id in the name keeps parallel runs from overwriting each other's files. Only
    // wanted kinds are written, so files, pcx and names stay aligned by index.
    files.push_back("/tmp/rivaze_bench_" + std::string(k.name) + "_" + std::to_string(getpid()) + ".pcx");
    std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(pcx.back().data()),
                                                        std::streamsize(pcx.back().size()));
  }
  // A single Python process times every file, and its results match files by position.
  std::vector<double> pillow = files.empty() ? std::vector<double>() : pillowTimes(files, r);
  for (std::size_t i = 0; i < files.size(); ++i) {
    double ours = best(r, [&] { return oursDecode(pcx[i], ImageFormat::PCX); });
    // Files beyond the count Pillow returned get a line with our speed alone.
    if (i < pillow.size()) report(std::string("pcx ") + names[i], pcx[i].size(), kMegapixels, ours, pillow[i], "Pillow");
    else std::printf("pcx %s: Pillow did not run; ours %.1f MP/s\n", names[i], kMegapixels / ours);
    // Each temporary PCX is deleted after its case.
    std::remove(files[i].c_str());
  }
}

}  // namespace decodebench
