// Feeds arbitrary bytes to the readings of object command parameters: colour texts, font
// style words and character sets. Colours are names of the table or three bytes; styles use
// the four bits only; character sets are bytes.
#include "objects/object_commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<int> c = rivaze::objects::colourFromText(text)) {
    const bool rgb = *c >= 0 && *c <= 0xFFFFFF;
    const bool named = *c == 536870911 || *c == 536870912 || (*c >= -16777216 && *c <= -16777216 + 30);
    if (!rgb && !named) std::abort();
  }
  if (rivaze::objects::fontStyleFromText(text) & ~15) std::abort();
  const int charset = rivaze::objects::charsetFromText(text);
  if (charset < 0 || charset > 255) std::abort();
  return 0;
}
