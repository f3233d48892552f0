// Windows shortcut files: the reader on any bytes.
#include "services/shell_link.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rivaze::services::readShellLink(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
