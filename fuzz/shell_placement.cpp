// Feeds arbitrary bytes to the reader of a saved window placement.
#include "shell/workform.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rivaze::shell::parsePlacement(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
