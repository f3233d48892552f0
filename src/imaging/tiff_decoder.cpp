// TIFF reader: directory chain and fields, strip decompression, pixel layouts.
#include "imaging/tiff_decoder.h"

#include "imaging/tiff_ccitt.h"
#include "imaging/tiff_codecs.h"
#include "imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace rivaze::imaging {

namespace {

// Tags read from a directory.
enum Tag : std::uint16_t {
  kWidth = 256, kLength = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
  kFillOrder = 266, kDocumentName = 269, kImageDescription = 270, kStripOffsets = 273,
  kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279, kXResolution = 282,
  kYResolution = 283, kPlanarConfig = 284, kPageName = 285, kT4Options = 292,
  kResolutionUnit = 296, kPageNumber = 297, kSoftware = 305, kPredictor = 317,
  kColorMap = 320, kTileWidth = 322, kTileLength = 323
};

enum Compression { kNone = 1, kHuffman = 2, kGroup3 = 3, kGroup4 = 4, kLzw = 5, kPackBits = 32773 };
enum Photometric { kWhiteIsZero = 0, kBlackIsZero = 1, kRgb = 2, kPalette = 3, kSeparated = 5, kCieLab = 8 };

// Bytes per value of each field type (index = type code; 0 = unknown type).
const std::uint8_t kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Bounds-checked reads in the file's byte order; reads past the end give 0.
class Data {
 public:
  Data(Bytes d, bool big) : d_(d), big_(big) {}
  std::size_t size() const { return d_.size(); }
  bool big() const { return big_; }
  Bytes bytes() const { return d_; }
  std::uint32_t u8(std::size_t off) const { return off < d_.size() ? d_[off] : 0; }
  std::uint32_t u16(std::size_t off) const {
    if (off > d_.size() || d_.size() - off < 2) return 0;
    return big_ ? (d_[off] << 8) | d_[off + 1] : d_[off] | (d_[off + 1] << 8);
  }
  std::uint32_t u32(std::size_t off) const {
    if (off > d_.size() || d_.size() - off < 4) return 0;
    std::uint32_t a = u16(off), b = u16(off + 2);
    return big_ ? (a << 16) | b : (b << 16) | a;
  }

 private:
  Bytes d_;
  bool big_;
};

// One directory entry: its type, value count (clipped to the data) and where the values are.
struct Field {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t pos = 0;
};

// The fields of one directory.
class Directory {
 public:
  // Reads the entries of the directory at off.
  Directory(const Data& d, std::size_t off) : d_(d) {
    std::size_t n = d.u16(off);
    n = std::min(n, off + 2 <= d.size() ? (d.size() - off - 2) / 12 : 0);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t e = off + 2 + 12 * i;
      Field f;
      f.type = std::uint16_t(d.u16(e + 2));
      std::size_t size = f.type < std::size(kTypeSize) ? kTypeSize[f.type] : 0;
      if (size == 0) continue;
      f.count = d.u32(e + 4);
      f.pos = std::uint64_t(f.count) * size <= 4 ? e + 8 : d.u32(e + 8);
      std::size_t room = f.pos < d.size() ? (d.size() - f.pos) / size : 0;
      f.count = std::uint32_t(std::min<std::size_t>(f.count, room));
      fields_[std::uint16_t(d.u16(e))] = f;
    }
  }

  bool has(std::uint16_t tag) const { return find(tag) != nullptr; }

  // Integer values of a BYTE, SHORT or LONG field (empty for other types).
  std::vector<std::uint32_t> ints(std::uint16_t tag) const {
    std::vector<std::uint32_t> out;
    const Field* f = find(tag);
    if (!f) return out;
    out.reserve(f->count);
    for (std::size_t i = 0; i < f->count; ++i) {
      std::int64_t v = intAt(*f, i);
      if (v < 0) return {};
      out.push_back(std::uint32_t(v));
    }
    return out;
  }

  // First integer value, or def.
  std::uint32_t value(std::uint16_t tag, std::uint32_t def) const {
    const Field* f = find(tag);
    std::int64_t v = f ? intAt(*f, 0) : -1;
    return v < 0 ? def : std::uint32_t(v);
  }

  // A RATIONAL value (0 when absent or malformed).
  double rational(std::uint16_t tag) const {
    const Field* f = find(tag);
    if (!f || f->type != 5) return 0;
    std::uint32_t num = d_.u32(f->pos), den = d_.u32(f->pos + 4);
    return den ? double(num) / double(den) : 0;
  }

  // An ASCII value up to its first NUL.
  std::string text(std::uint16_t tag) const {
    const Field* f = find(tag);
    if (!f || f->type != 2) return {};
    const char* p = reinterpret_cast<const char*>(d_.bytes().data() + f->pos);
    return std::string(p, strnlen(p, f->count));
  }

 private:
  const Field* find(std::uint16_t tag) const {
    auto it = fields_.find(tag);
    return it == fields_.end() || it->second.count == 0 ? nullptr : &it->second;
  }
  // Value i of an integer field; -1 for other types.
  std::int64_t intAt(const Field& f, std::size_t i) const {
    switch (f.type) {
      case 1: case 6: case 7: return d_.u8(f.pos + i);
      case 3: case 8: return d_.u16(f.pos + 2 * i);
      case 4: case 9: return d_.u32(f.pos + 4 * i);
      default: return -1;
    }
  }

  const Data& d_;
  std::map<std::uint16_t, Field> fields_;
};

// Offset of the directory of page `index`; 0 when the chain ends before it or loops.
std::size_t pageOffset(const Data& d, int index) {
  std::set<std::size_t> seen;
  std::size_t off = d.u32(4);
  for (int page = 0; off >= 8 && off < d.size(); ++page) {
    if (page == index) return off;
    if (!seen.insert(off).second) break;
    std::size_t n = d.u16(off);
    off = d.u32(off + 2 + 12 * n);
    if (seen.count(off)) break;
  }
  return 0;
}

// The image as the directory describes it.
struct Image {
  int width = 0, height = 0, samples = 1, bits = 1;
  int compression = kNone, photometric = kRgb, planar = 1, predictor = 1;
  int fillOrder = 1, t4Options = 0, rowsPerStrip = 0;
  bool tiled = false, bitsAgree = true;
  std::vector<std::uint32_t> offsets, counts, colorMap;
};

// Reads the fields the decoder uses.
Image readImage(const Directory& dir) {
  Image im;
  im.width = int(std::min<std::uint32_t>(dir.value(kWidth, 0), 1u << 30));
  im.height = int(std::min<std::uint32_t>(dir.value(kLength, 0), 1u << 30));
  im.samples = int(std::min<std::uint32_t>(dir.value(kSamplesPerPixel, 1), 64));
  std::vector<std::uint32_t> bits = dir.ints(kBitsPerSample);
  im.bits = bits.empty() ? 1 : int(std::min<std::uint32_t>(bits[0], 64));
  for (std::uint32_t b : bits) im.bitsAgree = im.bitsAgree && b == bits[0];
  im.compression = int(dir.value(kCompression, kNone));
  im.photometric = int(dir.value(kPhotometric, kRgb));
  im.planar = int(dir.value(kPlanarConfig, 1));
  im.predictor = int(dir.value(kPredictor, 1));
  im.fillOrder = int(dir.value(kFillOrder, 1));
  im.t4Options = int(dir.value(kT4Options, 0));
  std::uint32_t rps = dir.value(kRowsPerStrip, std::uint32_t(im.height));
  im.rowsPerStrip = int(rps == 0 || rps > std::uint32_t(im.height) ? std::uint32_t(im.height) : rps);
  im.tiled = dir.has(kTileWidth) || dir.has(kTileLength);
  im.offsets = dir.ints(kStripOffsets);
  im.counts = dir.ints(kStripByteCounts);
  im.colorMap = dir.ints(kColorMap);
  return im;
}

// Dots per inch from a resolution value and unit (3 = centimetre).
int toDpi(double res, int unit) { return int(std::lround(unit == 3 ? res * 2.54 : res)); }

// A 16-bit colour-map value reduced to its high byte.
std::uint8_t to8(std::uint32_t v) { return std::uint8_t(std::min<std::uint32_t>(v, 65535) >> 8); }

// Records the facts of the page in the parameters.
void fillParams(const Directory& dir, const Image& im, TIOParamsVals& p) {
  p.width = im.width;
  p.height = im.height;
  p.bitsPerSample = im.bits;
  p.samplesPerPixel = im.samples;
  p.tiffCompression = im.compression;
  p.tiffPhotometric = im.photometric;
  p.tiffDocumentName = dir.text(kDocumentName);
  p.tiffImageDescription = dir.text(kImageDescription);
  p.tiffPageName = dir.text(kPageName);
  p.tiffSoftware = dir.text(kSoftware);
  p.tiffPageNumber = int(dir.value(kPageNumber, 0));
  int unit = int(dir.value(kResolutionUnit, 2));
  double xr = dir.rational(kXResolution), yr = dir.rational(kYResolution);
  if (xr > 0 && xr < 1e6) p.dpiX = toDpi(xr, unit);
  if (yr > 0 && yr < 1e6) p.dpiY = toDpi(yr, unit);
  p.palette.clear();
  std::size_t n = im.bits <= 8 ? std::size_t(1) << im.bits : 0;
  if (im.photometric == kPalette && n && im.colorMap.size() >= 3 * n) {
    for (std::size_t i = 0; i < n; ++i)
      p.palette.push_back(Rgb{to8(im.colorMap[i]), to8(im.colorMap[n + i]), to8(im.colorMap[2 * n + i])});
  }
}

// ---- pixel layouts ----

// The decoded sample rows handed to a layout's row converter.
struct Rows {
  const std::uint8_t* plane[4] = {};  // row y of each stored plane
  const Image* im = nullptr;
  const std::vector<Rgb>* palette = nullptr;
  bool bigEndian = false;
  bool invert = false;  // bilevel and grey: flip the values
};

// Sample x of `bits` (1..8) bits from a packed row of rowBytes bytes.
inline unsigned sampleAt(const std::uint8_t* row, std::size_t rowBytes, std::size_t x, int bits) {
  std::size_t bit = x * std::size_t(bits), byte = bit >> 3;
  unsigned v = unsigned(row[byte]) << 8;
  if (byte + 1 < rowBytes) v |= row[byte + 1];
  return (v >> (16 - bits - int(bit & 7))) & ((1u << bits) - 1);
}

// Stores blue, green, red.
inline void put(std::uint8_t* d, unsigned r, unsigned g, unsigned b) {
  d[0] = std::uint8_t(b), d[1] = std::uint8_t(g), d[2] = std::uint8_t(r);
}

// Bilevel rows: the bits copied, flipped when needed.
void monoRow(const Rows& s, std::uint8_t* dst, int w) {
  std::size_t n = (std::size_t(w) + 7) / 8;
  std::uint8_t x = s.invert ? 0xFF : 0x00;
  for (std::size_t i = 0; i < n; ++i) dst[i] = s.plane[0][i] ^ x;
}

// Palette rows: each index looked up in the colour map.
void paletteRow(const Rows& s, std::uint8_t* dst, int w) {
  std::size_t rb = (std::size_t(w) * std::size_t(s.im->bits) + 7) / 8;
  const std::vector<Rgb>& pal = *s.palette;
  for (int x = 0; x < w; ++x, dst += 3) {
    const Rgb& c = pal[sampleAt(s.plane[0], rb, std::size_t(x), s.im->bits)];
    put(dst, c.r, c.g, c.b);
  }
}

// Grey rows of 2, 4 or 8 bits, scaled to 0..255.
void greyRow(const Rows& s, std::uint8_t* dst, int w) {
  int bits = s.im->bits;
  std::size_t rb = (std::size_t(w) * std::size_t(bits) + 7) / 8;
  unsigned scale = 255 / ((1u << bits) - 1);
  for (int x = 0; x < w; ++x, dst += 3) {
    unsigned v = sampleAt(s.plane[0], rb, std::size_t(x), bits) * scale;
    if (s.invert) v = 255 - v;
    put(dst, v, v, v);
  }
}

// 16-bit grey rows: the high byte of each sample.
void grey16Row(const Rows& s, std::uint8_t* dst, int w) {
  const std::uint8_t* p = s.plane[0] + (s.bigEndian ? 0 : 1);
  for (int x = 0; x < w; ++x, dst += 3) {
    unsigned v = p[2 * x];
    if (s.invert) v = 255 - v;
    put(dst, v, v, v);
  }
}

// RGB rows of 3 or 4 interleaved 8-bit samples (a fourth is ignored).
void rgbRow(const Rows& s, std::uint8_t* dst, int w) { rgbToBgr(s.plane[0], std::size_t(s.im->samples), dst, w); }

// RGB rows from separate red, green and blue planes.
void rgbPlanarRow(const Rows& s, std::uint8_t* dst, int w) {
  for (int x = 0; x < w; ++x, dst += 3) put(dst, s.plane[0][x], s.plane[1][x], s.plane[2][x]);
}

// 16-bit 5-5-5 packed RGB rows.
void rgb555Row(const Rows& s, std::uint8_t* dst, int w) {
  const std::uint8_t* p = s.plane[0];
  for (int x = 0; x < w; ++x, dst += 3, p += 2) {
    unsigned v = s.bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
    put(dst, ((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8);
  }
}

// CMYK rows: each channel (255 - ink) * (255 - black) / 255.
void cmykRow(const Rows& s, std::uint8_t* dst, int w) {
  const std::uint8_t* p = s.plane[0];
  std::size_t step = std::size_t(s.im->samples);
  for (int x = 0; x < w; ++x, dst += 3, p += step) {
    unsigned k = 255 - p[3];
    put(dst, (255 - p[0]) * k / 255, (255 - p[1]) * k / 255, (255 - p[2]) * k / 255);
  }
}

// One CIELab channel value mapped to 0..255.
unsigned labChannel(double v) {
  if (v <= 0) return 0;
  if (v >= 1) return 255;
  return unsigned(std::min(255L, std::lround(std::sqrt(v) * 256)));
}

// CIELab rows (8-bit L, signed a and b) converted to RGB.
void labRow(const Rows& s, std::uint8_t* dst, int w) {
  const std::uint8_t* p = s.plane[0];
  std::size_t step = std::size_t(s.im->samples);
  for (int x = 0; x < w; ++x, dst += 3, p += step) {
    int a = std::int8_t(p[1]), b = std::int8_t(p[2]);
    if (a == -128) a = 128;
    if (b == -128) b = 128;
    double L = p[0] / 255.0 * 100, as = (a + 127) / 255.0 * 200 - 100, bs = (b + 127) / 255.0 * 200 - 100;
    double fy = (L + 16) / 116, fx = fy + as / 500, fz = fy - bs / 200, X, Y, Z;
    if (L >= 7.9996) {
      X = fx * fx * fx, Y = fy * fy * fy, Z = fz * fz * fz;
    } else {
      double h = L / 903.3;
      X = h + as / 3893.5, Y = h, Z = h - bs / 1557.4;
    }
    put(dst, labChannel(2.69 * X - 1.276 * Y - 0.414 * Z), labChannel(-1.022 * X + 1.978 * Y + 0.044 * Z),
        labChannel(0.061 * X - 0.224 * Y + 1.163 * Z));
  }
}

using RowFn = void (*)(const Rows&, std::uint8_t*, int);

struct Layout {
  RowFn row = nullptr;  // null: not a layout we decode
  bool mono = false;
  int planes = 1;       // stored planes (separate planar configuration)
};

// The layout of an image, from photometric, samples, bits and planar configuration.
Layout layoutOf(const Image& im, std::size_t paletteSize) {
  bool planar = im.planar == 2 && im.samples > 1;
  bool grey = im.photometric == kWhiteIsZero || im.photometric == kBlackIsZero;
  if (im.samples == 1 && im.bits == 1 && im.photometric != kPalette && (grey || im.photometric == kRgb))
    return {monoRow, true};
  if (im.samples == 1 && im.photometric == kPalette && im.bits >= 1 && im.bits <= 8 && paletteSize)
    return {paletteRow};
  if (im.samples == 1 && grey && (im.bits == 2 || im.bits == 4 || im.bits == 8)) return {greyRow};
  if (im.samples == 1 && grey && im.bits == 16) return {grey16Row};
  if (im.photometric == kRgb && im.bits == 8 && (im.samples == 3 || im.samples == 4))
    return planar ? Layout{rgbPlanarRow, false, im.samples} : Layout{rgbRow};
  if (im.photometric == kRgb && im.samples == 1 && im.bits == 16) return {rgb555Row};
  if (!planar && im.photometric == kSeparated && im.samples == 4 && im.bits == 8) return {cmykRow};
  if (!planar && im.photometric == kCieLab && im.samples == 3 && im.bits == 8) return {labRow};
  return {};
}

// ---- strips ----

// Largest decoded size, in bytes, that n bytes of data can give under a compression.
std::uint64_t describable(int compression, std::uint64_t n, std::uint64_t rowBytes) {
  switch (compression) {
    case kNone: return n;
    case kPackBits: return n * 64 + 128;
    case kLzw: {
      std::uint64_t codes = n * 8 / 9, ramp = std::min<std::uint64_t>(codes, 4096);
      return ramp * (ramp + 1) / 2 + (codes - ramp) * 4096;
    }
    default: return (n * 8 + 1) * rowBytes;  // fax: every row takes at least one bit
  }
}

// Decodes one strip into out (rows * rowBytes bytes); returns the complete rows and whether the
// data was sound.
std::pair<int, bool> decodeStrip(Bytes in, const Image& im, std::uint8_t* out, std::size_t rowBytes,
                                 int rows, int samplesPerRow) {
  std::size_t size = rowBytes * std::size_t(rows);
  tiffcodec::DecodeResult r;
  switch (im.compression) {
    case kLzw:
      r = tiffcodec::lzwDecode(in, out, size);
      if (im.predictor == 2)
        tiffcodec::undoHorizontalDifferencing(out, rowBytes, r.written / rowBytes, samplesPerRow);
      break;
    case kPackBits:
      r = tiffcodec::packBitsDecode(in, out, size);
      break;
    default: {
      ccitt::FaxOptions o;
      o.mode = im.compression == kHuffman ? ccitt::FaxMode::ModifiedHuffman
               : im.compression == kGroup3 ? ccitt::FaxMode::Group3 : ccitt::FaxMode::Group4;
      o.twoDimensional = (im.t4Options & 1) != 0;
      o.lsbFirst = im.fillOrder == 2;
      ccitt::FaxResult f = ccitt::decodeFax(in, im.width, rows, o, out, rowBytes);
      return {f.rows, f.ok};
    }
  }
  return {int(r.written / rowBytes), r.ok && r.written == size};
}

// Why a page cannot be decoded, or null when it can.
const char* refusal(const Image& im, const Layout& layout) {
  static const int kCodecs[] = {kNone, kHuffman, kGroup3, kGroup4, kLzw, kPackBits};
  if (im.width <= 0 || im.height <= 0 || im.width > kMaxDimension || im.height > kMaxDimension)
    return "size";
  if (im.tiled) return "tiled";
  if (im.bits < 1 || im.samples < 1) return "no samples";
  if (!im.bitsAgree) return "bits per sample differ";
  if (!layout.row) return "layout";
  if (std::find(std::begin(kCodecs), std::end(kCodecs), im.compression) == std::end(kCodecs))
    return "compression";
  bool fax = im.compression >= kHuffman && im.compression <= kGroup4;
  if (fax && !layout.mono) return "fax data that is not bilevel";
  if (im.compression == kLzw && im.predictor != 1 && (im.predictor != 2 || im.bits != 8))
    return "predictor";
  if (im.offsets.empty()) return "no strips";
  return nullptr;
}

}  // namespace

bool TiffDecoder::sniff(Bytes d) {
  return d.size() >= 2 && (std::memcmp(d.data(), "II", 2) == 0 || std::memcmp(d.data(), "MM", 2) == 0 ||
                           (d.size() >= 4 && std::memcmp(d.data(), "TIFF", 4) == 0));
}

std::unique_ptr<ImageDecoder> TiffDecoder::create(Bytes data) { return std::make_unique<TiffDecoder>(data); }

// Fields of the selected page; false when the data is no TIFF or the page is missing or unusable.
bool TiffDecoder::readHeader(TIOParamsVals& params) {
  if (data_.size() < 8) return false;
  bool big = data_[0] == 'M' && data_[1] == 'M';
  if (!big && !(data_[0] == 'I' && data_[1] == 'I')) return false;
  Data d(data_, big);
  if (d.u16(2) != 42) return false;
  std::size_t off = pageOffset(d, params.tiffPageIndex);
  if (off == 0) return false;
  Directory dir(d, off);
  Image im = readImage(dir);
  fillParams(dir, im, params);
  size_ = QSize(im.width, im.height);
  return im.width > 0 && im.height > 0 && !im.tiled;
}

// Decodes the selected page strip by strip and converts the rows.
void TiffDecoder::decode(Picture& out) {
  TIOParamsVals& p = out.params;
  if (!readHeader(p)) {
    out.rejected = true;
    return;
  }
  Data d(data_, data_[0] == 'M');
  Directory dir(d, pageOffset(d, p.tiffPageIndex));
  Image im = readImage(dir);
  Layout layout = layoutOf(im, p.palette.size());
  if (refusal(im, layout)) {
    out.rejected = true;
    return;
  }
  int planes = layout.planes;
  int samplesPerRow = planes > 1 ? 1 : im.samples;
  std::size_t rowBytes = (std::size_t(im.width) * std::size_t(samplesPerRow) * std::size_t(im.bits) + 7) / 8;
  std::uint64_t need = std::uint64_t(rowBytes) * std::uint64_t(im.height) * std::uint64_t(planes);
  if (need > describable(im.compression, data_.size(), rowBytes)) {
    out.rejected = true;
    return;
  }
  // Decoded rows go to a buffer; uncompressed rows are read where they lie in the data. With one
  // plane the buffer holds one strip, converted before the next is decoded; separate planes keep
  // every plane's rows until all are there.
  bool plain = im.compression == kNone;
  std::size_t stripRows = planes > 1 ? std::size_t(im.height) * std::size_t(planes)
                                     : std::size_t(std::min(im.rowsPerStrip, im.height));
  std::unique_ptr<std::uint8_t[]> raw(plain ? nullptr : new (std::nothrow) std::uint8_t[stripRows * rowBytes]);
  if ((!plain && !raw) ||
      !out.bitmap.allocate(im.width, im.height, layout.mono ? PixelFormat::Mono1 : PixelFormat::Bgr24)) {
    out.rejected = true;
    return;
  }
  Rows src;
  src.im = &im;
  src.palette = &p.palette;
  src.bigEndian = d.big();
  bool fax = im.compression >= kHuffman && im.compression <= kGroup4;
  src.invert = layout.mono ? (fax ? im.photometric != kBlackIsZero : im.photometric == kWhiteIsZero)
                           : im.photometric == kWhiteIsZero;
  // Decode each plane's strips, noting where each complete row is (separate planes) or
  // converting the rows straight away (one plane).
  int stripsPerPlane = (im.height + im.rowsPerStrip - 1) / im.rowsPerStrip;
  std::vector<const std::uint8_t*> rowAt(planes > 1 ? std::size_t(planes) * std::size_t(im.height) : 0, nullptr);
  bool sound = true;
  for (int pl = 0; pl < planes; ++pl) {
    for (int s = 0; s < stripsPerPlane; ++s) {
      std::size_t idx = std::size_t(pl) * std::size_t(stripsPerPlane) + std::size_t(s);
      std::size_t off = idx < im.offsets.size() ? im.offsets[idx] : data_.size();
      if (off >= data_.size()) {
        sound = false;
        continue;
      }
      std::size_t count = idx < im.counts.size() ? im.counts[idx] : data_.size() - off;
      Bytes in = data_.subspan(off, std::min(count, data_.size() - off));
      int first = s * im.rowsPerStrip, rows = std::min(im.rowsPerStrip, im.height - first);
      const std::uint8_t* base;
      int got;
      if (plain) {
        base = in.data();
        got = int(std::min<std::size_t>(std::size_t(rows), in.size() / rowBytes));
        sound = sound && got == rows;
      } else {
        std::uint8_t* dst = raw.get();
        if (planes > 1) dst += (std::size_t(pl) * std::size_t(im.height) + std::size_t(first)) * rowBytes;
        auto [n, ok] = decodeStrip(in, im, dst, rowBytes, rows, samplesPerRow);
        base = dst, got = n, sound = sound && ok;
      }
      for (int i = 0; i < got; ++i) {
        const std::uint8_t* row = base + std::size_t(i) * rowBytes;
        if (planes > 1) {
          rowAt[std::size_t(pl) * std::size_t(im.height) + std::size_t(first + i)] = row;
        } else {
          src.plane[0] = row;
          layout.row(src, out.bitmap.scanLine(first + i), im.width);
        }
      }
    }
  }
  // Separate planes: convert the rows every plane has.
  for (int y = 0; planes > 1 && y < im.height; ++y) {
    bool complete = true;
    for (int pl = 0; pl < planes; ++pl) {
      src.plane[pl] = rowAt[std::size_t(pl) * std::size_t(im.height) + std::size_t(y)];
      complete = complete && src.plane[pl];
    }
    if (complete) layout.row(src, out.bitmap.scanLine(y), im.width);
  }
  if (!sound) out.rejected = true;
}

}  // namespace rivaze::imaging
