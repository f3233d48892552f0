// PCX reader: header, run-length lines that may run on into the next line, plane layouts.
#include "imaging/pcx_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rivaze::imaging {

namespace {

constexpr std::size_t kHeaderSize = 128, kPaletteSize = 768;

struct Header {
  int version = 0, encoding = 0, bits = 0, planes = 0, bytesPerLine = 0;
  int width = 0, height = 0, dpiX = 0, dpiY = 0;
};

enum class Layout { Unsupported, Mono, Nibble16, Indexed256, Rgb, Planar16 };

// Little-endian 16-bit value at offset (caller checked the bounds).
int le16(Bytes d, std::size_t off) { return d[off] | (d[off + 1] << 8); }

// Reads and checks the 128-byte header; false when it is not a PCX header we take.
bool parseHeader(Bytes d, Header& h) {
  if (d.size() < kHeaderSize || d[0] != 10 || d[3] > 8 || d[2] > 1) return false;
  h.version = d[1];
  h.encoding = d[2];
  h.bits = d[3];
  h.width = le16(d, 8) - le16(d, 4) + 1;
  h.height = le16(d, 10) - le16(d, 6) + 1;
  h.dpiX = le16(d, 12);
  h.dpiY = le16(d, 14);
  h.planes = d[65];
  h.bytesPerLine = le16(d, 66);
  return h.width > 0 && h.height > 0 && h.width <= kMaxDimension && h.height <= kMaxDimension;
}

// The plane layout of a header.
Layout layoutOf(const Header& h) {
  static const struct { int planes, bits; Layout layout; } kLayouts[] = {
      {1, 1, Layout::Mono}, {1, 4, Layout::Nibble16}, {1, 8, Layout::Indexed256},
      {3, 8, Layout::Rgb},  {4, 1, Layout::Planar16},
  };
  for (const auto& l : kLayouts)
    if (l.planes == h.planes && l.bits == h.bits) return l.layout;
  return Layout::Unsupported;
}

// The palette the layout uses: 16 header entries or the 256 entries at the end of the data.
std::vector<Rgb> paletteOf(Bytes d, Layout layout) {
  std::size_t off = 16, n = 16;
  if (layout == Layout::Indexed256) {
    if (d.size() < kHeaderSize + kPaletteSize) return {};
    off = d.size() - kPaletteSize, n = 256;
  } else if (layout != Layout::Nibble16 && layout != Layout::Planar16) {
    return {};
  }
  std::vector<Rgb> pal(n);
  for (std::size_t i = 0; i < n; ++i) pal[i] = Rgb{d[off + 3 * i], d[off + 3 * i + 1], d[off + 3 * i + 2]};
  return pal;
}

// The line data, plain or run-length coded; a run left over at a line's end goes on into the next.
class LineReader {
 public:
  LineReader(Bytes d, bool rle) : d_(d), rle_(rle) {}
  // Fills n bytes; returns how many the data still had.
  std::size_t read(std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      if (runLeft_ > 0) {
        std::size_t k = std::min(runLeft_, n - i);
        std::memset(out + i, runValue_, k);
        i += k, runLeft_ -= k;
        continue;
      }
      if (pos_ >= d_.size()) break;
      std::uint8_t b = d_[pos_++];
      if (rle_ && b >= 0xC0) {
        if (pos_ >= d_.size()) break;
        runLeft_ = b & 0x3F;
        runValue_ = d_[pos_++];
      } else {
        out[i++] = b;
      }
    }
    return i;
  }

 private:
  Bytes d_;
  bool rle_;
  std::size_t pos_ = 0, runLeft_ = 0;
  std::uint8_t runValue_ = 0;
};

// Stores colour c at pixel x of a 24-bit row.
inline void put(std::uint8_t* row, int x, const Rgb& c) {
  row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
}

// Converts one decoded line (its planes one after another) into bitmap row y.
void paintLine(TFVBitmap& bmp, int y, const std::uint8_t* line, int bpl, Layout layout,
               const std::vector<Rgb>& pal) {
  std::uint8_t* row = bmp.scanLine(y);
  int w = bmp.width();
  switch (layout) {
    case Layout::Mono:
      std::memcpy(row, line, (std::size_t(w) + 7) / 8);
      break;
    case Layout::Nibble16:
      for (int x = 0; x < w; ++x) put(row, x, pal[(line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
      break;
    case Layout::Indexed256:
      for (int x = 0; x < w; ++x) put(row, x, pal[line[x]]);
      break;
    case Layout::Rgb:
      for (int x = 0; x < w; ++x) put(row, x, Rgb{line[x], line[bpl + x], line[2 * bpl + x]});
      break;
    case Layout::Planar16:
      for (int x = 0; x < w; ++x) {
        int bit = 7 - (x & 7), i = 0;
        for (int p = 0; p < 4; ++p) i |= ((line[p * bpl + (x >> 3)] >> bit) & 1) << p;
        put(row, x, pal[std::size_t(i)]);
      }
      break;
    case Layout::Unsupported:
      break;
  }
}

}  // namespace

bool PcxDecoder::sniff(Bytes d) {
  return (d.size() >= 2 && d[0] == 10 && d[1] <= 5) || (d.size() >= 3 && std::memcmp(d.data(), "PCX", 3) == 0);
}

std::unique_ptr<ImageDecoder> PcxDecoder::create(Bytes data) { return std::make_unique<PcxDecoder>(data); }

// Size, depth, resolution and palette from the header.
bool PcxDecoder::readHeader(TIOParamsVals& p) {
  Header h;
  if (!parseHeader(data_, h)) return false;
  p.width = h.width;
  p.height = h.height;
  p.bitsPerSample = h.bits;
  p.samplesPerPixel = h.planes;
  p.pcxVersion = h.version;
  if (h.dpiX > 0) {
    p.dpiX = h.dpiX;
    p.dpiY = h.dpiY > 0 ? h.dpiY : h.dpiX;
  }
  p.palette = paletteOf(data_, layoutOf(h));
  size_ = QSize(h.width, h.height);
  return true;
}

// Decodes the lines into a 1-bit or 24-bit bitmap.
void PcxDecoder::decode(Picture& out) {
  Header h;
  if (!readHeader(out.params) || !parseHeader(data_, h)) {
    out.rejected = true;
    return;
  }
  Layout layout = layoutOf(h);
  std::vector<Rgb> pal = paletteOf(data_, layout);
  std::size_t lineBytes = std::size_t(h.bytesPerLine) * std::size_t(h.planes);
  std::size_t payload = data_.size() - kHeaderSize;
  // A run of two bytes yields at most 63 bytes; plain data one byte per byte.
  std::uint64_t describable = h.encoding ? std::uint64_t(payload) * 32 + 63 : payload;
  bool fits = std::uint64_t(h.bytesPerLine) * 8 >= std::uint64_t(h.width) * std::uint64_t(h.bits) &&
              std::uint64_t(lineBytes) * std::uint64_t(h.height) <= describable;
  bool haveTable = layout == Layout::Mono || layout == Layout::Rgb || !pal.empty();
  PixelFormat fmt = layout == Layout::Mono ? PixelFormat::Mono1 : PixelFormat::Bgr24;
  if (layout == Layout::Unsupported || !fits || !haveTable || !out.bitmap.allocate(h.width, h.height, fmt)) {
    out.rejected = true;
    return;
  }
  LineReader lines(data_.subspan(kHeaderSize), h.encoding == 1);
  std::vector<std::uint8_t> line(lineBytes);
  for (int y = 0; y < h.height; ++y) {
    std::size_t got = lines.read(line.data(), lineBytes);
    if (got == 0) break;
    std::fill(line.begin() + std::ptrdiff_t(got), line.end(), 0);
    paintLine(out.bitmap, y, line.data(), h.bytesPerLine, layout, pal);
    if (got < lineBytes) break;
  }
}

}  // namespace rivaze::imaging
