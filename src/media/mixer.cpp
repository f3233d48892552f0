// The mixer lines: a table of names, three kept values.
#include "media/mixer.h"

#include "platform/codepage.h"

#include <algorithm>

namespace rivaze::media {

namespace {

// The first three enumerators index values, in this order: Master 0, Wave 1, Midi 2.
enum class Line { Master, Wave, Midi, NoSource };

struct LineName {
  const char* name;
  Line line;
};
// Matching ignores case; names not listed here fall to Master in lineOf.
constexpr LineName kLines[] = {
    {"Aux", Line::NoSource},     {"CD", Line::NoSource},       {"Wave", Line::Wave},
    {"Midi", Line::Midi},        {"LineIn", Line::NoSource},   {"Microphone", Line::NoSource},
    {"DAT", Line::NoSource},     {"Auxiliary", Line::NoSource},
};

unsigned values[3] = {65535, 65535, 65535};

Line lineOf(std::string_view name) {
  for (const LineName& l : kLines)
    if (platform::equalsNoCase(name, l.name)) return l.line;
  return Line::Master;
}

}  // namespace

int lineLevel(std::string_view name) {
  const Line l = lineOf(name);
  // Values hold level x 257, so dividing restores it: 65535 / 257 = 255.
  return l == Line::NoSource ? 0 : static_cast<int>(values[static_cast<int>(l)] / 257);
}

void setLineLevel(std::string_view name, long long level) {
  const Line l = lineOf(name);
  if (l == Line::NoSource) return;
  values[static_cast<int>(l)] = static_cast<unsigned>(std::clamp(level, 0LL, 255LL) * 257);
}

// Master times line: master 255 with wave 128 gives about 0.5.
double waveVolume() { return values[0] / 65535.0 * values[1] / 65535.0; }
double midiVolume() { return values[0] / 65535.0 * values[2] / 65535.0; }

void resetMixer() { values[0] = values[1] = values[2] = 65535; }

}  // namespace rivaze::media
