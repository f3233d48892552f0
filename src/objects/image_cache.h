// The image cache of a publication: pictures fetched by name, key colour and size, loaded once
// from an embedded file or the disk (through the publication's Files), kept most-recently-used
// first up to the capacity,
// reloaded when a disk file changes, with the key region (the pixels that are not the key
// colour) built once per picture, colour and size.
#pragma once

#include "objects/image_view.h"

#include <QByteArray>
#include <QRegion>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace rivaze::shell {
class Files;
}

namespace rivaze::objects {

// Key colours with a meaning of their own (other values: 0x00BBGGRR, negative: system colour).
inline constexpr int kKeyNone = 536870911;
inline constexpr int kKeyBottomLeft = 536870912;

// What a fetch returns: the holder and the key region (image coordinates), or nothing.
struct CacheFetch {
  TFVImageView* image = nullptr;
  const QRegion* keyRegion = nullptr;
  explicit operator bool() const { return image != nullptr; }
};

class ImageCache {
 public:
  static constexpr int kDefaultCapacity = 30;
  static constexpr int kMaxCapacity = 100;

  ImageCache();
  ~ImageCache();

  // Where pictures are found: the publication's files (the cache reads the disk only until
  // they are set, and again once they are set to null).
  void setFiles(std::shared_ptr<shell::Files> files);
  // Where files are found (other objects read their files through it too).
  shell::Files& files() { return *files_; }

  // Fetches a picture for drawing and marks it in use; width and height of -1 mean the
  // picture's own size. Every successful fetch is paired with release().
  CacheFetch fetch(const std::string& name, int keyColor, int width = -1, int height = -1);
  // As fetch, without marking the record in use.
  CacheFetch prefetch(const std::string& name, int keyColor, int width = -1, int height = -1);
  // As fetch, loading from data (cartoon frames), with the bottom-left pixel as key colour.
  CacheFetch fetchFromStream(const std::string& name, const QByteArray& data, int width = -1, int height = -1);
  // Clears in use on the record holding image.
  void release(const TFVImageView* image);

  // Width, height and alpha without decoding pixels: the container's directory for embedded
  // files, the format header for disk files. False for an empty name, a missing file or an
  // unreadable header.
  bool imageSize(const std::string& name, int& width, int& height, bool& hasAlpha);

  // Frees every record when n differs from the capacity; the capacity becomes n within 1..100.
  void setCapacity(int n);
  int capacity() const { return capacity_; }
  // Frees every record.
  void flush();
  int count() const { return int(records_.size()); }
  // Names in most-recently-used order (for tests and diagnostics).
  std::vector<std::string> names() const;
  // How many pictures were loaded and key regions built since the cache was made.
  int loads() const { return loads_; }
  int regionBuilds() const { return regionBuilds_; }

 private:
  struct Record;
  CacheFetch get(const std::string& name, int keyColor, int width, int height, bool markInUse,
                 const QByteArray* stream);
  std::list<Record>::iterator lookup(const std::string& name);
  std::list<Record>::iterator load(const std::string& name, const QByteArray* stream);
  void evictOne();

  std::list<Record> records_;
  int capacity_ = kDefaultCapacity;
  std::shared_ptr<shell::Files> files_;
  TFVImageView spare_;
  int loads_ = 0, regionBuilds_ = 0;
};

// Region of the bitmap's pixels whose colour is not key (0x00BBGGRR; the bottom-left code and
// system colours resolved), made of one-pixel-high runs.
QRegion buildKeyRegion(const imaging::TFVBitmap& bitmap, int keyColor);

// Colour value as 0x00RRGGBB: 0x00BBGGRR values swapped, negative values a system colour.
std::uint32_t colorValueToRgb(int value);

// Draws a fetched picture stretched into target, clipped by its key region when it has one
// (the painter's clip is restored afterwards).
void drawKeyed(QPainter& p, const CacheFetch& f, const QRectF& target, int opacity = 255, bool smooth = false);

}  // namespace rivaze::objects
