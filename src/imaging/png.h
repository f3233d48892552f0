// PNG reader over libpng, and the PNG writer used to hand pictures with alpha to the
// drawing layer.
#pragma once

#include "imaging/image_decoder.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace rivaze::imaging {

class PngDecoder final : public ImageDecoder {
 public:
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  explicit PngDecoder(Bytes data) : data_(data) {}
  ImageFormat format() const override { return ImageFormat::PNG; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  bool run(TIOParamsVals& p, Picture* out);

  Bytes data_;
};

// Raised by writePng on any failure of the PNG library.
struct PngWriteError : std::runtime_error {
  PngWriteError() : std::runtime_error("Error on creating PNG") {}
};

// Writes bitmap (with alpha when given) as PNG: RGB or RGBA with 8-bit samples, a 1-bit
// bitmap as 1-bit greyscale without alpha; interlaced when params say so; the filter,
// compression level, resolution, background colour and text chunks of params.
// Throws PngWriteError.
std::vector<std::uint8_t> writePng(const TFVBitmap& bitmap, const TIOParamsVals& params,
                                   const AlphaChannel* alpha);

// Saves a picture as format f: codes 1-8 and 11 write PNG, 9 and 10 the metafile
// unchanged; other codes write nothing (empty result).
std::vector<std::uint8_t> savePicture(const Picture& picture, ImageFormat f);

}  // namespace rivaze::imaging
