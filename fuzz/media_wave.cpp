// Fuzzes the wave header reader that measures sound files: any bytes are refused with a reason
// or give a header whose length can be computed and whose data lies inside the file.
#include "media/wave_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rivaze::media::WaveHeader h;
  std::string why;
  // The whole file, and only its head with the size of a larger file.
  for (std::uint64_t fileSize : {std::uint64_t(size), std::uint64_t(size) + 1000000}) {
    if (!rivaze::media::readWaveHeader(bytes, fileSize, h, why)) {
      if (why.empty()) std::abort();
      continue;
    }
    if (h.dataBytes > fileSize || h.channels <= 0 || h.sampleRate == 0 || h.lengthMs() < 0) std::abort();
  }
  const QByteArray mended = rivaze::media::withClosingChunk(QByteArray(bytes.data(), static_cast<qsizetype>(size)));
  if (size >= 12 && mended.size() != static_cast<qsizetype>(size) + 12) std::abort();
  return 0;
}
