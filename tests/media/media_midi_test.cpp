// The MIDI file reader: lengths from the tempo map, RMID files, and files it must refuse.
#include "media/midi_file.h"
#include "media_files.h"

#include <gtest/gtest.h>

namespace rivaze::media::test {
namespace {

// Views the bytes without copying; the size is passed, so zero bytes inside the data count. The
// view is valid only while the array lives.
std::string_view view(const QByteArray& b) { return {b.constData(), static_cast<std::size_t>(b.size())}; }

TEST(MidiReader, LengthsFollowTheTempoMap) {
  struct Case {
    QByteArray bytes;
    long long lengthMs;
  };
  // midiTune writes 480 ticks per quarter. At 500000 µs a quarter lasts 500 ms, so 4 notes give
  // 2000. In the third case the first 960 ticks at 500 ms per quarter make 1000 ms, and the next
  // 960 ticks at 1 s per quarter add 2000.
  const Case cases[] = {
      {midiTune(4), 2000},                       // 4 quarters at 120 bpm
      {midiTune(4, 250000), 1000},               // 240 bpm
      {midiTune(4, 500000, 960, 1000000), 3000},  // 2 quarters at 0.5 s, 2 at 1 s
      {midiTune(1), 500},
  };
  for (const Case& c : cases) {
    MidiFile f;
    std::string why;
    ASSERT_TRUE(parseMidi(view(c.bytes), f, why)) << why;
    EXPECT_EQ(f.lengthMs(), c.lengthMs);
    // Converting the length back to ticks lands on the last tick.
    EXPECT_EQ(f.tickAtMs(f.lengthMs()), f.lastTick);
  }
  MidiFile f;
  std::string why;
  ASSERT_TRUE(parseMidi(view(midiTune(4, 500000, 960, 1000000)), f, why));
  // 500 ms comes before the tempo change: 480 ticks. 2000 ms is 1000 ms up to tick 960, then 1000
  // ms at 1 s per quarter for 480 more.
  EXPECT_EQ(f.tickAtMs(500), 480);
  EXPECT_EQ(f.tickAtMs(2000), 960 + 480);
}

TEST(MidiReader, ReadsTheTuneInsideAnRmidFile) {
  const QByteArray smf = midiTune(2);
  QByteArray b("RIFF");
  // The RIFF size counts RMID, the data tag and its size field (12 bytes), plus the tune.
  putLE(b, static_cast<unsigned>(12 + smf.size()), 4);
  b += "RMIDdata";
  putLE(b, static_cast<unsigned>(smf.size()), 4);
  b += smf;
  MidiFile f;
  std::string why;
  ASSERT_TRUE(parseMidi(view(b), f, why)) << why;
  EXPECT_EQ(f.lengthMs(), 1000);
  // smf keeps only the tune inside the wrapper.
  EXPECT_EQ(f.smf.size(), static_cast<std::size_t>(smf.size()));
}

TEST(MidiReader, RefusesDamagedFiles) {
  const QByteArray good = midiTune(3);
  QByteArray noStatus = good;
  noStatus[23] = 0x10;  // the first event's status byte becomes a data byte
  // A 14-byte header plus the MTrk tag and length puts the track at byte 22. Five bytes with the
  // continuation bit exceed the four that a MIDI variable-length number may use.
  QByteArray longVar = good.left(22) + QByteArray("\xFF\xFF\xFF\xFF\x7F", 5);
  QByteArray badHeader = good;
  badHeader[0] = 'X';
  QByteArray zeroDivision = good;
  // Bytes 12 and 13 hold the ticks per quarter.
  zeroDivision[12] = 0, zeroDivision[13] = 0;
  QByteArray trackTooLong = good;
  // Byte 18 is the high byte of the track length, which then runs far past the file.
  trackTooLong[18] = 0x7F;
  // The cases are an empty file, a header tag only, a tune cut short by five bytes and an RMID
  // wrapper with no data chunk.
  const QByteArray cases[] = {QByteArray(), QByteArray("MThd"), badHeader, good.left(good.size() - 5),
                              noStatus, longVar, zeroDivision, trackTooLong, QByteArray("RIFF\x04\x00\x00\x00RMID", 12)};
  for (const QByteArray& b : cases) {
    MidiFile f;
    std::string why;
    EXPECT_FALSE(parseMidi(view(b), f, why)) << b.toHex().toStdString();
    // Each refusal must also say why.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace rivaze::media::test
