// GIF reader: one image of the file (the first unless the parameters select another),
// decoded at its own size into a 24-bit bitmap, or a 1-bit one for a black-then-white table.
#pragma once

#include "imaging/image_decoder.h"

#include <cstdint>
#include <vector>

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

// The pieces of the reader the animated decoder shares: an image's sub-blocks joined from the
// byte after its minimum code size, GIF LZW into out (the count decoded), the bitmap row of the
// i-th stored row of an interlaced image, the position after a chain of sub-blocks (the data's
// end when it is cut), and the largest output `codes` LZW codes can make.
std::vector<std::uint8_t> gifJoinSubBlocks(Bytes data, std::size_t pos);
std::size_t gifSkipSubBlocks(Bytes data, std::size_t pos);
std::size_t gifLzwDecode(const std::vector<std::uint8_t>& in, int minCodeSize, std::uint8_t* out, std::size_t outSize);
int gifInterlacedRow(int i, int height);
std::uint64_t gifLzwOutputBound(std::uint64_t codes);

}  // namespace rivaze::imaging
