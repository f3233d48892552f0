// The wave header reader: lengths from the header of files shaped as sound editors write them,
// and files it must refuse.
#include "media/wave_file.h"
#include "media_files.h"

#include <gtest/gtest.h>

namespace rivaze::media::test {
namespace {

// Points at the array's bytes without copying; valid only while the array lives.
std::string_view view(const QByteArray& b) { return {b.constData(), static_cast<std::size_t>(b.size())}; }

// Builds one RIFF chunk; an odd body gets a zero pad byte that its stored length leaves out, so
// the 15-byte LIST body below takes 24 bytes.
QByteArray chunk(const char* id, const QByteArray& body) {
  QByteArray c(id, 4);
  putLE(c, static_cast<unsigned>(body.size()), 4);
  c += body;
  if (body.size() % 2) c.append('\0');
  return c;
}

// Lengths come in whole milliseconds: 16001 samples at 8000 Hz give 2000 and one sample gives 0,
// while 264600 bytes of 16-bit stereo at 176400 bytes a second give 1500. padEndsFile is expected
// just where the data's byte count is odd.
TEST(WaveHeader, LengthsFromTheHeader) {
  QByteArray fact;
  // The fact chunk counts 16000 samples, so the ADPCM case lasts 2000 ms at 8000 Hz whatever its
  // 4100 data bytes.
  putLE(fact, 16000, 4);
  struct Case {
    const char* what;
    QByteArray file;
    long long lengthMs;
    bool padEndsFile;
  } cases[] = {
      {"8-bit mono, odd sample count, padded", waveFile(1, 1, 8000, 8, sine8(16001)), 2000, true},
      {"8-bit mono, even sample count", waveFile(1, 1, 8000, 8, sine8(4000)), 500, false},
      {"one sample", waveFile(1, 1, 8000, 8, sine8(1)), 0, true},
      {"16-bit stereo 44.1 kHz", waveFile(1, 2, 44100, 16, QByteArray(44100 * 4 * 3 / 2, '\0')), 1500, false},
      {"a LIST chunk of odd size before the data",
       waveFile(1, 1, 8000, 8, sine8(8001), chunk("LIST", QByteArray("INFOISFT\x03\0\0\0ab\0", 15))), 1000, true},
      {"IMA ADPCM counted by its fact chunk",
       waveFile(0x11, 1, 8000, 4, QByteArray(4100, '\0'), chunk("fact", fact), 4055), 2000, false},
      {"compressed without fact: bytes per second",
       waveFile(0x55, 1, 8000, 0, QByteArray(3000, '\0'), {}, 1000), 3000, false},
  };
  for (const Case& c : cases) {
    WaveHeader h;
    std::string why;
    ASSERT_TRUE(readWaveHeader(view(c.file), static_cast<std::uint64_t>(c.file.size()), h, why)) << c.what << ": " << why;
    EXPECT_EQ(h.lengthMs(), c.lengthMs) << c.what;
    EXPECT_EQ(h.padEndsFile, c.padEndsFile) << c.what;
  }
}

TEST(WaveHeader, OnlyTheHeadOfALargeFileIsNeeded) {
  // 10 s of 16-bit mono at 8 kHz, of which only the first 64 bytes are at hand.
  const QByteArray file = waveFile(1, 1, 8000, 16, QByteArray(160000, '\0'));
  WaveHeader h;
  std::string why;
  // With only 64 bytes at hand but the full size passed, the 10000 ms can come only from the
  // lengths the header declares.
  ASSERT_TRUE(readWaveHeader(view(file.left(64)), static_cast<std::uint64_t>(file.size()), h, why)) << why;
  EXPECT_EQ(h.lengthMs(), 10000);
  // A file cut short counts what it holds.
  const QByteArray cut = file.left(44 + 16000);
  // The header still claims 160000 data bytes, but only 16000 follow it, giving 1000 ms.
  ASSERT_TRUE(readWaveHeader(view(cut), static_cast<std::uint64_t>(cut.size()), h, why)) << why;
  EXPECT_EQ(h.lengthMs(), 1000);
}

TEST(WaveHeader, FilesItRefuses) {
  QByteArray noData("RIFF\x1c\0\0\0WAVE", 12);
  // Bytes 20 to 35 of a generated file are its 16-byte format body.
  noData += chunk("fmt ", waveFile(1, 1, 8000, 8, {}).mid(20, 16));
  QByteArray dataFirst("RIFF\x18\0\0\0WAVE", 12);
  dataFirst += chunk("data", QByteArray(4, '\x80'));
  QByteArray shortFormat("RIFF\x14\0\0\0WAVE", 12);
  shortFormat += chunk("fmt ", QByteArray(8, '\0'));
  QByteArray hugeChunk("RIFF\xff\xff\xff\xffWAVE", 12);
  hugeChunk += QByteArray("LIST\xff\xff\xff\xff", 8);
  struct Case {
    const char* what;
    QByteArray file;
  } cases[] = {
      {"empty", {}},
      {"not RIFF", QByteArray("RIFX\0\0\0\0WAVEfmt ", 16)},
      {"RIFF but not WAVE", QByteArray("RIFF\x04\0\0\0RMID", 12)},
      {"no data chunk", noData},
      {"data before the format", dataFirst},
      {"short format chunk", shortFormat},
      {"a chunk past the end", hugeChunk},
      {"no channels", waveFile(1, 0, 8000, 8, sine8(10))},
      {"no sample rate", waveFile(1, 1, 0, 8, sine8(10))},
  };
  for (const Case& c : cases) {
    WaveHeader h;
    std::string why;
    EXPECT_FALSE(readWaveHeader(view(c.file), static_cast<std::uint64_t>(c.file.size()), h, why)) << c.what;
    // Each refusal must also give a reason.
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(WaveHeader, ClosingChunkKeepsTheFileValid) {
  const QByteArray file = waveFile(1, 1, 8000, 8, sine8(16001));
  const QByteArray mended = withClosingChunk(file);
  // Everything after the RIFF length is unchanged; the closing chunk only adds bytes.
  EXPECT_EQ(mended.left(file.size()).mid(8), file.mid(8));
  std::uint32_t riff = 0;
  // Reads the RIFF length back little-endian from bytes 4 to 7; it must equal the new size less
  // eight.
  for (int i = 0; i < 4; ++i) riff |= std::uint32_t(static_cast<unsigned char>(mended[4 + i])) << (8 * i);
  EXPECT_EQ(riff, std::uint32_t(mended.size() - 8));
  WaveHeader h;
  std::string why;
  ASSERT_TRUE(readWaveHeader(view(mended), static_cast<std::uint64_t>(mended.size()), h, why)) << why;
  EXPECT_EQ(h.lengthMs(), 2000);
  // Data now follows the odd chunk's pad byte, so the pad no longer ends the file.
  EXPECT_FALSE(h.padEndsFile);
}

}  // namespace
}  // namespace rivaze::media::test
