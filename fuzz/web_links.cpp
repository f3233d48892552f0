// Script links and embedded-file addresses from untrusted pages: the link decoder (also on
// addresses the engine resolved), the title prefix and the embedded-name mapping must take
// any bytes, and the name never keeps a folder part.
#include "web/links.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\n');
  const std::string_view title = cut == std::string_view::npos ? std::string_view() : text.substr(0, cut);
  const std::string_view address = cut == std::string_view::npos ? text : text.substr(cut + 1);
  const std::string prefix = rivaze::web::titleLinkPrefix(title);
  (void)rivaze::web::scriptOfLink(address, prefix);
  (void)rivaze::web::scriptOfResolvedLink(address, prefix);
  (void)rivaze::web::isInternetAddress(address);
  (void)rivaze::web::withoutEmbeddedScheme(address);
  (void)rivaze::web::isCredentialVariable(address);
  const std::string name = rivaze::web::embeddedNameOfAddress(address);
  if (name.find_first_of("/\\") != std::string::npos || name.size() > rivaze::web::kMaxEmbeddedName) std::abort();
  return 0;
}
