// Standard MIDI files (and RIFF "RMID" files holding one) checked before the synthesizer sees
// them: structure, tempo map and length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::media {

struct MidiFile {
  std::string smf;  // the standard MIDI file bytes (unwrapped from RMID)
  int division = 0;  // ticks per quarter note, or ticks per second for SMPTE timing (negative sign dropped)
  bool smpte = false;
  long long lastTick = 0;
  struct Tempo {
    long long tick;
    long long usPerQuarter;
  };
  std::vector<Tempo> tempos;  // sorted by tick; the first at tick 0

  // Milliseconds at a tick, and the tick at a time.
  long long msAtTick(long long tick) const;
  long long tickAtMs(long long ms) const;
  long long lengthMs() const { return msAtTick(lastTick); }
};

// Reads and checks a MIDI file's bytes; false with a reason when it is not one we play.
bool parseMidi(std::string_view bytes, MidiFile& out, std::string& error);

}  // namespace rivaze::media
