// Row conversions shared by the readers: interleaved red, green, blue samples into the
// bitmap's blue, green, red order, with a byte-shuffle path on processors that have one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rivaze::imaging {

// Writes w pixels of blue, green, red to dst from src pixels of `step` bytes (3 or 4) that
// start with red, green, blue. src and dst must not overlap.
void rgbToBgr(const std::uint8_t* src, std::size_t step, std::uint8_t* dst, int w);

}  // namespace rivaze::imaging
