// Windows icon reader.
#include "imaging/ico.h"

#include "imaging/bmp.h"
#include "imaging/byte_io.h"
#include "imaging/png.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rivaze::imaging {

namespace {

// Colour count the display reports for entry matching; a true-colour display matches none.
constexpr int kDisplayColors = -1;

// Whether mask bit x of a mask row is set (rows shorter than needed count as clear).
bool maskBit(const std::uint8_t* row, std::size_t len, int x) {
  std::size_t byte = std::size_t(x) >> 3;
  return byte < len && (row[byte] & (0x80 >> (x & 7)));
}

// Geometry of the chosen entry's colour image and mask.
struct IconLayout {
  int width = 0, height = 0, bits = 0;
  std::size_t xorOffset = 0, maskOffset = 0, stride = 0, maskStride = 0;
  DibHeader hdr;
};

// Bit count from a colour count (2 -> 1, 16 -> 4, 256 -> 8); 0 when none.
int bitsFromColors(int colors) { return colors > 1 ? std::bit_width(unsigned(colors - 1)) : 0; }

// Row of the data at row r (bottom-up storage) with its available length.
const std::uint8_t* rowAt(Bytes d, std::size_t base, std::size_t stride, int r, std::size_t& len) {
  std::size_t off = base + std::size_t(r) * stride;
  if (off >= d.size()) { len = 0; return nullptr; }
  len = std::min(stride, d.size() - off);
  return d.data() + off;
}

// Colour image and mask of 4 or 8 bits: palette colours, masked pixels take the background.
void decodeIndexed(Bytes d, const IconLayout& L, const Rgb& bg, Picture& out) {
  const PaletteLut lut(L.hdr.palette);
  for (int r = 0; r < L.height; ++r) {
    std::size_t len = 0, mlen = 0;
    const std::uint8_t* s = rowAt(d, L.xorOffset, L.stride, r, len);
    const std::uint8_t* m = rowAt(d, L.maskOffset, L.maskStride, r, mlen);
    int y = L.height - 1 - r;
    std::uint8_t* dst = out.bitmap.scanLine(y);
    if (s) expandIndexedRow(s, len, L.bits, lut, dst, L.width);
    for (int x = 0; x < L.width; ++x) {
      if (!maskBit(m, mlen, x)) continue;
      dst[3 * x] = bg.b; dst[3 * x + 1] = bg.g; dst[3 * x + 2] = bg.r;
      out.alpha->set(x, y, 0);
    }
    if (!s) out.rejected = true;
  }
}

// One-bit colour image: bits as stored; masked pixels transparent, inverted on white.
void decodeMono(Bytes d, const IconLayout& L, const Rgb& bg, Picture& out) {
  const bool invert = bg == Rgb{255, 255, 255};
  const std::size_t rowBytes = (std::size_t(L.width) + 7) / 8;
  for (int r = 0; r < L.height; ++r) {
    std::size_t len = 0, mlen = 0;
    const std::uint8_t* s = rowAt(d, L.xorOffset, L.stride, r, len);
    const std::uint8_t* m = rowAt(d, L.maskOffset, L.maskStride, r, mlen);
    int y = L.height - 1 - r;
    std::uint8_t* dst = out.bitmap.scanLine(y);
    if (!s) { out.rejected = true; continue; }
    std::memcpy(dst, s, std::min(len, rowBytes));
    for (int x = 0; x < L.width; ++x) {
      if (!maskBit(m, mlen, x)) continue;
      out.alpha->set(x, y, 0);
      if (invert) dst[x >> 3] ^= std::uint8_t(0x80 >> (x & 7));
    }
  }
  // Pad bits past the width stay clear.
}

// 24 or 32-bit colour image; 32 bits give the alpha values. A 32-bit image whose alpha bytes
// are all zero carries its transparency in the mask (older icons), so the mask is used then.
void decodeTrueColor(Bytes d, const IconLayout& L, Picture& out) {
  const int bpp = L.bits / 8;
  unsigned orAlpha = 0, andAlpha = 255;
  for (int r = 0; r < L.height; ++r) {
    std::size_t len = 0;
    const std::uint8_t* s = rowAt(d, L.xorOffset, L.stride, r, len);
    int y = L.height - 1 - r;
    std::uint8_t* dst = out.bitmap.scanLine(y);
    std::uint8_t* a = out.alpha->bitmap.scanLine(y);
    if (!s) { out.rejected = true; continue; }
    int n = int(std::min<std::size_t>(std::size_t(L.width), len / std::size_t(bpp)));
    if (bpp == 3) {
      std::memcpy(dst, s, std::size_t(n) * 3);
      continue;
    }
    for (int x = 0; x < n; ++x, s += 4, dst += 3) {
      dst[0] = s[0]; dst[1] = s[1]; dst[2] = s[2];
      a[x] = s[3];
      orAlpha |= s[3];
      andAlpha &= s[3];
    }
  }
  if (bpp != 4) return;
  out.alpha->hasTransparency = andAlpha != 255;
  if (orAlpha) return;
  out.alpha->fill(255);
  for (int r = 0; r < L.height; ++r) {
    std::size_t mlen = 0;
    const std::uint8_t* m = rowAt(d, L.maskOffset, L.maskStride, r, mlen);
    for (int x = 0; x < L.width; ++x)
      if (maskBit(m, mlen, x)) out.alpha->set(x, L.height - 1 - r, 0);
  }
}

}  // namespace

// Icon directory (type not checked here) or a bitmap.
bool IcoDecoder::sniff(Bytes d) {
  return BmpDecoder::sniff(d) || (d.size() >= 6 && d[0] == 0 && d[1] == 0 && (d[4] | d[5]) != 0);
}

std::unique_ptr<ImageDecoder> IcoDecoder::create(Bytes data) {
  return std::make_unique<IcoDecoder>(data);
}

// Entry choice: the last 32 x 32 entry (stopping at one whose colour count matches the
// display), else the preferred one.
int IcoDecoder::chooseEntry(Bytes d, int count, int preferred) {
  int choice = std::clamp(preferred, 0, std::max(0, count - 1));
  if (count <= 1) return 0;
  for (int i = 0; i < count; ++i) {
    std::size_t e = 6 + 16 * std::size_t(i);
    if (u8At(d, e) == 32 && u8At(d, e + 1) == 32) {
      choice = i;
      if (int(u8At(d, e + 2)) == kDisplayColors) break;
    }
  }
  return choice;
}

bool IcoDecoder::readHeader(TIOParamsVals& params) { return readEntry(params, false, nullptr); }

void IcoDecoder::decode(Picture& out) {
  if (!readEntry(out.params, true, &out)) out.rejected = true;
}

// Reads the chosen entry: header facts always, pixels when asked.
bool IcoDecoder::readEntry(TIOParamsVals& p, bool pixels, Picture* out) {
  const Bytes d = data_;
  if (BmpDecoder::sniff(d)) {
    BmpDecoder bmp(d);
    if (!pixels) { bool ok = bmp.readHeader(p); size_ = bmp.size(); return ok; }
    bmp.decode(*out);
    size_ = bmp.size();
    return !out->rejected;
  }
  if (d.size() < 6 + 16) return false;
  int count = int(std::min<std::size_t>(u16At(d, 4), (d.size() - 6) / 16));
  if (count < 1) return false;
  p.iconCount = count;
  std::size_t e = 6 + 16 * std::size_t(chooseEntry(d, count, p.iconIndex));
  int dirW = int(u8At(d, e)), dirH = int(u8At(d, e + 1)), colors = int(u8At(d, e + 2));
  int dirBits = int(u16At(d, e + 6));
  std::size_t offset = u32At(d, e + 12);

  // PNG-compressed entries hold a whole PNG file.
  Bytes entry = sliceAt(d, offset);
  if (PngDecoder::sniff(entry)) {
    PngDecoder png(entry);
    bool ok;
    if (!pixels) {
      ok = png.readHeader(p);
    } else {
      png.decode(*out);
      ok = !out->bitmap.isEmpty();
      if (ok && !out->alpha) {
        out->alpha.emplace();
        out->alpha->create(out->bitmap.width(), out->bitmap.height());
      }
    }
    size_ = png.size();
    return ok;
  }

  IconLayout L;
  if (!parseDibHeader(d, offset, L.hdr)) return false;
  L.bits = L.hdr.bits ? L.hdr.bits : dirBits ? dirBits : bitsFromColors(colors);
  if (L.bits <= 0 || L.bits > 32) return false;
  L.width = dirW ? dirW : L.hdr.width;
  L.height = dirH ? dirH : L.hdr.height / 2;
  if (dirW && L.hdr.width && dirW != L.hdr.width && L.hdr.width < 2048 && L.hdr.height < 2048) {
    L.width = L.hdr.width;
    L.height = L.hdr.height / 2;
  }
  if (L.width < 1 || L.height < 1 || L.width > kMaxDimension || L.height > kMaxDimension) return false;
  int palCount = L.hdr.colorsUsed ? L.hdr.colorsUsed : (L.bits <= 8 ? 1 << L.bits : 0);
  // The palette follows the bit count actually used.
  L.hdr.palette.clear();
  for (int i = 0; i < std::min(palCount, 256); ++i) {
    std::size_t o = L.hdr.paletteOffset + 4 * std::size_t(i);
    if (o + 4 > d.size()) break;
    L.hdr.palette.push_back(Rgb{d[o + 2], d[o + 1], d[o]});
  }
  L.stride = dibStride(L.width, L.bits);
  L.maskStride = dibStride(L.width, 1);
  L.xorOffset = L.hdr.paletteOffset + 4 * std::size_t(palCount);
  L.maskOffset = L.xorOffset + L.stride * std::size_t(L.height);

  size_ = QSize(L.width, L.height);
  p.width = L.width;
  p.height = L.height;
  p.bitsPerSample = L.bits <= 8 ? L.bits : 8;
  p.samplesPerPixel = L.bits <= 8 ? 1 : (L.bits == 32 ? 4 : 3);
  p.dpiX = L.hdr.ppmX > 0 ? int(L.hdr.ppmX * 2.54 / 100 + 0.5) : 300;
  p.dpiY = L.hdr.ppmY > 0 ? int(L.hdr.ppmY * 2.54 / 100 + 0.5) : 300;
  p.palette = L.hdr.palette;
  if (!pixels) return true;

  const bool mono = L.bits == 1;
  if (!(mono || L.bits == 4 || L.bits == 8 || L.bits == 24 || L.bits == 32)) return false;
  std::size_t avail = L.xorOffset < d.size() ? d.size() - L.xorOffset : 0;
  if (!plausiblePixels(L.width, L.height, avail, 8.0 / L.bits)) return false;
  if (!out->bitmap.allocate(L.width, L.height, mono ? PixelFormat::Mono1 : PixelFormat::Bgr24)) return false;
  out->alpha.emplace();
  if (!out->alpha->create(L.width, L.height)) return false;
  if (mono) decodeMono(d, L, p.iconBackground, *out);
  else if (L.bits <= 8) decodeIndexed(d, L, p.iconBackground, *out);
  else decodeTrueColor(d, L, *out);
  return true;
}

}  // namespace rivaze::imaging
