// Fax (CCITT) decoding of TIFF strips: modified Huffman, Group 3 one- and two-dimensional,
// Group 4. Output rows hold TIFF samples: a black run gives 1 bits, a white run 0 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rivaze::imaging::ccitt {

enum class FaxMode : std::uint8_t {
  ModifiedHuffman,  // compression 2: 1-D rows, each starting on a byte boundary, no EOL codes
  Group3,           // compression 3: EOL-led rows, 1-D or (twoDimensional) mixed 1-D/2-D
  Group4            // compression 4: 2-D rows against the previous row, no EOL codes
};

struct FaxOptions {
  FaxMode mode = FaxMode::Group4;
  bool twoDimensional = false;  // Group 3 only: bit 0 of the T4 options
  bool lsbFirst = false;        // fill order 2: bits taken from the low end of each byte
};

struct FaxResult {
  int rows = 0;     // rows written completely
  bool ok = false;  // false when the data ended early or held an invalid code
};

// Decodes up to `rows` rows of `width` pixels from data into out (each row `stride` bytes,
// at least (width + 7) / 8). Never reads past data nor writes past rows * stride bytes.
FaxResult decodeFax(std::span<const std::uint8_t> data, int width, int rows,
                    const FaxOptions& options, std::uint8_t* out, std::size_t stride);

}  // namespace rivaze::imaging::ccitt
