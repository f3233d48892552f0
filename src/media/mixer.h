// Our own mixer lines over our outputs (the system's volume is never touched): master, wave and
// MIDI levels, 16-bit as mixer controls hold them.
#pragma once

#include <string_view>

namespace rivaze::media {

// Level 0..255 of a line by its name ("Wave", "Midi", other sources, anything else master);
// lines with no source here read 0.
int lineLevel(std::string_view line);
// Sets a line's level (clamped to 0..255, kept as level x 257); lines with no source ignore it.
void setLineLevel(std::string_view line, long long level);
// Volume 0..1 for wave and video outputs, and for MIDI: master x line.
double waveVolume();
double midiVolume();
// Back to full volume on every line.
void resetMixer();

}  // namespace rivaze::media
