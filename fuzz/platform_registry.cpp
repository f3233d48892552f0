// Fuzzes the reader of registry store files: any bytes parse without fault, and what was
// understood writes back to a text that reads the same with no damaged lines.
#include "platform/registry_store.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using rivaze::platform::RegistryStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int damaged = 0;
  auto keys = RegistryStore::parse(text, &damaged);
  int again = 0;
  auto back = RegistryStore::parse(RegistryStore::serialize(keys), &again);
  if (again != 0 || back.size() != keys.size()) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (back[i].path != keys[i].path || back[i].values != keys[i].values) std::abort();
  return 0;
}
