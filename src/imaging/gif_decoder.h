// GIF reader: one image of the file (the first unless the parameters select another),
// decoded at its own size into a 24-bit bitmap, or a 1-bit one for a black-then-white table.
#pragma once

#include "imaging/image_decoder.h"

namespace rivaze::imaging {

class GifDecoder final : public ImageDecoder {
 public:
  explicit GifDecoder(Bytes data) : data_(data) {}

  // "GIF" signature.
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  ImageFormat format() const override { return ImageFormat::GIF; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  Bytes data_;
};

}  // namespace rivaze::imaging
