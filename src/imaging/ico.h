// Windows icon reader: entry choice with the 32 x 32 preference, 1/4/8/24/32-bit colour
// images with their AND mask, and PNG-compressed entries; every icon gets an alpha channel.
#pragma once

#include "imaging/image_decoder.h"

#include <memory>

namespace rivaze::imaging {

class IcoDecoder final : public ImageDecoder {
 public:
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  explicit IcoDecoder(Bytes data) : data_(data) {}
  ImageFormat format() const override { return ImageFormat::ICO; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

  // Index of the entry the reader takes for a directory of count entries at data; the
  // preferred index applies when no entry is 32 x 32.
  static int chooseEntry(Bytes data, int count, int preferred);

 private:
  bool readEntry(TIOParamsVals& p, bool pixels, Picture* out);

  Bytes data_;
};

}  // namespace rivaze::imaging
