// Flash movie files as the Flash object reads them before a player gets them: the header's
// facts, and a copy of an ActionScript 1/2 movie whose last frame reports that it was reached
// (for players that cannot tell when a movie ends).
#pragma once

#include <QByteArray>

namespace rivaze::objects {

struct SwfInfo {
  int version = 0;
  bool compressed = false;  // "CWS" (zlib); "FWS" is plain, "ZWS" (LZMA) is not read
  int width = 0, height = 0;  // stage size in pixels
  int frameRate = 0;          // frames per second (whole part)
  int frameCount = 0;
  bool actionScript3 = false;
};

// Reads the header (decompressing a "CWS" movie's start). False for anything that is not a
// Flash movie this reader takes.
bool readSwfInfo(const QByteArray& movie, SwfInfo& info);

// The FSCommand the marked last frame sends.
inline constexpr char kMovieEndCommand[] = "\x01rivaze.end";

// A plain ("FWS") copy of an ActionScript 1/2 movie with one more DoAction on its last root
// frame: fscommand(kMovieEndCommand, ""), stop() -- the movie stays on its last frame, as it
// does when not looping. False (out untouched) when the movie is not one this can mark: not a
// movie, LZMA, ActionScript 3, truncated or broken tags, no frame, or a last frame whose own
// actions play or go to a frame (it loops or jumps by itself).
bool markMovieEnd(const QByteArray& movie, QByteArray& out);

}  // namespace rivaze::objects
