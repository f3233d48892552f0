// Flash movie files: the header facts of plain and zlib movies, and the hooks put into them (the
// callbacks and the first-frame report on the first root frame, the end marker on the last),
// refused for what cannot carry them.
#include "swf_writer.h"

#include "objects/flash_movie.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace rivaze;
using namespace rivaze::objects;

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

swf::Movie threeFrames() {
  swf::Movie m;
  m.width = 320;
  m.height = 240;
  m.frameRate = 24;
  m.frames.resize(3);
  m.frames[0].fsCommands = {{"first", ""}};
  m.frames[2].stop = true;
  return m;
}

// The same movie as "CWS": the body after the header deflated.
QByteArray compressed(const QByteArray& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData() + 8),
           static_cast<uLong>(plain.size() - 8));
  out.resize(static_cast<qsizetype>(size));
  return "CWS" + plain.mid(3, 5) + out;
}

// Codes of the movie's top-level tags in order (empty when they do not add up).
std::vector<int> tagCodes(const QByteArray& movie) {
  std::vector<int> codes;
  const int bits = static_cast<unsigned char>(movie[8]) >> 3;
  qsizetype at = 8 + (5 + 4 * bits + 7) / 8 + 4;
  while (at + 2 <= movie.size()) {
    const unsigned head = static_cast<unsigned char>(movie[at]) | static_cast<unsigned char>(movie[at + 1]) << 8;
    qsizetype length = head & 0x3F, data = at + 2;
    if (length == 0x3F) {
      length = static_cast<unsigned char>(movie[data]) | static_cast<unsigned char>(movie[data + 1]) << 8 |
               static_cast<unsigned char>(movie[data + 2]) << 16 | static_cast<qsizetype>(static_cast<unsigned char>(movie[data + 3])) << 24;
      data += 4;
    }
    codes.push_back(static_cast<int>(head >> 6));
    at = data + length;
  }
  if (at != movie.size()) return {};
  return codes;
}

}  // namespace

TEST(FlashMovie, HeaderFactsOfPlainAndCompressedMovies) {
  const QByteArray plain = bytes(swf::write(threeFrames()));
  for (const QByteArray& movie : {plain, compressed(plain)}) {
    SwfInfo info;
    ASSERT_TRUE(readSwfInfo(movie, info));
    EXPECT_EQ(info.compressed, movie.startsWith("CWS"));
    EXPECT_EQ(info.version, 8);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.frameRate, 24);
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_FALSE(info.actionScript3);
  }
}

TEST(FlashMovie, WhatIsNoMovieIsRefused) {
  const QByteArray plain = bytes(swf::write(threeFrames()));
  QByteArray lzma = plain;
  lzma[0] = 'Z';
  QByteArray huge = plain;
  huge[7] = 0x7F;  // declares 2 GiB
  const QByteArray cases[] = {QByteArray(), QByteArray("FWS"), QByteArray("GIF89a......"), lzma, huge,
                              plain.left(9) + QByteArray(1, '\xF8')};
  for (const QByteArray& c : cases) {
    SwfInfo info;
    EXPECT_FALSE(readSwfInfo(c, info)) << c.toHex().toStdString();
    QByteArray out("untouched");
    MovieHooks hooks;
    EXPECT_FALSE(hookMovie(c, out, hooks)) << c.toHex().toStdString();
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(hooks.endMarker || hooks.callbacks || hooks.firstFrame);
  }
}

TEST(FlashMovie, CallbacksGoOnTheFirstRootFrameAndTheEndMarkerOnTheLast) {
  const QByteArray plain = bytes(swf::write(threeFrames()));
  swf::Movie old = threeFrames();
  old.version = 6;
  // Background, then per frame: [DoAction] ShowFrame, End; the hooks are DoActions too.
  struct Case { QByteArray movie; bool callbacks; std::vector<int> tags; };
  const Case cases[] = {
      {plain, true, {9, 12, 12, 1, 1, 12, 12, 1, 0}},
      {compressed(plain), true, {9, 12, 12, 1, 1, 12, 12, 1, 0}},
      {bytes(swf::write(old)), false, {9, 12, 12, 1, 1, 12, 12, 1, 0}},  // no ExternalInterface before 8
  };
  for (const Case& c : cases) {
    QByteArray out;
    MovieHooks hooks;
    ASSERT_TRUE(hookMovie(c.movie, out, hooks));
    EXPECT_TRUE(hooks.endMarker);
    EXPECT_EQ(hooks.callbacks, c.callbacks);
    EXPECT_TRUE(hooks.firstFrame);
    ASSERT_TRUE(out.startsWith("FWS"));
    const std::uint32_t declared = static_cast<unsigned char>(out[4]) | static_cast<unsigned char>(out[5]) << 8 |
                                   static_cast<unsigned char>(out[6]) << 16 | static_cast<unsigned char>(out[7]) << 24;
    EXPECT_EQ(declared, static_cast<std::uint32_t>(out.size()));
    EXPECT_EQ(tagCodes(out), c.tags);
    const qsizetype marker = out.indexOf(QByteArray("FSCommand:") + kMovieEndCommand);
    EXPECT_GT(marker, out.lastIndexOf("FSCommand:first"));
    EXPECT_EQ(out.indexOf(kMovieGet) != -1, c.callbacks);
    // The first frame reports itself after its own actions and the callbacks, before it shows.
    const qsizetype ready = out.indexOf(QByteArray("FSCommand:") + kMovieReadyCommand);
    EXPECT_GT(ready, out.indexOf("FSCommand:first"));
    EXPECT_GT(ready, out.indexOf(kMovieGet));
    EXPECT_LT(ready, out.indexOf(QByteArray("FSCommand:") + kMovieEndCommand));
    EXPECT_EQ(out.indexOf(QByteArray("FSCommand:") + kMovieReadyCommand, ready + 1), -1);
    SwfInfo info;
    ASSERT_TRUE(readSwfInfo(out, info));
    EXPECT_EQ(info.frameCount, 3);
  }
}

TEST(FlashMovie, MoviesThatCannotCarryTheMarkerAreLeftAlone) {
  const QByteArray plain = bytes(swf::write(threeFrames()));
  // ActionScript 3: FileAttributes with its flag before the other tags.
  const int bits = static_cast<unsigned char>(plain[8]) >> 3;
  const qsizetype tags = 8 + (5 + 4 * bits + 7) / 8 + 4;
  QByteArray as3 = plain;
  as3.insert(tags, QByteArray("\x44\x11\x08\x00\x00\x00", 6));
  SwfInfo info;
  ASSERT_TRUE(readSwfInfo(as3, info));
  EXPECT_TRUE(info.actionScript3);
  // A tag running past the end; no frame at all.
  QByteArray overrun = plain;
  overrun[tags] = '\x3E';  // background colour claims 62 bytes
  swf::Movie empty = threeFrames();
  empty.frames.clear();
  // Last frames that move on by themselves: gotoAndPlay(1), play(), nextFrame().
  std::vector<QByteArray> cases{as3, overrun, bytes(swf::write(empty))};
  for (const std::string& raw : {std::string("\x81\x02\x00\x00\x00\x06", 6), std::string("\x06"), std::string("\x04")}) {
    swf::Movie m = threeFrames();
    m.frames[2].rawActions = raw;
    cases.push_back(bytes(swf::write(m)));
  }
  // A play() on an earlier frame does not matter.
  swf::Movie earlier = threeFrames();
  earlier.frames[1].rawActions = "\x06";
  MovieHooks hooks;
  QByteArray out;
  EXPECT_TRUE(hookMovie(bytes(swf::write(earlier)), out, hooks));
  EXPECT_TRUE(hooks.endMarker);
  // An older movie that loops by itself has neither marker nor callbacks, but still reports
  // its first frame.
  swf::Movie oldLooping = threeFrames();
  oldLooping.version = 6;
  oldLooping.frames[2].rawActions = "\x06";
  EXPECT_TRUE(hookMovie(bytes(swf::write(oldLooping)), out, hooks));
  EXPECT_FALSE(hooks.endMarker || hooks.callbacks);
  EXPECT_TRUE(hooks.firstFrame);
  EXPECT_NE(out.indexOf(QByteArray("FSCommand:") + kMovieReadyCommand), -1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool hooked = hookMovie(cases[i], out, hooks);
    EXPECT_FALSE(hooks.endMarker) << i;
    // Last frames that move on by themselves still get the callbacks and the first-frame report.
    EXPECT_EQ(hooked, i >= 3) << i;
    EXPECT_EQ(hooks.callbacks, i >= 3) << i;
    EXPECT_EQ(hooks.firstFrame, i >= 3) << i;
  }
}
