// GIF reader: block walk, colour tables, LZW, interlace and the mapping to the bitmap.
#include "imaging/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rivaze::imaging {

namespace {

constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kGraphicControl = 0xF9;
constexpr unsigned kMaxCodes = 4096;

// Where the wanted image sits and how it is stored.
struct ImageInfo {
  int width = 0, height = 0;
  bool interlaced = false;
  std::vector<Rgb> table;
  std::size_t dataPos = 0;  // the LZW minimum code size byte
};

// Little-endian 16-bit value at p (caller checked the bounds).
int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Reads n colour entries at pos; false when the data is too short.
bool readTable(Bytes d, std::size_t& pos, int n, std::vector<Rgb>& out) {
  if (d.size() - pos < std::size_t(n) * 3) return false;
  out.resize(std::size_t(n));
  for (Rgb& c : out) {
    c = Rgb{d[pos], d[pos + 1], d[pos + 2]};
    pos += 3;
  }
  return true;
}


// Records a graphic control extension's delay, transparency flag and index.
void readGraphicControl(Bytes d, std::size_t pos, int& delay, int& transparent) {
  if (d.size() - pos < 5 || d[pos] < 4) return;
  delay = le16(&d[pos + 2]);
  transparent = (d[pos + 1] & 1) ? d[pos + 4] : -1;
}

// Walks the blocks up to the selected image, filling params; false when there is none.
bool locate(Bytes d, TIOParamsVals& p, ImageInfo& info) {
  if (d.size() < 13 || std::memcmp(d.data(), "GIF", 3) != 0) return false;
  p.gifVersion.assign(reinterpret_cast<const char*>(d.data()), 6);
  p.gifScreenWidth = le16(&d[6]);
  p.gifScreenHeight = le16(&d[8]);
  std::size_t pos = 13;
  std::vector<Rgb> global;
  if ((d[10] & 0x80) && !readTable(d, pos, 2 << (d[10] & 7), global)) return false;
  int index = 0, delay = 0, transparent = -1;
  while (pos < d.size()) {
    std::uint8_t kind = d[pos++];
    if (kind == kExtension) {
      if (pos >= d.size()) return false;
      std::uint8_t label = d[pos++];
      if (label == kGraphicControl) readGraphicControl(d, pos, delay, transparent);
      pos = gifSkipSubBlocks(d, pos);
    } else if (kind == kImage) {
      if (d.size() - pos < 9) return false;
      const std::uint8_t* h = &d[pos];
      pos += 9;
      std::vector<Rgb> local;
      if ((h[8] & 0x80) && !readTable(d, pos, 2 << (h[8] & 7), local)) return false;
      if (index++ != p.gifImageIndex) {
        delay = 0, transparent = -1;
        if (pos < d.size()) pos = gifSkipSubBlocks(d, pos + 1);
        continue;
      }
      info.width = le16(h + 4);
      info.height = le16(h + 6);
      info.interlaced = (h[8] & 0x40) != 0;
      info.table = (h[8] & 0x80) ? std::move(local) : std::move(global);
      info.dataPos = pos;
      p.gifImageLeft = le16(h);
      p.gifImageTop = le16(h + 2);
      p.gifInterlaced = info.interlaced;
      p.gifDelay = delay;
      p.gifHasTransparency = transparent >= 0;
      if (transparent >= 0 && std::size_t(transparent) < info.table.size())
        p.gifTransparentColor = info.table[std::size_t(transparent)];
      return true;
    } else {
      return false;  // the trailer, or a byte that starts no block
    }
  }
  return false;
}

// Fills the size, depth and palette facts of the selected image.
void fillHeader(const ImageInfo& info, TIOParamsVals& p, int minCodeSize) {
  p.width = info.width;
  p.height = info.height;
  std::size_t n = info.table.size();
  int bits = 0;
  while ((std::size_t(2) << bits) < n) ++bits;
  p.bitsPerSample = n ? bits + 1 : minCodeSize;
  p.samplesPerPixel = 1;
  p.palette = info.table;
}

// Largest number of pixels `codes` LZW codes can produce: a string grows by one byte per code.
std::uint64_t lzwOutputBound(std::uint64_t codes) {
  std::uint64_t ramp = std::min<std::uint64_t>(codes, kMaxCodes);
  return ramp * (ramp + 1) / 2 + (codes - ramp) * kMaxCodes;
}

// The image's sub-blocks joined into one buffer.
std::vector<std::uint8_t> joinSubBlocks(Bytes d, std::size_t pos) {
  std::vector<std::uint8_t> out;
  while (pos < d.size()) {
    std::size_t n = d[pos++];
    if (n == 0) break;
    n = std::min(n, d.size() - pos);
    out.insert(out.end(), d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  }
  return out;
}

// GIF LZW (least significant bit first, deferred width change) into out; returns the count.
// Each table entry is a string already in the output (the previous code's string plus the first
// byte of the current one), kept as its place and length there: a code is decoded by copying.
std::size_t lzwDecode(const std::vector<std::uint8_t>& in, int minCodeSize, std::uint8_t* out,
                      std::size_t outSize) {
  std::size_t start[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  const unsigned clear = 1u << minCodeSize, end = clear + 1;
  unsigned next = clear + 2;
  int width = minCodeSize + 1;
  bool havePrev = false;
  std::size_t prevStart = 0, prevLen = 0, ip = 0, n = 0;
  std::uint32_t buf = 0;
  int count = 0;
  while (n < outSize) {
    while (count < width && ip < in.size()) {
      buf |= std::uint32_t(in[ip++]) << count;
      count += 8;
    }
    if (count < width) break;
    unsigned code = buf & ((1u << width) - 1);
    buf >>= width;
    count -= width;
    if (code == clear) {
      next = clear + 2, width = minCodeSize + 1, havePrev = false;
      continue;
    }
    if (code == end) break;
    std::size_t curStart = n, curLen = 1;
    bool added = false;
    if (code < clear) {
      out[n++] = std::uint8_t(code);
    } else if (havePrev && (code < next || (code == next && next < kMaxCodes))) {
      if (code == next) {  // the string being defined: previous string plus its own first byte
        start[next] = prevStart, length[next] = std::uint16_t(prevLen + 1), ++next;
        added = true;
      }
      curLen = length[code];
      std::size_t k = std::min(curLen, outSize - n), from = start[code];
      if (from + k <= n && k <= 16 && n + 16 <= outSize) {
        // A short string as one 16-byte block (loaded before it is stored; the bytes past k are
        // rewritten by the strings that follow).
        std::uint8_t block[16];
        std::memcpy(block, out + from, 16);
        std::memcpy(out + n, block, 16);
      } else if (from + k <= n) {
        std::memcpy(out + n, out + from, k);
      } else {
        for (std::size_t i = 0; i < k; ++i) out[n + i] = out[from + i];
      }
      n += k;
    } else {
      break;  // a string code with nothing before it, or one not yet defined
    }
    if (havePrev && !added && next < kMaxCodes)
      start[next] = prevStart, length[next] = std::uint16_t(prevLen + 1), ++next;
    havePrev = true, prevStart = curStart, prevLen = curLen;
    if (next == (1u << width) && width < 12) ++width;
  }
  return n;
}

// Row of the bitmap that the i-th stored row lands on (interlaced passes 8/0, 8/4, 4/2, 2/1).
int interlacedRow(int i, int height) {
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    int rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
    if (i < rows) return start[pass] + i * step[pass];
    i -= rows;
  }
  return -1;
}

// True when the table is exactly black then white.
bool isBlackWhite(const std::vector<Rgb>& t) {
  return t.size() == 2 && t[0] == Rgb{0, 0, 0} && t[1] == Rgb{255, 255, 255};
}

// Each index's colour as blue, green, red in the low three bytes (indices past the table: black).
struct ColourLut {
  std::uint32_t bgr[256] = {};
  explicit ColourLut(const std::vector<Rgb>& table) {
    for (std::size_t i = 0; i < table.size() && i < 256; ++i)
      bgr[i] = table[i].b | (std::uint32_t(table[i].g) << 8) | (std::uint32_t(table[i].r) << 16);
  }
};

// Writes one stored row of indices into bitmap row y (4-byte stores, the last pixel 3 bytes).
void paintRow(TFVBitmap& bmp, int y, const std::uint8_t* idx, int w, const ColourLut& lut) {
  std::uint8_t* row = bmp.scanLine(y);
  if (bmp.isMono()) {
    for (int x = 0; x < w; ++x)
      if (idx[x]) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    return;
  }
  int x = 0;
  for (; x + 1 < w; ++x, row += 3) std::memcpy(row, &lut.bgr[idx[x]], 4);
  if (x < w) std::memcpy(row, &lut.bgr[idx[x]], 3);
}

// A grey ramp for images that come with no colour table.
std::vector<Rgb> defaultTable(int minCodeSize) {
  std::vector<Rgb> t(std::size_t(1) << minCodeSize);
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto v = std::uint8_t(i * 255 / (t.size() - 1));
    t[i] = Rgb{v, v, v};
  }
  return t;
}

}  // namespace

bool GifDecoder::sniff(Bytes data) { return data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0; }

std::unique_ptr<ImageDecoder> GifDecoder::create(Bytes data) { return std::make_unique<GifDecoder>(data); }

// Header of the selected image, without its pixels.
bool GifDecoder::readHeader(TIOParamsVals& params) {
  ImageInfo info;
  if (!locate(data_, params, info) || info.dataPos >= data_.size()) return false;
  fillHeader(info, params, data_[info.dataPos]);
  size_ = QSize(info.width, info.height);
  return info.width > 0 && info.height > 0;
}

// Decodes the selected image.
void GifDecoder::decode(Picture& out) {
  ImageInfo info;
  if (!locate(data_, out.params, info) || info.dataPos >= data_.size() || info.width <= 0 ||
      info.height <= 0) {
    out.rejected = true;
    return;
  }
  int minCodeSize = data_[info.dataPos];
  fillHeader(info, out.params, minCodeSize);
  size_ = QSize(info.width, info.height);
  std::uint64_t pixels = std::uint64_t(info.width) * std::uint64_t(info.height);
  std::uint64_t codes = (data_.size() - info.dataPos) * 8 / std::uint64_t(minCodeSize + 1);
  if (minCodeSize < 1 || minCodeSize > 8 || pixels > lzwOutputBound(codes)) {
    out.rejected = true;
    return;
  }
  if (info.table.empty()) info.table = defaultTable(minCodeSize);
  std::vector<std::uint8_t> idx(pixels);
  std::size_t got = lzwDecode(joinSubBlocks(data_, info.dataPos + 1), minCodeSize, idx.data(), idx.size());
  bool mono = isBlackWhite(info.table);
  if (got == 0 || !out.bitmap.allocate(info.width, info.height, mono ? PixelFormat::Mono1 : PixelFormat::Bgr24)) {
    out.bitmap.clear();
    out.rejected = true;
    return;
  }
  ColourLut lut(info.table);
  int rows = int(std::min<std::uint64_t>(info.height, (got + std::size_t(info.width) - 1) / std::size_t(info.width)));
  for (int i = 0; i < rows; ++i) {
    int y = info.interlaced ? interlacedRow(i, info.height) : i;
    std::size_t start = std::size_t(i) * std::size_t(info.width);
    int w = int(std::min<std::size_t>(std::size_t(info.width), got - start));
    paintRow(out.bitmap, y, idx.data() + start, w, lut);
  }
}

std::vector<std::uint8_t> gifJoinSubBlocks(Bytes data, std::size_t pos) { return joinSubBlocks(data, pos); }

std::size_t gifLzwDecode(const std::vector<std::uint8_t>& in, int minCodeSize, std::uint8_t* out, std::size_t outSize) {
  return lzwDecode(in, minCodeSize, out, outSize);
}

int gifInterlacedRow(int i, int height) { return interlacedRow(i, height); }

std::uint64_t gifLzwOutputBound(std::uint64_t codes) { return lzwOutputBound(codes); }

std::size_t gifSkipSubBlocks(Bytes d, std::size_t pos) {
  while (pos < d.size()) {
    std::size_t n = d[pos++];
    if (n == 0) return pos;
    pos += std::min(n, d.size() - pos);
  }
  return pos;
}

}  // namespace rivaze::imaging
