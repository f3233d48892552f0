// The image holder every object picture goes through: a decoded bitmap with its optional
// alpha channel, or a metafile, the parameters of the last read, the bad-image placeholder,
// and drawing at a position or stretched, with opacity and optional smoothing.
#pragma once

#include "imaging/image_decoder.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace rivaze::objects {

class TFVImageView {
 public:
  TFVImageView() = default;

  // Loads a disk file, the format chosen by its extension. An unknown extension or a file
  // that cannot be read gives the placeholder (BadImage). A reader that rejects the data
  // leaves an empty or partly decoded picture with BadImage false. Returns !BadImage().
  bool loadFromFile(const QString& hostPath);
  // Loads data, the format chosen by its content; failures as for files.
  bool loadFromBytes(const QByteArray& data);
  // Header-only read of a disk file (format by extension): Params and size, no pixels.
  bool readHeader(const QString& hostPath);
  // Shows the placeholder.
  void loadPlaceholder();
  void clear();

  const imaging::TFVBitmap& Bitmap() const { return pic_.bitmap; }
  const imaging::AlphaChannel* AlphaChannel() const { return pic_.alpha ? &*pic_.alpha : nullptr; }
  const imaging::Metafile* Meta() const { return pic_.meta.get(); }
  bool IsMeta() const { return pic_.meta != nullptr; }
  bool BadImage() const { return bad_; }
  int ImageWidth() const;
  int ImageHeight() const;
  bool IsEmpty() const { return pic_.isEmpty(); }
  const imaging::TIOParamsVals& Params() const { return pic_.params; }
  imaging::TIOParamsVals& Params() { return pic_.params; }
  bool Rejected() const { return pic_.rejected; }
  const imaging::Picture& picture() const { return pic_; }

  // Draws at (x, y) at natural size. opacity 0-255 blends the whole picture at that constant
  // opacity (255: opaque, but an alpha channel still blends per pixel); 256 draws opaque and
  // ignores the alpha channel. A metafile is played into its bounds.
  void draw(QPainter& p, int x, int y, int opacity = 255) const;
  // The same scaled to target; smooth asks for high-quality scaling (never for the placeholder).
  void drawStretched(QPainter& p, const QRectF& target, int opacity = 255, bool smooth = false) const;
  // A new 24-bit bitmap with the picture drawn into it at that size (white where nothing is drawn).
  imaging::TFVBitmap stretchedCopy(int width, int height) const;
  // Makes a grey bitmap the alpha channel, stretched to the picture size if needed.
  void attachAlpha(const imaging::TFVBitmap& grey);

  // The pixels prepared for drawing (built once): with alpha, or opaque.
  const QImage& image(bool withAlpha) const;

 private:
  void reset();

  imaging::Picture pic_;
  bool bad_ = false;
  mutable QImage cacheAlpha_, cacheOpaque_;
};

// The placeholder bitmap shown for pictures that cannot be loaded (21 x 22, 16 colours).
const imaging::TFVBitmap& badImageBitmap();

}  // namespace rivaze::objects
