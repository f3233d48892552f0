// Bounds-checked little-endian reads from untrusted picture data: a read past the end gives 0.
#pragma once

#include "imaging/bitmap.h"

#include <cstdint>

namespace rivaze::imaging {

// Unsigned 8-bit value at offset.
inline std::uint32_t u8At(Bytes d, std::size_t off) { return off < d.size() ? d[off] : 0; }

// Unsigned 16-bit little-endian value at offset.
inline std::uint32_t u16At(Bytes d, std::size_t off) {
  return (off <= d.size() && d.size() - off >= 2) ? std::uint32_t(d[off] | (d[off + 1] << 8)) : 0;
}

// Unsigned 32-bit little-endian value at offset.
inline std::uint32_t u32At(Bytes d, std::size_t off) {
  if (off > d.size() || d.size() - off < 4) return 0;
  return std::uint32_t(d[off]) | (std::uint32_t(d[off + 1]) << 8) |
         (std::uint32_t(d[off + 2]) << 16) | (std::uint32_t(d[off + 3]) << 24);
}

// Signed forms.
inline std::int32_t s16At(Bytes d, std::size_t off) { return std::int16_t(u16At(d, off)); }
inline std::int32_t s32At(Bytes d, std::size_t off) { return std::int32_t(u32At(d, off)); }

// Sub-span [off, off+len) clipped to the data.
inline Bytes sliceAt(Bytes d, std::size_t off, std::size_t len = std::size_t(-1)) {
  if (off >= d.size()) return {};
  return d.subspan(off, std::min(len, d.size() - off));
}

// Whether a width x height picture is plausible for data of n bytes when each byte can
// describe at most pixelsPerByte pixels (a small allowance covers truncated files).
inline bool plausiblePixels(int width, int height, std::size_t n, double pixelsPerByte) {
  double pixels = double(width) * double(height);
  return pixels <= double(n) * pixelsPerByte * 2.0 + double(1 << 20);
}

}  // namespace rivaze::imaging
