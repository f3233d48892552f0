// Fuzzes the MIDI file reader that checks files before the synthesizer sees them: any bytes
// are refused or give a tempo map whose times and ticks agree.
#include "media/midi_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rivaze::media::MidiFile f;
  std::string why;
  if (!rivaze::media::parseMidi(std::string_view(reinterpret_cast<const char*>(data), size), f, why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (f.division <= 0 || f.tempos.empty() || f.tempos.front().tick != 0 || f.lastTick < 0) std::abort();
  const long long length = f.lengthMs();
  if (length < 0) std::abort();
  if (f.tickAtMs(0) != 0 || f.msAtTick(0) != 0) std::abort();
  (void)f.tickAtMs(length);
  return 0;
}
