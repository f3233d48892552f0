// TIFF reader: either byte order, one page of the directory chain, strips in the none, fax,
// LZW and PackBits compressions, and the bilevel, grey, palette, RGB, CMYK and CIELab layouts.
#pragma once

#include "imaging/image_decoder.h"

namespace rivaze::imaging {

class TiffDecoder final : public ImageDecoder {
 public:
  explicit TiffDecoder(Bytes data) : data_(data) {}

  // "TIFF", "II" or "MM" at the start.
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  ImageFormat format() const override { return ImageFormat::TIF; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  Bytes data_;
};

}  // namespace rivaze::imaging
