// PNG reading and writing over libpng. libpng reports errors by calling our handler, which
// jumps back to the guard around the library call; the reader then sets the rejected mark
// and keeps the rows decoded so far, the writer raises PngWriteError.
#include "imaging/png.h"

#include "imaging/bmp.h"
#include "imaging/metafile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace rivaze::imaging {

namespace {

// Error handler: abandon the current library call.
[[noreturn]] void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are not errors.
void onPngWarning(png_structp, png_const_charp) {}

// Read side: the data and the position of libpng's next read.
struct PngSource {
  Bytes data;
  std::size_t pos = 0;
};

// Supplies bytes to libpng; running out of data is an error.
void readFromSource(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (s->data.size() - s->pos < n) png_error(png, "truncated");
  std::memcpy(out, s->data.data() + s->pos, n);
  s->pos += n;
}

// Runs f with libpng's error jump aimed here; false when libpng reported an error.
// f must not own objects with destructors that an error would skip.
template <class F>
bool guarded(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

// Samples per pixel by colour type.
int samplesOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Largest single block libpng may take while reading: its rows (at most 32768 pixels of
// 8 bytes) and text chunks (limited to 8 MB below) fit well inside; a chunk that claims more
// than the data holds is refused before anything is allocated or cleared for it.
constexpr png_alloc_size_t kReadBlockLimit = png_alloc_size_t(16) << 20;

// libpng's allocator for reading: ordinary malloc up to the block limit, else failure (libpng
// then reports "out of memory" through the error handler, and the read is rejected).
png_voidp readMalloc(png_structp, png_alloc_size_t n) { return n <= kReadBlockLimit ? std::malloc(n) : nullptr; }
void readFree(png_structp, png_voidp p) { std::free(p); }

// Owns the read structures.
struct PngReadHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReadHandle() {
    png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning, nullptr, readMalloc,
                                   readFree);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReadHandle() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Header facts after png_read_info.
void recordFacts(png_structp png, png_infop info, TIOParamsVals& p) {
  p.width = int(png_get_image_width(png, info));
  p.height = int(png_get_image_height(png, info));
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  p.pngColorType = type;
  p.bitsPerSample = depth == 1 ? 1 : 8;
  p.samplesPerPixel = samplesOf(type);
  p.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_colorp pal = nullptr;
  int n = 0;
  p.palette.clear();
  if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &pal, &n))
    for (int i = 0; i < n; ++i) p.palette.push_back(Rgb{pal[i].red, pal[i].green, pal[i].blue});
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  p.dpiX = p.dpiY = 300;
  if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx && ry) {
    p.dpiX = std::max(1, int(rx * 2.54 / 100 + 0.5));
    p.dpiY = std::max(1, int(ry * 2.54 / 100 + 0.5));
  }
}

// Appends the text chunks known so far.
void recordText(png_structp png, png_infop info, TIOParamsVals& p) {
  png_textp text = nullptr;
  int n = 0;
  if (!png_get_text(png, info, &text, &n)) return;
  for (int i = 0; i < n; ++i) {
    std::string key = text[i].key ? text[i].key : "";
    std::string value = text[i].text ? std::string(text[i].text, text[i].text_length) : "";
    if (std::find(p.pngText.begin(), p.pngText.end(), std::make_pair(key, value)) == p.pngText.end())
      p.pngText.emplace_back(std::move(key), std::move(value));
  }
}

// Decoded rows into the bitmap and alpha channel.
void storeRows(const std::vector<std::uint8_t>& rows, std::size_t rowBytes, int channels,
               bool mono, const TIOParamsVals& p, Picture& out) {
  const int w = p.width, h = p.height;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = rows.data() + std::size_t(y) * rowBytes;
    std::uint8_t* d = out.bitmap.scanLine(y);
    if (mono && out.bitmap.isMono()) {
      std::memcpy(d, s, (std::size_t(w) + 7) / 8);
    } else if (mono) {
      expandIndexedRow(s, rowBytes, 1, p.palette, d, w);
    } else if (channels == 3) {
      std::memcpy(d, s, std::size_t(w) * 3);
    } else if (channels == 4) {
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
        out.alpha->set(x, y, s[3]);
      }
    }
  }
}

// Write side: the output vector.
void writeToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
void flushNothing(png_structp) {}

// Filter flag for the parameter's filter number.
int filterFlag(int f) {
  static const int kFlags[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  return (f >= 0 && f < 5) ? kFlags[f] : PNG_FILTER_NONE;
}

}  // namespace

bool PngDecoder::sniff(Bytes d) { return d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0; }

std::unique_ptr<ImageDecoder> PngDecoder::create(Bytes data) {
  return std::make_unique<PngDecoder>(data);
}

bool PngDecoder::readHeader(TIOParamsVals& params) { return run(params, nullptr); }

void PngDecoder::decode(Picture& out) {
  if (!run(out.params, &out)) out.rejected = true;
}

// Reads the header and, with out, the pixels. False on any library error.
bool PngDecoder::run(TIOParamsVals& p, Picture* out) {
  if (!sniff(data_)) return false;
  PngReadHandle h;
  if (!h.png || !h.info) return false;
  PngSource src{data_, 0};
  png_set_read_fn(h.png, &src, readFromSource);
  png_set_user_limits(h.png, kMaxDimension, kMaxDimension);
  png_set_chunk_malloc_max(h.png, 8u << 20);
  if (!guarded(h.png, [&] { png_read_info(h.png, h.info); })) return false;
  recordFacts(h.png, h.info, p);
  recordText(h.png, h.info, p);
  size_ = QSize(p.width, p.height);
  if (!out) return true;

  const int depth = png_get_bit_depth(h.png, h.info), type = p.pngColorType;
  const bool mono = depth == 1 && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE);
  int passes = 1;
  bool ok = guarded(h.png, [&] {
    if (!mono) {
      if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(h.png);
      if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
        png_set_expand_gray_1_2_4_to_8(h.png);
      if (depth == 16) png_set_scale_16(h.png);
      if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(h.png);
      png_set_bgr(h.png);
    }
    passes = png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
  });
  if (!ok) return false;
  const std::size_t rowBytes = png_get_rowbytes(h.png, h.info);
  const int channels = png_get_channels(h.png, h.info);
  if (!mono && channels != 3 && channels != 4) return false;
  if (double(rowBytes + 1) * p.height > double(data_.size()) * 1100.0 + double(1 << 20)) return false;

  // A two-colour palette other than black then white keeps its colours.
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  bool bw = type != PNG_COLOR_TYPE_PALETTE ||
            (p.palette.size() >= 2 && p.palette[0] == black && p.palette[1] == white);
  if (!out->bitmap.allocate(p.width, p.height, mono && bw ? PixelFormat::Mono1 : PixelFormat::Bgr24))
    return false;
  if (channels == 4) {
    out->alpha.emplace();
    if (!out->alpha->create(p.width, p.height)) return false;
  }
  std::vector<std::uint8_t> rows;
  try {
    rows.assign(rowBytes * std::size_t(p.height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ok = guarded(h.png, [&] {
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < p.height; ++y) png_read_row(h.png, rows.data() + std::size_t(y) * rowBytes, nullptr);
    png_read_end(h.png, h.info);
  });
  storeRows(rows, rowBytes, channels, mono, p, *out);
  recordText(h.png, h.info, p);
  // Alpha stays only for colour types with an alpha channel and some pixel below 255.
  if (out->alpha && !((type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_GRAY_ALPHA) &&
                      out->alpha->hasTransparency))
    out->alpha.reset();
  return ok;
}

// Writes the PNG into memory.
std::vector<std::uint8_t> writePng(const TFVBitmap& bitmap, const TIOParamsVals& params,
                                   const AlphaChannel* alpha) {
  if (bitmap.isEmpty()) throw PngWriteError();
  const bool mono = bitmap.isMono();
  TFVBitmap converted;
  const TFVBitmap* src = &bitmap;
  if (!mono && bitmap.format() != PixelFormat::Bgr24) {
    converted = bitmap.toBgr24();
    src = &converted;
  }
  const bool withAlpha = !mono && alpha && alpha->bitmap.width() == bitmap.width() &&
                         alpha->bitmap.height() == bitmap.height();
  const int w = bitmap.width(), h = bitmap.height();
  std::vector<std::uint8_t> rgba;
  if (withAlpha) {
    rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = src->scanLine(y);
      const std::uint8_t* a = alpha->bitmap.scanLine(y);
      std::uint8_t* d = rgba.data() + std::size_t(y) * std::size_t(w) * 4;
      for (int x = 0; x < w; ++x, s += 3, d += 4) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = a[x]; }
    }
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  if (!png) throw PngWriteError();
  png_infop info = png_create_info_struct(png);
  std::vector<png_text> text;
  for (const auto& [k, v] : params.pngText)
    text.push_back(png_text{PNG_TEXT_COMPRESSION_NONE, const_cast<char*>(k.c_str()),
                            const_cast<char*>(v.c_str()), v.size(), 0, nullptr, nullptr});
  bool ok = info && guarded(png, [&] {
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    int type = mono ? PNG_COLOR_TYPE_GRAY : withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), mono ? 1 : 8, type,
                 params.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filterFlag(params.pngFilter));
    png_set_compression_level(png, std::clamp(params.pngCompression, 0, 9));
    png_set_pHYs(png, info, png_uint_32(params.dpiX * 100 / 2.54 + 0.5),
                 png_uint_32(params.dpiY * 100 / 2.54 + 0.5), PNG_RESOLUTION_METER);
    png_color_16 bg{};
    bg.red = params.background.r;
    bg.green = params.background.g;
    bg.blue = params.background.b;
    bg.gray = mono ? (params.background.r | params.background.g | params.background.b ? 1 : 0) : 0;
    png_set_bKGD(png, info, &bg);
    if (!text.empty()) png_set_text(png, info, text.data(), int(text.size()));
    png_write_info(png, info);
    if (!mono) png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < h; ++y)
        png_write_row(png, withAlpha ? rgba.data() + std::size_t(y) * std::size_t(w) * 4 : src->scanLine(y));
    png_write_end(png, info);
  });
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) throw PngWriteError();
  return out;
}

// Saves by format code.
std::vector<std::uint8_t> savePicture(const Picture& picture, ImageFormat f) {
  int code = int(f);
  if ((code >= 1 && code <= 8) || code == 11)
    return writePng(picture.bitmap, picture.params, picture.alpha ? &*picture.alpha : nullptr);
  if ((code == 9 || code == 10) && picture.meta) return picture.meta->data();
  return {};
}

}  // namespace rivaze::imaging
