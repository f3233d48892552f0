// Bitmap storage, the alpha channel and the QImage hand-over.
#include "imaging/bitmap.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <new>

namespace rivaze::imaging {

namespace {

const char* const kFormatNames[] = {"$$$", "TIF", "GIF", "JPG", "PCX", "BMP",
                                    "ICO", "CUR", "PNG", "WMF", "EMF", "TGA"};

// Bytes of one row before padding.
std::size_t rowBytes(int width, PixelFormat f) {
  switch (f) {
    case PixelFormat::Mono1: return (std::size_t(width) + 7) / 8;
    case PixelFormat::Gray8: return std::size_t(width);
    case PixelFormat::Bgr24: return std::size_t(width) * 3;
    case PixelFormat::None: break;
  }
  return 0;
}

// Grey ramp colour table for Gray8 views.
const QList<QRgb>& greyTable() {
  static const QList<QRgb> table = [] {
    QList<QRgb> t(256);
    for (int i = 0; i < 256; ++i) t[i] = qRgb(i, i, i);
    return t;
  }();
  return table;
}

}  // namespace

// Three-letter name of a format code.
const char* formatName(ImageFormat f) {
  int i = int(f);
  return (i >= 0 && i <= 11) ? kFormatNames[i] : kFormatNames[0];
}

// Allocates zeroed rows; false when the size is out of range or memory is short.
bool TFVBitmap::allocate(int width, int height, PixelFormat format) {
  clear();
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension ||
      format == PixelFormat::None)
    return false;
  std::size_t stride = (rowBytes(width, format) + 3) & ~std::size_t(3);
  try {
    // A fresh vector: resize() on it takes zeroed memory without writing it again.
    decltype(data_) rows;
    rows.resize(stride * std::size_t(height));
    data_ = std::move(rows);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = stride;
  return true;
}

// Frees the rows.
void TFVBitmap::clear() {
  data_.clear();
  data_.shrink_to_fit();
  width_ = height_ = 0;
  stride_ = 0;
  format_ = PixelFormat::None;
}

// Bits per pixel of the pixel format.
int TFVBitmap::bitsPerPixel() const {
  switch (format_) {
    case PixelFormat::Mono1: return 1;
    case PixelFormat::Gray8: return 8;
    case PixelFormat::Bgr24: return 24;
    case PixelFormat::None: break;
  }
  return 0;
}

// Sets every byte of the rows.
void TFVBitmap::fill(std::uint8_t v) { std::fill(data_.begin(), data_.end(), v); }

// Colour of one pixel as 0x00RRGGBB.
std::uint32_t TFVBitmap::pixelRgb(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::uint8_t* row = scanLine(y);
  switch (format_) {
    case PixelFormat::Mono1: return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
    case PixelFormat::Gray8: return std::uint32_t(row[x]) * 0x010101u;
    case PixelFormat::Bgr24: {
      const std::uint8_t* p = row + 3 * x;
      return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    case PixelFormat::None: break;
  }
  return 0;
}

// Stores one pixel from 0x00RRGGBB.
void TFVBitmap::setPixelRgb(int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* row = scanLine(y);
  switch (format_) {
    case PixelFormat::Mono1:
      if (rgb & 0xFFFFFF) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      else row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
      break;
    case PixelFormat::Gray8: row[x] = std::uint8_t(rgb); break;
    case PixelFormat::Bgr24:
      row[3 * x] = std::uint8_t(rgb);
      row[3 * x + 1] = std::uint8_t(rgb >> 8);
      row[3 * x + 2] = std::uint8_t(rgb >> 16);
      break;
    case PixelFormat::None: break;
  }
}

// QImage over the rows without copying.
QImage TFVBitmap::view() const {
  if (isEmpty()) return QImage();
  switch (format_) {
    case PixelFormat::Mono1: {
      QImage img(data_.data(), width_, height_, qsizetype(stride_), QImage::Format_Mono);
      img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      return img;
    }
    case PixelFormat::Gray8: {
      QImage img(data_.data(), width_, height_, qsizetype(stride_), QImage::Format_Indexed8);
      img.setColorTable(greyTable());
      return img;
    }
    case PixelFormat::Bgr24:
      return QImage(data_.data(), width_, height_, qsizetype(stride_), QImage::Format_BGR888);
    case PixelFormat::None: break;
  }
  return QImage();
}

// Copies any QImage into a bitmap (24 bits, or 1 bit for a black/white mono image).
TFVBitmap TFVBitmap::fromQImage(const QImage& image) {
  TFVBitmap out;
  if (image.isNull()) return out;
  bool bw = (image.format() == QImage::Format_Mono) && image.colorCount() == 2 &&
            image.color(0) == qRgb(0, 0, 0) && image.color(1) == qRgb(255, 255, 255);
  if (bw) {
    if (!out.allocate(image.width(), image.height(), PixelFormat::Mono1)) return out;
  } else if (!out.allocate(image.width(), image.height(), PixelFormat::Bgr24)) {
    return out;
  }
  QImage src = bw ? image : image.convertToFormat(QImage::Format_BGR888);
  std::size_t n = std::min<std::size_t>(out.stride(), std::size_t(src.bytesPerLine()));
  n = std::min(n, rowBytes(out.width(), out.format()));
  for (int y = 0; y < out.height(); ++y) std::memcpy(out.scanLine(y), src.constScanLine(y), n);
  return out;
}

// Expands to 24 bits.
TFVBitmap TFVBitmap::toBgr24() const {
  if (format_ == PixelFormat::Bgr24 || isEmpty()) return *this;
  TFVBitmap out;
  if (!out.allocate(width_, height_, PixelFormat::Bgr24)) return out;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* d = out.scanLine(y);
    const std::uint8_t* s = scanLine(y);
    for (int x = 0; x < width_; ++x, d += 3) {
      std::uint8_t v = format_ == PixelFormat::Gray8 ? s[x]
                       : (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      d[0] = d[1] = d[2] = v;
    }
  }
  return out;
}

// Allocates an opaque alpha channel.
bool AlphaChannel::create(int width, int height) {
  hasTransparency = false;
  if (!bitmap.allocate(width, height, PixelFormat::Gray8)) return false;
  bitmap.fill(255);
  return true;
}

// Fills the channel; the flag follows the value.
void AlphaChannel::fill(std::uint8_t v) {
  bitmap.fill(v);
  hasTransparency = (v != 255);
}

// Scans for a value below 255.
bool AlphaChannel::anyBelow255() const {
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* row = bitmap.scanLine(y);
    for (int x = 0; x < bitmap.width(); ++x)
      if (row[x] != 255) return true;
  }
  return false;
}

// Dots per inch of the primary screen, 96 without one.
int screenDpi() {
  if (QGuiApplication::instance() && QGuiApplication::primaryScreen())
    return int(QGuiApplication::primaryScreen()->logicalDotsPerInch() + 0.5);
  return 96;
}

}  // namespace rivaze::imaging
