// JPEG reader over libjpeg(-turbo): greyscale, RGB and YCbCr to RGB, CMYK and YCCK through
// the stored (inverted) CMYK values; resolution from the JFIF density.
#pragma once

#include "imaging/image_decoder.h"

#include <memory>

namespace rivaze::imaging {

class JpegDecoder final : public ImageDecoder {
 public:
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  explicit JpegDecoder(Bytes data) : data_(data) {}
  ImageFormat format() const override { return ImageFormat::JPG; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  bool run(TIOParamsVals& p, Picture* out);

  Bytes data_;
};

}  // namespace rivaze::imaging
