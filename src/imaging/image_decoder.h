// The decoder interface every picture format implements, and the decoded picture.
//
// Each format is one class derived from ImageDecoder with two static members used by the
// format registry (formats.h):
//   static bool sniff(Bytes data);                                  // content looks like ours
//   static std::unique_ptr<ImageDecoder> create(Bytes data);        // never null
// A decoder works on bytes that outlive it. readHeader() is the header-only path (size,
// bits, samples, palette and format facts, no pixels); decode() reads the pixels.
// Readers never throw for bad data: they set the rejected mark and keep the rows decoded so far.
#pragma once

#include "imaging/bitmap.h"

#include <QSize>

#include <memory>
#include <optional>

namespace rivaze::imaging {

class Metafile;  // metafile.h: vector pictures kept as records and drawn by playing them

// What a read delivers: the bitmap, an alpha channel or none, a metafile for vector
// formats, the parameters, and the rejected mark.
struct Picture {
  TFVBitmap bitmap;
  std::optional<AlphaChannel> alpha;
  std::shared_ptr<const Metafile> meta;
  TIOParamsVals params;
  bool rejected = false;

  bool isMeta() const { return meta != nullptr; }
  bool isEmpty() const { return bitmap.isEmpty() && !meta; }
  // Pixels as a QImage: ARGB32 when there is an alpha channel, else the bitmap's own format.
  // A metafile is played into an image of its size.
  QImage toQImage() const;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;

  virtual ImageFormat format() const = 0;

  // Header-only path: fills width, height, bits, samples, palette and format facts of
  // params (already reset by the caller, selectors set). False when the header is refused.
  virtual bool readHeader(TIOParamsVals& params) = 0;

  // Full decode into out (out.params already reset, selectors set). Sets out.rejected on
  // data that is not of the format or cannot be decoded; rows decoded before stay.
  virtual void decode(Picture& out) = 0;

  // Size after a successful readHeader (or decode).
  QSize size() const { return size_; }

 protected:
  QSize size_;
};

// The read interface: decodes data as format f (Unknown reads nothing and rejects).
// headerOnly stops after the header. params carries selectors in; it is reset first,
// selectors kept.
Picture readPicture(Bytes data, ImageFormat f, bool headerOnly = false,
                    const TIOParamsVals* selectors = nullptr);

// Pixels and alpha as one ARGB32 QImage (no per-pixel virtual calls).
QImage combineAlpha(const TFVBitmap& bitmap, const AlphaChannel& alpha);

}  // namespace rivaze::imaging
