// The demo's Flash movie: a yellow square crossing a blue stage in two seconds. Its first
// frame counts the rounds through a script; half way it sends the command "mitad", which the
// publication's label Pelicula_FSCommand shows.
#pragma once

#include "swf_writer.h"

namespace rivaze::swf {

inline Movie demoMovie() {
  Movie m;
  m.width = 240;
  m.height = 100;
  m.frameRate = 12;
  m.background = 0x1F4E8C;
  m.boxColor = 0xFFCC00;
  m.boxSize = 40;
  for (int i = 0; i < 24; ++i) {
    Frame f;
    f.boxX = i * 200 / 23;
    m.frames.push_back(f);
  }
  m.frames[0].fsCommands = {{"folvane", "Math \"[FlashVueltas]+1\" \"0\" \"[FlashVueltas]\""}};
  m.frames[12].fsCommands = {{"mitad", "a medio camino"}};
  return m;
}

}  // namespace rivaze::swf
