// Byte-oriented TIFF strip codecs: LZW (compression 5), PackBits (32773) and the undoing of
// horizontal differencing (predictor 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rivaze::imaging::tiffcodec {

struct DecodeResult {
  std::size_t written = 0;  // bytes stored in the output
  bool ok = true;           // false when the data held an invalid code
};

// Decodes TIFF LZW (most significant bit first, 9..12-bit codes, early width change) into out,
// stopping at the end-of-information code, the end of data or when out is full.
DecodeResult lzwDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize);

// Decodes PackBits runs into out, stopping at the end of data or when out is full.
DecodeResult packBitsDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize);

// Undoes horizontal differencing of 8-bit samples, `samples` interleaved per pixel, on
// `rows` rows of rowBytes bytes each.
void undoHorizontalDifferencing(std::uint8_t* data, std::size_t rowBytes, std::size_t rows,
                                int samples);

}  // namespace rivaze::imaging::tiffcodec
