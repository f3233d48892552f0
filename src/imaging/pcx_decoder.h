// PCX reader: run-length or plain lines in the five plane layouts (1x1, 1x4, 1x8, 3x8, 4x1).
#pragma once

#include "imaging/image_decoder.h"

namespace rivaze::imaging {

class PcxDecoder final : public ImageDecoder {
 public:
  explicit PcxDecoder(Bytes data) : data_(data) {}

  // Manufacturer byte 10 with version at most 5, or a "PCX" tag.
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  ImageFormat format() const override { return ImageFormat::PCX; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  Bytes data_;
};

}  // namespace rivaze::imaging
