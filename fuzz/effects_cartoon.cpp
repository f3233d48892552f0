// Fuzz target: the cartoon file reader on arbitrary bytes, and the plan and walk of what it
// reads with awkward numbers.
#include "effects/cartoon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::effects;
  auto strip = readCartoon(rivaze::imaging::Bytes(data, size));
  if (!strip) return 0;
  const CartoonPlan plan = planCartoon({640, 480}, strip->frameWidth(), strip->image.height(), -1, -1,
                                       size > 20 ? data[20] * 7 : 0, -1, size > 21 ? data[21] : 0, 0, false);
  cartoonSteps(plan, strip->frames, 10000);
  strip->frame(strip->frames - 1);
  return 0;
}
