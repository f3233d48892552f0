// Feeds arbitrary bytes to the Flash movie reader: the header facts and the end marker. A
// marked copy must be a plain movie whose declared length is its size, whose facts read back,
// and which cannot be marked with a second stop at its end changing its frame count.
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
  if (!rivaze::objects::markMovieEnd(movie, out)) return 0;
  if (!read || !out.startsWith("FWS") || out.size() < 8) std::abort();
  const auto declared = static_cast<std::uint32_t>(static_cast<std::uint8_t>(out[4]) | static_cast<std::uint8_t>(out[5]) << 8 |
                                                   static_cast<std::uint8_t>(out[6]) << 16 |
                                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(out[7])) << 24);
  if (declared != static_cast<std::uint32_t>(out.size())) std::abort();
  rivaze::objects::SwfInfo again;
  if (!rivaze::objects::readSwfInfo(out, again) || again.frameCount != info.frameCount || again.compressed) std::abort();
  return 0;
}
