// Windows bitmap reader.
#include "imaging/bmp.h"

#include "imaging/byte_io.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rivaze::imaging {

namespace {

enum : int { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Dots per inch from pixels per metre; 0 gives the screen's.
int dpiFromPpm(int ppm) { return ppm > 0 ? std::max(1, int(ppm * 2.54 / 100.0 + 0.5)) : screenDpi(); }

// One channel of a bit-field pixel moved to the top of its byte (low bits zero); the shifts are
// worked out once per mask.
struct Field {
  std::uint32_t mask = 0;
  int down = 0, up = 0;  // right shift to the channel's top 8 bits, then left shift to the byte's top
  explicit Field(std::uint32_t m) : mask(m) {
    if (!m) return;
    int shift = std::countr_zero(m), width = std::bit_width(m >> shift);
    down = width >= 8 ? shift + width - 8 : shift;
    up = width >= 8 ? 0 : 8 - width;
  }
  std::uint8_t at(std::uint32_t px) const { return std::uint8_t((((px & mask) >> down) << up) & 0xFF); }
};

// Writes n 16-bit pixels of a row as blue, green, red (4-byte stores but for the last pixel);
// colour gives the three bytes of a pixel value.
template <class Colour>
void write16(const std::uint8_t* s, std::uint8_t* d, int n, Colour colour) {
  int x = 0;
  for (; x + 1 < n; ++x, d += 3) {
    std::uint32_t v = colour(std::uint32_t(s[2 * x] | (s[2 * x + 1] << 8)));
    std::memcpy(d, &v, 4);
  }
  if (x < n) {
    std::uint32_t v = colour(std::uint32_t(s[2 * x] | (s[2 * x + 1] << 8)));
    std::memcpy(d, &v, 3);
  }
}

// State of a run-length decode: position in image coordinates (y counted from the bottom).
struct RleSink {
  TFVBitmap& bmp;
  const PaletteLut& lut;
  bool topDown;
  int x = 0, y = 0;
  // Stores n pixels from the current position, alternating the colours of a and b (equal for
  // RLE8 runs), clipped to the row; the position advances by n either way.
  void run(unsigned n, unsigned a, unsigned b) {
    const int w = bmp.width();
    if (y < bmp.height() && x < w) {
      int k = int(std::min<unsigned>(n, unsigned(w - x)));
      std::uint8_t* p = bmp.scanLine(topDown ? y : bmp.height() - 1 - y) + 3 * x;
      for (int i = 0; i < k; ++i, p += 3) lut.store(p, (i & 1) ? b : a, x + i + 1 < w);
    }
    x = int(std::min<long long>((long long)x + n, (long long)w + 1));
  }
  // Stores one index at the current position when it lies inside the bitmap, then advances.
  void put(unsigned idx) { run(1, idx, idx); }
};

// Decodes RLE8 (nibbles = false) or RLE4 data in [pos, end); false when the data ended
// before an end-of-bitmap escape.
bool decodeRle(Bytes d, std::size_t pos, std::size_t end, bool nibbles, RleSink& s) {
  const int w = s.bmp.width(), h = s.bmp.height();
  while (pos + 1 < end && s.y < h) {
    unsigned n = d[pos], c = d[pos + 1];
    pos += 2;
    if (n > 0) {  // encoded run
      if (nibbles) s.run(n, c >> 4, c & 15);
      else s.run(n, c, c);
      continue;
    }
    if (c == 0) { s.x = 0; ++s.y; continue; }
    if (c == 1) return true;
    if (c == 2) {
      if (pos + 1 >= end) return false;
      s.x = std::min(s.x + d[pos], w + 1);
      s.y += d[pos + 1];
      pos += 2;
      continue;
    }
    std::size_t bytes = nibbles ? (c + 1) / 2 : c;
    if (end - pos < bytes) return false;
    for (unsigned i = 0; i < c && s.x <= w; ++i) {
      unsigned b = d[pos + (nibbles ? i / 2 : i)];
      s.put(nibbles ? ((i & 1) ? b & 15 : b >> 4) : b);
    }
    pos += bytes + (bytes & 1);
  }
  return s.y >= h;
}

// Reads palette entries of the given size from d at off.
std::vector<Rgb> readPalette(Bytes d, std::size_t off, int count, int entrySize) {
  std::vector<Rgb> pal;
  if (off >= d.size()) return pal;
  std::size_t avail = (d.size() - off) / std::size_t(entrySize);
  count = int(std::min<std::size_t>(std::size_t(std::max(0, count)), avail));
  pal.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = d.data() + off + std::size_t(i) * std::size_t(entrySize);
    pal.push_back(Rgb{p[2], p[1], p[0]});
  }
  return pal;
}

}  // namespace

// Padded row size.
std::size_t dibStride(int width, int bits) {
  return ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
}

// Info header parser shared with the icon reader.
bool parseDibHeader(Bytes d, std::size_t off, DibHeader& h) {
  h = DibHeader();
  std::uint32_t size = u32At(d, off);
  if (size == 12) {
    if (d.size() < off + 12) return false;
    h.headerSize = 12;
    h.width = int(u16At(d, off + 4));
    h.height = int(u16At(d, off + 6));
    h.bits = int(u16At(d, off + 10));
    h.paletteEntrySize = 3;
    h.paletteOffset = off + 12;
  } else {
    if (size < 16 || off >= d.size()) return false;
    // The first 64 bytes are used; shorter headers read the missing fields as zero.
    std::uint8_t buf[64] = {};
    std::size_t n = std::min<std::size_t>(size, 64);
    if (d.size() - off < n) return false;
    std::memcpy(buf, d.data() + off, n);
    Bytes b(buf, 64);
    h.headerSize = int(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    h.width = s32At(b, 4);
    h.height = s32At(b, 8);
    h.bits = int(u16At(b, 14));
    h.compression = int(u32At(b, 16));
    h.ppmX = s32At(b, 24);
    h.ppmY = s32At(b, 28);
    h.colorsUsed = int(std::min<std::uint32_t>(u32At(b, 32), 1u << 16));
    h.paletteOffset = off + size;
    if (size >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = u32At(b, 40 + 4 * i);
    } else if (size == 40 && h.compression == kBiBitfields) {
      for (int i = 0; i < 3; ++i) h.masks[i] = u32At(d, off + 40 + 4 * std::size_t(i));
      h.paletteOffset += 12;
    }
  }
  int count = h.colorsUsed ? h.colorsUsed : (h.bits <= 8 ? 1 << h.bits : 0);
  h.palette = readPalette(d, h.paletteOffset, std::min(count, 256), h.paletteEntrySize);
  return true;
}

// Palette entries for fast lookup.
PaletteLut::PaletteLut(const std::vector<Rgb>& palette) {
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i)
    bgr[i] = palette[i].b | (std::uint32_t(palette[i].g) << 8) | (std::uint32_t(palette[i].r) << 16);
}

// Expands 1/4/8-bit indices through the palette (4-byte stores but for the last pixel).
void expandIndexedRow(const std::uint8_t* src, std::size_t srcLen, int bits, const PaletteLut& lut,
                      std::uint8_t* dst, int width) {
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  int n = int(std::min<std::size_t>(std::size_t(width), srcLen * std::size_t(perByte)));
  if (n <= 0) return;
  const int last = n - 1;
  if (bits == 8) {
    for (int x = 0; x < last; ++x, dst += 3) lut.store(dst, src[x], true);
    lut.store(dst, src[last], false);
    return;
  }
  if (bits == 4) {
    int x = 0;
    for (; x + 2 < n; x += 2, dst += 6) {
      unsigned byte = src[x / 2];
      lut.store(dst, byte >> 4, true);
      lut.store(dst + 3, byte & 15, true);
    }
    for (; x < n; ++x, dst += 3) lut.store(dst, (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15, false);
    return;
  }
  for (int x = 0; x < n; x += perByte) {
    unsigned byte = src[x / perByte];
    for (int k = 0; k < perByte && x + k < n; ++k, dst += 3)
      lut.store(dst, (byte >> (8 - bits * (k + 1))) & mask, x + k < last);
  }
}

void expandIndexedRow(const std::uint8_t* src, std::size_t srcLen, int bits,
                      const std::vector<Rgb>& palette, std::uint8_t* dst, int width) {
  expandIndexedRow(src, srcLen, bits, PaletteLut(palette), dst, width);
}

// "BM" signature.
bool BmpDecoder::sniff(Bytes data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

std::unique_ptr<ImageDecoder> BmpDecoder::create(Bytes data) {
  return std::make_unique<BmpDecoder>(data);
}

// Parses the file and info headers once.
bool BmpDecoder::parse() {
  if (parsed_) return ok_;
  parsed_ = true;
  if (!sniff(data_) || data_.size() < 14 + 12) return ok_ = false;
  if (!parseDibHeader(data_, 14, hdr_)) return ok_ = false;
  long long h = hdr_.height < 0 ? -(long long)hdr_.height : hdr_.height;
  if (hdr_.width < 1 || h < 1 || hdr_.width > kMaxDimension || h > kMaxDimension) return ok_ = false;
  pixelOffset_ = u32At(data_, 10);
  dataEnd_ = data_.size();
  std::uint32_t fileSize = u32At(data_, 2);
  if (fileSize > pixelOffset_ && fileSize < dataEnd_) dataEnd_ = fileSize;
  size_ = QSize(hdr_.width, int(h));
  return ok_ = true;
}

// Header facts into the parameters.
void BmpDecoder::fillParams(TIOParamsVals& p) const {
  p.width = size_.width();
  p.height = size_.height();
  p.bitsPerSample = hdr_.bits <= 8 ? hdr_.bits : 8;
  p.samplesPerPixel = hdr_.bits <= 8 ? 1 : 3;
  p.dpiX = dpiFromPpm(hdr_.ppmX);
  p.dpiY = dpiFromPpm(hdr_.ppmY);
  p.palette = hdr_.palette;
  p.bmpHeaderSize = hdr_.headerSize;
  p.bmpCompression = hdr_.compression;
}

bool BmpDecoder::readHeader(TIOParamsVals& params) {
  if (!parse()) return false;
  fillParams(params);
  return true;
}

// Decodes the pixels by bit count and compression.
void BmpDecoder::decode(Picture& out) {
  if (!parse()) { out.rejected = true; return; }
  fillParams(out.params);
  const int w = size_.width(), h = size_.height(), bits = hdr_.bits, comp = hdr_.compression;
  const bool topDown = hdr_.height < 0;
  const bool rle = (bits == 8 && comp == kBiRle8) || (bits == 4 && comp == kBiRle4);
  const bool plain = comp == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool fields = comp == kBiBitfields && (bits == 16 || bits == 32);
  if (!rle && !plain && !fields) { out.rejected = true; return; }
  std::size_t avail = pixelOffset_ < dataEnd_ ? dataEnd_ - pixelOffset_ : 0;
  if (!plausiblePixels(w, h, avail, rle ? 512.0 : 8.0 / bits)) { out.rejected = true; return; }

  const auto& pal = hdr_.palette;
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  bool monoCopy = bits == 1 && (pal.size() < 2 || (pal[0] == black && pal[1] == white));
  bool monoInvert = bits == 1 && pal.size() >= 2 && pal[0] == white && pal[1] == black;
  PixelFormat pf = (monoCopy || monoInvert) ? PixelFormat::Mono1 : PixelFormat::Bgr24;
  if (!out.bitmap.allocate(w, h, pf)) { out.rejected = true; return; }

  if (rle) {
    const PaletteLut lut(pal);
    RleSink sink{out.bitmap, lut, topDown};
    if (!decodeRle(data_, pixelOffset_, dataEnd_, bits == 4, sink)) out.rejected = true;
    return;
  }

  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (fields) std::copy(hdr_.masks, hdr_.masks + 3, masks);
  const std::size_t stride = dibStride(w, bits);
  const PaletteLut lut(pal);
  // 16-bit pixels as blue, green, red in the low three bytes; large pictures (in pixels the data
  // really holds) through a table of all 65536 values, small ones directly.
  const Field fr(masks[0]), fg(masks[1]), fb(masks[2]);
  auto bgr16 = [fr, fg, fb](std::uint32_t px) {
    return fb.at(px) | (std::uint32_t(fg.at(px)) << 8) | (std::uint32_t(fr.at(px)) << 16);
  };
  std::vector<std::uint32_t> table16;
  if (bits == 16 && std::min<std::uint64_t>(std::uint64_t(w) * std::uint64_t(h), avail / 2) >= 65536) {
    table16.resize(65536);
    for (std::uint32_t px = 0; px < 65536; ++px) table16[px] = bgr16(px);
  }
  const std::size_t mono = (std::size_t(w) + 7) / 8;
  for (int r = 0; r < h; ++r) {
    std::size_t off = pixelOffset_ + std::size_t(r) * stride;
    if (off >= data_.size()) { out.rejected = true; return; }
    const std::uint8_t* s = data_.data() + off;
    std::size_t len = std::min(stride, data_.size() - off);
    std::uint8_t* d = out.bitmap.scanLine(topDown ? r : h - 1 - r);
    if (pf == PixelFormat::Mono1) {
      std::size_t n = std::min(len, mono);
      for (std::size_t i = 0; i < n; ++i) d[i] = monoInvert ? std::uint8_t(~s[i]) : s[i];
    } else if (bits <= 8) {
      expandIndexedRow(s, len, bits, lut, d, w);
    } else if (bits == 16) {
      int n = int(std::min<std::size_t>(std::size_t(w), len / 2));
      if (table16.empty()) write16(s, d, n, bgr16);
      else write16(s, d, n, [t = table16.data()](std::uint32_t px) { return t[px]; });
    } else if (bits == 24) {
      std::memcpy(d, s, std::min(len, std::size_t(w) * 3));
    } else {  // 32 bits: blue, green, red of each pixel; the fourth byte and masks are ignored
      int n = int(std::min<std::size_t>(std::size_t(w), len / 4));
      int x = 0;
      for (; x + 1 < n; ++x, d += 3, s += 4) std::memcpy(d, s, 4);
      if (x < n) std::memcpy(d, s, 3);
    }
    if (len < (std::size_t(w) * std::size_t(bits) + 7) / 8) { out.rejected = true; return; }
  }
}

}  // namespace rivaze::imaging
