// Fuzzes the request-address splitter: any bytes (and a port taken from the first bytes) give
// either a refusal or a host of host-name characters, a path starting with "/" and free of
// control characters, and a port in range; the joined URL splits again to the same parts.
#include "services/internet_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace rivaze::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  long long port = -1;
  if (size >= 2 && data[0] == 'P') {  // "P" + one byte: an explicit port from that byte
    port = static_cast<long long>(data[1]) * 300 - 1;
    data += 2;
    size -= 2;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const UrlParts u = splitUrl(text, port);
  if (!u.ok) return 0;
  if (u.host.empty() || u.port < 1 || u.port > 65535 || u.path.empty() || u.path[0] != '/') std::abort();
  for (char c : u.host)
    if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._[]:", c) || c == 0) std::abort();
  for (char c : u.path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '#') std::abort();
  const UrlParts again = splitUrl(joinUrl(u));
  if (!again.ok || again.host != u.host || again.port != u.port || again.https != u.https) std::abort();
  return 0;
}
