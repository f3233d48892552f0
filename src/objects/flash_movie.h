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

// The FSCommands the hooks send: the marked last frame was reached; the first frame has run
// (its own actions first) and the callbacks, when the movie has them, are in place.
inline constexpr char kMovieEndCommand[] = "\x01rivaze.end";
inline constexpr char kMovieReadyCommand[] = "\x01rivaze.ready";

// The ExternalInterface callbacks a hooked movie offers its host: go to a frame (1-based) and
// stop or play there, the next and previous frame, read a variable (a path as eval takes it)
// and set one.
inline constexpr char kMovieGotoStop[] = "__rivaze_goto_stop";
inline constexpr char kMovieGotoPlay[] = "__rivaze_goto_play";
inline constexpr char kMovieNext[] = "__rivaze_next";
inline constexpr char kMoviePrev[] = "__rivaze_prev";
inline constexpr char kMovieGet[] = "__rivaze_get";
inline constexpr char kMovieSet[] = "__rivaze_set";
// Play on from where the movie is (the root timeline's play()).
inline constexpr char kMoviePlay[] = "__rivaze_play";
// The host's function the first frame asks (through ExternalInterface) whether the movie is to
// wait there; a true answer stops the root timeline on that frame.
inline constexpr char kMovieHoldQuery[] = "__rivaze_hold";

struct MovieHooks {
  bool endMarker = false;   // the last frame sends kMovieEndCommand and stops
  bool callbacks = false;   // the first frame registers the callbacks above
  bool firstFrame = false;  // the first frame sends kMovieReadyCommand after its own actions
};

// A plain ("FWS") copy of an ActionScript 1/2 movie with what a player that offers no frame,
// variable or end access needs: on its last root frame fscommand(kMovieEndCommand, ""),
// stop() -- the movie stays on its last frame, as it does when not looping -- unless that
// frame's own actions play or go to a frame (it loops or jumps by itself); on its first frame,
// after the frame's own actions, the callbacks (movies of version 8 on, which have
// ExternalInterface; they also ask the host whether to stop there) and
// fscommand(kMovieReadyCommand, ""), so that the player can tell the first frame has run. False (out untouched, hooks none) for what it cannot hook: not a
// movie, LZMA, ActionScript 3, truncated or broken tags, no frame.
bool hookMovie(const QByteArray& movie, QByteArray& out, MovieHooks& hooks);

}  // namespace rivaze::objects
