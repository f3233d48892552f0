// The header of a RIFF WAVE file: its format, rate and the size of its sound data, from which
// its length follows without decoding it.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>

namespace rivaze::media {

struct WaveHeader {
  int format = 0;  // 1 PCM, 3 float, 0xFFFE extensible, others compressed
  int channels = 0, bitsPerSample = 0, blockAlign = 0;
  std::uint32_t sampleRate = 0, bytesPerSecond = 0;
  std::uint64_t dataBytes = 0;    // the data chunk's size, cut to what the file holds
  std::int64_t frames = -1;       // sample frames a "fact" chunk counts (-1: none)
  bool padEndsFile = false;       // an odd-sized data chunk whose pad byte is the file's last

  // Length in milliseconds: PCM data size ÷ (block alignment × rate); compressed formats by
  // their counted frames, else by the bytes per second the header states.
  long long lengthMs() const;
};

// Reads the header from the first bytes of a file whose whole size is fileSize (the data chunk
// itself need not be among the bytes). False with a reason when it is no wave file we can
// measure.
bool readWaveHeader(std::string_view head, std::uint64_t fileSize, WaveHeader& out, std::string& error);

// The header of a wave file on disk (its first 64 KiB read); false when it is none.
bool readWaveFile(const std::string& path, WaveHeader& out);

// A wave file's bytes with an empty LIST chunk after its data (the RIFF size grown to match):
// some parsers look past a padded data chunk for the next one and give up at the end of the file.
QByteArray withClosingChunk(QByteArray file);

}  // namespace rivaze::media
