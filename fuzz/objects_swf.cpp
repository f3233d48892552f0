// Feeds arbitrary bytes to the Flash movie reader: the header facts and the hooks. A
// hooked copy must be a plain movie whose declared length is its size and whose facts read
// back with the same frame count.
#include "objects/flash_movie.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray movie(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rivaze::objects::SwfInfo info;
  const bool read = rivaze::objects::readSwfInfo(movie, info);
  if (read && (info.version < 0 || info.version > 255 || info.frameCount < 0 || info.frameCount > 65535)) std::abort();
  QByteArray out;
  rivaze::objects::MovieHooks hooks;
  if (!rivaze::objects::hookMovie(movie, out, hooks)) return 0;
  if (!hooks.endMarker && !hooks.callbacks && !hooks.firstFrame) std::abort();
  if (!read || !out.startsWith("FWS") || out.size() < 8) std::abort();
  const auto declared = static_cast<std::uint32_t>(static_cast<std::uint8_t>(out[4]) | static_cast<std::uint8_t>(out[5]) << 8 |
                                                   static_cast<std::uint8_t>(out[6]) << 16 |
                                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(out[7])) << 24);
  if (declared != static_cast<std::uint32_t>(out.size())) std::abort();
  rivaze::objects::SwfInfo again;
  if (!rivaze::objects::readSwfInfo(out, again) || again.frameCount != info.frameCount || again.compressed) std::abort();
  return 0;
}
