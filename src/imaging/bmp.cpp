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

// One channel of a bit-field pixel moved to the top of its byte (low bits zero).
std::uint8_t fieldValue(std::uint32_t px, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  std::uint32_t m = mask >> shift;
  int width = std::bit_width(m);
  std::uint32_t v = (px & mask) >> shift;
  return std::uint8_t(width >= 8 ? v >> (width - 8) : v << (8 - width));
}

// State of a run-length decode: position in image coordinates (y counted from the bottom).
struct RleSink {
  TFVBitmap& bmp;
  const std::vector<Rgb>& pal;
  bool topDown;
  int x = 0, y = 0;
  // Stores index at the current position when it lies inside the bitmap, then advances.
  void put(unsigned idx) {
    if (x < bmp.width() && y < bmp.height()) {
      int row = topDown ? y : bmp.height() - 1 - y;
      std::uint8_t* p = bmp.scanLine(row) + 3 * x;
      Rgb c = idx < pal.size() ? pal[idx] : Rgb{};
      p[0] = c.b; p[1] = c.g; p[2] = c.r;
    }
    ++x;
  }
};

// Decodes RLE8 (nibbles = false) or RLE4 data in [pos, end); false when the data ended
// before an end-of-bitmap escape.
bool decodeRle(Bytes d, std::size_t pos, std::size_t end, bool nibbles, RleSink& s) {
  const int w = s.bmp.width(), h = s.bmp.height();
  while (pos + 1 < end && s.y < h) {
    unsigned n = d[pos], c = d[pos + 1];
    pos += 2;
    if (n > 0) {  // encoded run
      n = std::min<unsigned>(n, unsigned(std::max(0, w - s.x)) + 1);
      for (unsigned i = 0; i < n; ++i) s.put(nibbles ? ((i & 1) ? c & 15 : c >> 4) : c);
      continue;
    }
    if (c == 0) { s.x = 0; ++s.y; continue; }
    if (c == 1) return true;
    if (c == 2) {
      if (pos + 1 >= end) return false;
      s.x += d[pos];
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

// Palette triplets for fast lookup.
PaletteLut::PaletteLut(const std::vector<Rgb>& palette) {
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    bgr[i][0] = palette[i].b;
    bgr[i][1] = palette[i].g;
    bgr[i][2] = palette[i].r;
  }
}

// Expands 1/4/8-bit indices through the palette.
void expandIndexedRow(const std::uint8_t* src, std::size_t srcLen, int bits, const PaletteLut& lut,
                      std::uint8_t* dst, int width) {
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  int n = int(std::min<std::size_t>(std::size_t(width), srcLen * std::size_t(perByte)));
  if (bits == 8) {
    for (int x = 0; x < n; ++x, dst += 3) std::memcpy(dst, lut.bgr[src[x]], 3);
    return;
  }
  for (int x = 0; x < n; x += perByte) {
    unsigned byte = src[x / perByte];
    for (int k = 0; k < perByte && x + k < n; ++k, dst += 3)
      std::memcpy(dst, lut.bgr[(byte >> (8 - bits * (k + 1))) & mask], 3);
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
    RleSink sink{out.bitmap, pal, topDown};
    if (!decodeRle(data_, pixelOffset_, dataEnd_, bits == 4, sink)) out.rejected = true;
    return;
  }

  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (fields) std::copy(hdr_.masks, hdr_.masks + 3, masks);
  const std::size_t stride = dibStride(w, bits);
  const PaletteLut lut(pal);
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
      for (int x = 0; x < n; ++x, d += 3) {
        std::uint32_t px = s[2 * x] | (s[2 * x + 1] << 8);
        d[0] = fieldValue(px, masks[2]); d[1] = fieldValue(px, masks[1]); d[2] = fieldValue(px, masks[0]);
      }
    } else if (bits == 24) {
      std::memcpy(d, s, std::min(len, std::size_t(w) * 3));
    } else {  // 32 bits: blue, green, red of each pixel; the fourth byte and masks are ignored
      int n = int(std::min<std::size_t>(std::size_t(w), len / 4));
      for (int x = 0; x < n; ++x, d += 3, s += 4) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
    }
    if (len < (std::size_t(w) * std::size_t(bits) + 7) / 8) { out.rejected = true; return; }
  }
}

}  // namespace rivaze::imaging
