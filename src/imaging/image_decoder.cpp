// The read entry point over the registry, and the picture's QImage forms.
#include "imaging/image_decoder.h"

#include "imaging/formats.h"
#include "imaging/metafile.h"

#include <QPainter>

namespace rivaze::imaging {

// Resets params to defaults while keeping the caller's selectors and writer options.
static void resetKeepingSelectors(TIOParamsVals& p, const TIOParamsVals* sel) {
  p.reset();
  if (!sel) return;
  p.gifImageIndex = sel->gifImageIndex;
  p.tiffPageIndex = sel->tiffPageIndex;
  p.iconIndex = sel->iconIndex;
  p.iconBackground = sel->iconBackground;
}

// Decodes data as format f.
Picture readPicture(Bytes data, ImageFormat f, bool headerOnly, const TIOParamsVals* selectors) {
  Picture out;
  resetKeepingSelectors(out.params, selectors);
  out.params.dpiX = out.params.dpiY = screenDpi();
  std::unique_ptr<ImageDecoder> dec = createDecoder(f, data);
  if (!dec) {
    out.rejected = true;
    return out;
  }
  if (headerOnly) {
    out.rejected = !dec->readHeader(out.params);
  } else {
    dec->decode(out);
  }
  out.params.format = f;
  return out;
}

// Pixels and alpha as ARGB32, in one pass for 24-bit bitmaps.
QImage combineAlpha(const TFVBitmap& bitmap, const AlphaChannel& alpha) {
  const bool direct = bitmap.format() == PixelFormat::Bgr24;
  QImage img = direct ? QImage(bitmap.width(), bitmap.height(), QImage::Format_ARGB32)
                      : bitmap.view().convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return img;
  int w = std::min(img.width(), alpha.bitmap.width());
  int h = std::min(img.height(), alpha.bitmap.height());
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    if (direct) {
      const std::uint8_t* s = bitmap.scanLine(y);
      for (int x = 0; x < img.width(); ++x, s += 3) row[x] = 0xFF000000u | (QRgb(s[2]) << 16) | (QRgb(s[1]) << 8) | s[0];
    }
    if (y >= h) continue;
    const std::uint8_t* a = alpha.bitmap.scanLine(y);
    for (int x = 0; x < w; ++x) row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
  }
  return img;
}

// The picture as a QImage.
QImage Picture::toQImage() const {
  if (meta) {
    QSize s = meta->size();
    if (s.isEmpty()) return QImage();
    QImage img(s, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    meta->play(p, QRectF(0, 0, s.width(), s.height()));
    return img;
  }
  if (alpha) return combineAlpha(bitmap, *alpha);
  return bitmap.toQImage();
}

}  // namespace rivaze::imaging
