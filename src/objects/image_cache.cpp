// The image cache, picture facts and the key regions.
#include "objects/image_cache.h"

#include "imaging/formats.h"
#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/publication_files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <vector>

namespace rivaze::objects {

using shell::DirectoryPicture;

// One cached picture.
struct ImageCache::Record {
  std::string name;
  std::unique_ptr<TFVImageView> image;
  qint64 stamp = 0;  // disk: last-write time in ms; -1 the file was missing; 0 embedded or stream
  QString path;      // disk: the host path the picture came from
  std::optional<QRegion> region;
  int regionColor = 0, regionWidth = 0, regionHeight = 0;
  bool hasAlpha = false;
  bool inUse = false;
};

namespace {

// Last-write time of a disk file in ms, or -1 when it does not exist.
qint64 lastWrite(const QString& path) {
  QFileInfo fi(path);
  if (path.isEmpty() || !fi.exists()) return -1;
  qint64 t = fi.lastModified().toMSecsSinceEpoch();
  return t > 0 ? t : 1;
}

// Windows default system colours by index (COLOR_SCROLLBAR ... COLOR_MENUBAR), 0x00RRGGBB.
const std::uint32_t kSystemColours[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1, 0xB5B5B5, 0x0066CC,
    0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Palette roles that stand for some system colours when an application is running.
std::optional<std::uint32_t> paletteColour(int index) {
  if (!QGuiApplication::instance()) return std::nullopt;
  QPalette pal = QGuiApplication::palette();
  QPalette::ColorRole role;
  switch (index) {
    case 5: role = QPalette::Base; break;        // window background
    case 8: role = QPalette::WindowText; break;  // window text
    case 13: role = QPalette::Highlight; break;
    case 14: role = QPalette::HighlightedText; break;
    case 15: role = QPalette::Button; break;     // button face
    case 18: role = QPalette::ButtonText; break;
    default: return std::nullopt;
  }
  return pal.color(role).rgb() & 0xFFFFFF;
}

// Rows of a bitmap as 32-bit 0x00RRGGBB pixels, for region building.
std::vector<std::uint32_t> rowPixels(const imaging::TFVBitmap& b, int y) {
  std::vector<std::uint32_t> row(std::size_t(b.width()));
  const std::uint8_t* s = b.scanLine(y);
  if (b.format() == imaging::PixelFormat::Bgr24) {
    for (int x = 0; x < b.width(); ++x, s += 3)
      row[std::size_t(x)] = (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
  } else {
    for (int x = 0; x < b.width(); ++x) row[std::size_t(x)] = b.pixelRgb(x, y);
  }
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Colours and key regions.

std::uint32_t colorValueToRgb(int value) {
  if (value < 0) {
    int index = value & 0xFF;
    if (auto c = paletteColour(index)) return *c;
    return index < int(std::size(kSystemColours)) ? kSystemColours[index] : 0;
  }
  std::uint32_t v = std::uint32_t(value);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Runs of non-key pixels, one-pixel-high rectangles merged in blocks of 100.
QRegion buildKeyRegion(const imaging::TFVBitmap& bitmap, int keyColor) {
  QRegion region;
  if (bitmap.isEmpty()) return region;
  std::uint32_t key = keyColor == kKeyBottomLeft ? bitmap.pixelRgb(0, bitmap.height() - 1)
                                                 : colorValueToRgb(keyColor);
  std::vector<QRect> block;
  block.reserve(100);
  auto flush = [&] {
    if (block.empty()) return;
    QRegion part;
    part.setRects(block.data(), int(block.size()));
    region |= part;
    block.clear();
  };
  for (int y = 0; y < bitmap.height(); ++y) {
    std::vector<std::uint32_t> row = rowPixels(bitmap, y);
    int x = 0;
    const int w = bitmap.width();
    while (x < w) {
      while (x < w && row[std::size_t(x)] == key) ++x;
      int start = x;
      while (x < w && row[std::size_t(x)] != key) ++x;
      if (x > start) {
        block.emplace_back(start, y, x - start, 1);
        if (block.size() == 100) flush();
      }
    }
  }
  flush();
  return region;
}

// Draws with the key region as an extra clip.
void drawKeyed(QPainter& p, const CacheFetch& f, const QRectF& target, int opacity, bool smooth) {
  if (!f.image) return;
  if (!f.keyRegion) {
    f.image->drawStretched(p, target, opacity, smooth);
    return;
  }
  p.save();
  QRegion clip = f.keyRegion->translated(target.toRect().topLeft());
  p.setClipRegion(clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  f.image->drawStretched(p, target, opacity, smooth);
  p.restore();
}

// ---------------------------------------------------------------------------------------
// Picture facts.

namespace {

// Size and alpha of an embedded picture: the directory's facts, else its own header.
std::optional<DirectoryPicture> embeddedPicture(shell::Files& files, const std::string& name) {
  if (auto facts = files.directoryPicture(name)) return facts;
  QByteArray data;
  if (!files.readEmbedded(name, data)) return std::nullopt;
  imaging::Bytes b(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
  imaging::Picture pic = imaging::readPicture(b, imaging::formatFromContent(b), true);
  if (pic.rejected) return std::nullopt;
  bool alpha = pic.params.format == imaging::ImageFormat::ICO ||
               (pic.params.format == imaging::ImageFormat::PNG && (pic.params.pngColorType & 4));
  return DirectoryPicture{pic.params.width, pic.params.height, alpha};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The cache.

ImageCache::ImageCache() : files_(std::make_shared<shell::ContainerFiles>()) {}
ImageCache::~ImageCache() = default;

void ImageCache::setFiles(std::shared_ptr<shell::Files> files) {
  flush();
  files_ = files ? std::move(files) : std::make_shared<shell::ContainerFiles>();
}

// First valid record of that name; stale disk records are freed on the way.
std::list<ImageCache::Record>::iterator ImageCache::lookup(const std::string& name) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (!platform::equalsNoCase(it->name, name)) {
      ++it;
      continue;
    }
    if (it->stamp != 0 && !it->inUse && lastWrite(it->path) != it->stamp) {
      it = records_.erase(it);  // changed, removed or newly created on disk
      continue;
    }
    return it;
  }
  return records_.end();
}

// Frees the least recently used record not in use, if any.
void ImageCache::evictOne() {
  for (auto it = records_.end(); it != records_.begin();) {
    --it;
    if (!it->inUse) {
      records_.erase(it);
      return;
    }
  }
}

// Loads a new record at the front; end() when the picture cannot be had.
std::list<ImageCache::Record>::iterator ImageCache::load(const std::string& name, const QByteArray* stream) {
  if (int(records_.size()) >= capacity_) evictOne();
  records_.push_front(Record{});
  auto rec = records_.begin();
  rec->name = name;
  rec->image = std::make_unique<TFVImageView>();
  bool fromData = true;
  if (stream) {
    rec->image->loadFromBytes(*stream);
  } else if (files_->isEmbedded(name)) {
    QByteArray data;
    if (files_->readEmbedded(name, data)) rec->image->loadFromBytes(data);
    else rec->image->loadPlaceholder();
  } else {
    fromData = false;
    rec->path = files_->hostPath(name);
    rec->stamp = lastWrite(rec->path);
    rec->image->loadFromFile(rec->path);
  }
  ++loads_;
  // Data that gives no picture makes no record; a disk file keeps its placeholder.
  if (rec->image->IsEmpty() || (fromData && rec->image->BadImage())) {
    records_.erase(rec);
    return records_.end();
  }
  rec->hasAlpha = rec->image->AlphaChannel() != nullptr;
  return rec;
}

// Look-up, load on a miss, key region, in-use mark.
CacheFetch ImageCache::get(const std::string& name, int keyColor, int width, int height, bool markInUse,
                           const QByteArray* stream) {
  auto rec = lookup(name);
  if (rec == records_.end()) {
    rec = load(name, stream);
    if (rec == records_.end()) return {};
  } else if (rec != records_.begin()) {
    records_.splice(records_.begin(), records_, rec);
  }
  TFVImageView& img = *rec->image;
  if (width == -1) width = img.ImageWidth();
  if (height == -1) height = img.ImageHeight();
  auto matches = [&] {
    return rec->region && rec->regionColor == keyColor && rec->regionWidth == width && rec->regionHeight == height;
  };
  bool noRegion = (rec->inUse && rec->region) || keyColor == kKeyNone || rec->hasAlpha || img.BadImage();
  const QRegion* region = nullptr;
  if (noRegion) {
    if (matches()) region = &*rec->region;
  } else {
    if (rec->region && ((rec->regionColor != keyColor && !rec->hasAlpha) || rec->regionWidth != width ||
                        rec->regionHeight != height))
      rec->region.reset();
    if (!rec->region && width > 0 && height > 0) {
      bool direct = width == img.ImageWidth() && height == img.ImageHeight() && !img.IsMeta() &&
                    !img.Bitmap().isMono();
      rec->region = direct ? buildKeyRegion(img.Bitmap(), keyColor)
                           : buildKeyRegion(img.stretchedCopy(width, height), keyColor);
      rec->regionColor = keyColor;
      rec->regionWidth = width;
      rec->regionHeight = height;
      ++regionBuilds_;
    }
    if (rec->region) region = &*rec->region;
  }
  if (markInUse) rec->inUse = true;
  return CacheFetch{&img, region};
}

CacheFetch ImageCache::fetch(const std::string& name, int keyColor, int width, int height) {
  return get(name, keyColor, width, height, true, nullptr);
}

CacheFetch ImageCache::prefetch(const std::string& name, int keyColor, int width, int height) {
  return get(name, keyColor, width, height, false, nullptr);
}

CacheFetch ImageCache::fetchFromStream(const std::string& name, const QByteArray& data, int width, int height) {
  return get(name, kKeyBottomLeft, width, height, true, &data);
}

void ImageCache::release(const TFVImageView* image) {
  for (Record& r : records_)
    if (r.image.get() == image) {
      r.inUse = false;
      return;
    }
}

// Size facts without decoding pixels.
bool ImageCache::imageSize(const std::string& name, int& width, int& height, bool& hasAlpha) {
  if (name.empty()) return false;
  if (files_->isEmbedded(name)) {
    auto f = embeddedPicture(*files_, name);
    if (!f) return false;
    width = f->width;
    height = f->height;
    hasAlpha = f->hasAlpha;
    return true;
  }
  QString path = files_->hostPath(name);
  if (!QFileInfo(path).isFile() || !spare_.readHeader(path)) return false;
  const imaging::TIOParamsVals& p = spare_.Params();
  width = spare_.ImageWidth();
  height = spare_.ImageHeight();
  hasAlpha = p.format == imaging::ImageFormat::ICO ||
             (p.format == imaging::ImageFormat::PNG && (p.pngColorType & 4));
  spare_.clear();
  return true;
}

void ImageCache::setCapacity(int n) {
  if (n == capacity_) return;
  flush();
  capacity_ = std::clamp(n, 1, kMaxCapacity);
}

void ImageCache::flush() { records_.clear(); }

std::vector<std::string> ImageCache::names() const {
  std::vector<std::string> out;
  for (const Record& r : records_) out.push_back(r.name);
  return out;
}

}  // namespace rivaze::objects
