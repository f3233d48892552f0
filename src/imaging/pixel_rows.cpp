// Red-green-blue to blue-green-red rows: a scalar loop, and a 16-byte shuffle on x86 processors
// with SSSE3 (chosen once at run time).
#include "imaging/pixel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RIVAZE_HAVE_SHUFFLE 1
#endif

namespace rivaze::imaging {

namespace {

// Plain per-pixel copy.
void rgbToBgrScalar(const std::uint8_t* s, std::size_t step, std::uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += step, d += 3) {
    std::uint8_t r = s[0], g = s[1], b = s[2];
    d[0] = b, d[1] = g, d[2] = r;
  }
}

#ifdef RIVAZE_HAVE_SHUFFLE
// Five 3-byte pixels (or four 4-byte pixels) per 16-byte load; the rest by the scalar loop.
// Each store writes 16 bytes of which the next one overwrites the tail, so the loop stops while
// at least 16 bytes of source and destination remain.
__attribute__((target("ssse3"))) void rgbToBgrShuffle(const std::uint8_t* s, std::size_t step,
                                                      std::uint8_t* d, int w) {
  int x = 0;
  if (step == 3) {
    const __m128i m = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    for (; x + 6 <= w; x += 5, s += 15, d += 15)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                       _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), m));
  } else if (step == 4) {
    const __m128i m = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; x + 6 <= w; x += 4, s += 16, d += 12)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                       _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), m));
  }
  rgbToBgrScalar(s, step, d, w - x);
}
#endif

using RowFn = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*, int);

// The conversion this processor runs best.
RowFn chooseRgbToBgr() {
#ifdef RIVAZE_HAVE_SHUFFLE
  if (__builtin_cpu_supports("ssse3")) return rgbToBgrShuffle;
#endif
  return rgbToBgrScalar;
}

}  // namespace

// Converts one row.
void rgbToBgr(const std::uint8_t* src, std::size_t step, std::uint8_t* dst, int w) {
  static const RowFn fn = chooseRgbToBgr();
  fn(src, step, dst, w);
}

}  // namespace rivaze::imaging
