// The image holder: loading through the image library, the placeholder and drawing.
#include "objects/image_view.h"

#include "imaging/formats.h"
#include "imaging/metafile.h"

#include <QFile>
#include <QPainter>

#include <new>

namespace rivaze::objects {

namespace {

// Files larger than this are not read into memory.
constexpr qint64 kMaxFileBytes = qint64(512) << 20;

// The placeholder: a page with a folded corner and a red cross, one character per pixel.
const char* const kBadImageRows[22] = {
    "kkkkkkkkkkkkkk       ", "k............kk      ", "k............k.k     ",
    "k............k..k    ", "k............k...k   ", "k............kkkkkk  ",
    "k.................kd ", "k...rr......rr....kd ", "k....rr....rr.....kd ",
    "k.....rr..rr......kd ", "k......rrrr.......kd ", "k.......rr........kd ",
    "k......rrrr.......kd ", "k.....rr..rr......kd ", "k....rr....rr.....kd ",
    "k...rr......rr....kd ", "k.................kd ", "k.................kd ",
    "k.................kd ", "kkkkkkkkkkkkkkkkkkkd ", " ddddddddddddddddddd ",
    "                     ",
};

// Colours of the placeholder's characters (from the 16-colour palette).
std::uint32_t badImageColour(char c) {
  switch (c) {
    case 'k': return 0x000000;
    case 'd': return 0x808080;
    case 'r': return 0xFF0000;
    case '.': return 0xFFFFFF;
    default: return 0xC0C0C0;
  }
}

// Whole file, or nothing when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) return std::nullopt;
  QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return data;
}

imaging::Bytes bytesOf(const QByteArray& d) {
  return imaging::Bytes(reinterpret_cast<const std::uint8_t*>(d.constData()), std::size_t(d.size()));
}

}  // namespace

// The placeholder bitmap, built once.
const imaging::TFVBitmap& badImageBitmap() {
  static const imaging::TFVBitmap bmp = [] {
    imaging::TFVBitmap b;
    b.allocate(21, 22, imaging::PixelFormat::Bgr24);
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 21; ++x) b.setPixelRgb(x, y, badImageColour(kBadImageRows[y][x]));
    return b;
  }();
  return bmp;
}

// Forgets the picture and the prepared images.
void TFVImageView::reset() {
  pic_ = imaging::Picture();
  bad_ = false;
  cacheAlpha_ = QImage();
  cacheOpaque_ = QImage();
}

void TFVImageView::clear() { reset(); }

// Shows the placeholder.
void TFVImageView::loadPlaceholder() {
  reset();
  pic_.bitmap = badImageBitmap();
  pic_.params.width = pic_.bitmap.width();
  pic_.params.height = pic_.bitmap.height();
  bad_ = true;
}

// Disk file by extension.
bool TFVImageView::loadFromFile(const QString& hostPath) {
  imaging::ImageFormat f = imaging::formatFromExtension(hostPath);
  std::optional<QByteArray> data;
  if (f != imaging::ImageFormat::Unknown) data = readWholeFile(hostPath);
  if (!data) {
    loadPlaceholder();
    return false;
  }
  try {
    reset();
    pic_ = imaging::readPicture(bytesOf(*data), f);
  } catch (const std::bad_alloc&) {
    loadPlaceholder();
    return false;
  }
  pic_.params.format = f;
  if (!pic_.rejected) pic_.params.fileName = hostPath;
  return true;
}

// Data by content.
bool TFVImageView::loadFromBytes(const QByteArray& data) {
  imaging::ImageFormat f = imaging::formatFromContent(bytesOf(data));
  if (f == imaging::ImageFormat::Unknown) {
    loadPlaceholder();
    return false;
  }
  try {
    reset();
    pic_ = imaging::readPicture(bytesOf(data), f);
  } catch (const std::bad_alloc&) {
    loadPlaceholder();
    return false;
  }
  return true;
}

// Header facts of a disk file.
bool TFVImageView::readHeader(const QString& hostPath) {
  reset();
  imaging::ImageFormat f = imaging::formatFromExtension(hostPath);
  if (f == imaging::ImageFormat::Unknown) return false;
  std::optional<QByteArray> data = readWholeFile(hostPath);
  if (!data) return false;
  pic_ = imaging::readPicture(bytesOf(*data), f, true);
  return !pic_.rejected;
}

// Metafile facts record the size less 1.
static bool metaFormat(const imaging::TIOParamsVals& p) {
  return p.format == imaging::ImageFormat::WMF || p.format == imaging::ImageFormat::EMF;
}

int TFVImageView::ImageWidth() const {
  if (pic_.meta) return pic_.meta->size().width();
  if (!pic_.bitmap.isEmpty()) return pic_.bitmap.width();
  return pic_.params.width + (metaFormat(pic_.params) ? 1 : 0);
}

int TFVImageView::ImageHeight() const {
  if (pic_.meta) return pic_.meta->size().height();
  if (!pic_.bitmap.isEmpty()) return pic_.bitmap.height();
  return pic_.params.height + (metaFormat(pic_.params) ? 1 : 0);
}

// Prepared pixels: ARGB (premultiplied) when the alpha channel is used, else opaque RGB.
const QImage& TFVImageView::image(bool withAlpha) const {
  withAlpha = withAlpha && pic_.alpha;
  QImage& slot = withAlpha ? cacheAlpha_ : cacheOpaque_;
  if (slot.isNull() && !pic_.bitmap.isEmpty()) {
    slot = withAlpha ? imaging::combineAlpha(pic_.bitmap, *pic_.alpha)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     : pic_.bitmap.view().convertToFormat(QImage::Format_RGB32);
  }
  return slot;
}

void TFVImageView::draw(QPainter& p, int x, int y, int opacity) const {
  drawStretched(p, QRectF(x, y, ImageWidth(), ImageHeight()), opacity, false);
}

// Scaled drawing with opacity; the painter's state is restored afterwards.
void TFVImageView::drawStretched(QPainter& p, const QRectF& target, int opacity, bool smooth) const {
  if (IsEmpty() || target.isEmpty() || opacity <= 0) return;
  p.save();
  if (opacity < 255) p.setOpacity(p.opacity() * opacity / 255.0);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && !bad_);
  if (pic_.meta) {
    pic_.meta->play(p, target);
  } else {
    const QImage& img = image(opacity != 256);
    p.drawImage(target, img, QRectF(img.rect()));
  }
  p.restore();
}

// The picture drawn into a new bitmap of the given size.
imaging::TFVBitmap TFVImageView::stretchedCopy(int width, int height) const {
  imaging::TFVBitmap out;
  if (width < 1 || height < 1 || width > imaging::kMaxDimension || height > imaging::kMaxDimension) return out;
  QImage canvas(width, height, QImage::Format_RGB32);
  if (canvas.isNull()) return out;
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    drawStretched(p, QRectF(0, 0, width, height), 256, false);
  }
  return imaging::TFVBitmap::fromQImage(canvas);
}

// Grey bitmap as the alpha channel.
void TFVImageView::attachAlpha(const imaging::TFVBitmap& grey) {
  int w = pic_.bitmap.width(), h = pic_.bitmap.height();
  if (grey.isEmpty() || pic_.bitmap.isEmpty()) return;
  QImage g = grey.view().convertToFormat(QImage::Format_Grayscale8);
  if (g.width() != w || g.height() != h) g = g.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  imaging::AlphaChannel a;
  if (!a.create(w, h)) return;
  for (int y = 0; y < h; ++y) {
    const uchar* s = g.constScanLine(y);
    for (int x = 0; x < w; ++x) a.set(x, y, s[x]);
  }
  pic_.alpha = std::move(a);
  cacheAlpha_ = QImage();
}

}  // namespace rivaze::objects
