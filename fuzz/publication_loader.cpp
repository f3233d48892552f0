// Feeds arbitrary bytes to the publication loader as a publication text.
#include "publication/loader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rivaze::shell::ReadPages pub;
  rivaze::shell::LoadOptions opt;
  opt.applicationMode = size > 0 ? data[0] % 3 : 0;
  rivaze::shell::loadPublicationText(pub, std::string_view(reinterpret_cast<const char*>(data), size), opt);
  return 0;
}
