// Fuzz target: the animated GIF decoder on arbitrary bytes, with the default memory cap and a
// small one (so that the cap's cut is reached too).
#include "imaging/gif_animation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::imaging;
  Bytes bytes(data, size);
  decodeGifAnimation(bytes);
  decodeGifAnimation(bytes, 4096);
  return 0;
}
