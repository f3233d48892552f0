// Walks the chunks of a RIFF WAVE file up to its data chunk.
#include "media/wave_file.h"

#include <QFile>

#include <algorithm>

namespace rivaze::media {

namespace {

// Reads four bytes at at as a little-endian value, so at + 3 must lie inside b. Each byte goes
// through unsigned char first so that bytes above 0x7F do not sign-extend; for example, the bytes
// 10 00 00 00 give 16.
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Two-byte little-endian read: the bytes 01 00 give 1, and FE FF give 0xFFFE.
unsigned u16(std::string_view b, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
         static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// readWaveFile reads only this much from the start of a file, so a data chunk that begins beyond
// it is never reached and the header read fails.
constexpr std::size_t kHeadBytes = 64 * 1024;

}  // namespace

// Dividing by blockAlign first counts whole frames: 176400 data bytes, a block alignment of 4 and
// a rate of 44100 give 44100 frames, then 1000 ms.
long long WaveHeader::lengthMs() const {
  const bool pcm = format == 1 || format == 3 || format == 0xFFFE;
  if (pcm && blockAlign > 0 && sampleRate > 0)
    return static_cast<long long>(dataBytes / static_cast<std::uint64_t>(blockAlign) * 1000 / sampleRate);
  // A compressed format whose fact chunk counts 22050 frames at 22050 Hz gives 1000 ms.
  if (!pcm && frames >= 0 && sampleRate > 0)
    return static_cast<long long>(static_cast<std::uint64_t>(frames) * 1000 / sampleRate);
  // This is the fallback when the first two cases do not apply; with no stated byte rate the
  // length is 0.
  if (bytesPerSecond > 0) return static_cast<long long>(dataBytes * 1000 / bytesPerSecond);
  return 0;
}

bool readWaveHeader(std::string_view head, std::uint64_t fileSize, WaveHeader& out, std::string& error) {
  // Resetting out first means no field from an earlier call survives, and frames returns to -1.
  out = WaveHeader{};
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
    error = "not a RIFF WAVE file";
    return false;
  }
  // A fileSize smaller than the bytes in hand, 0 for example, is raised to head.size(), so the
  // data clamp below never counts fewer bytes than head already holds.
  fileSize = std::max<std::uint64_t>(fileSize, head.size());
  bool haveFormat = false;
  // The first chunk follows the 12-byte RIFF header: its id, its size and the form type.
  std::uint64_t at = 12;
  // Chunks of an id and a size, each padded to an even length, up to the data chunk.
  while (at + 8 <= head.size()) {
    const std::string_view id = head.substr(static_cast<std::size_t>(at), 4);
    const std::uint32_t size = u32(head, static_cast<std::size_t>(at) + 4);
    const std::uint64_t body = at + 8;
    if (id == "fmt ") {
      // The 16 bytes of basic format fields must lie inside head; any further bytes in a larger
      // fmt chunk are skipped by the step at the end of the loop.
      if (size < 16 || body + 16 > head.size()) {
        error = "short format chunk";
        return false;
      }
      const std::size_t b = static_cast<std::size_t>(body);
      out.format = static_cast<int>(u16(head, b));
      out.channels = static_cast<int>(u16(head, b + 2));
      out.sampleRate = u32(head, b + 4);
      out.bytesPerSecond = u32(head, b + 8);
      out.blockAlign = static_cast<int>(u16(head, b + 12));
      out.bitsPerSample = static_cast<int>(u16(head, b + 14));
      haveFormat = true;
    } else if (id == "fact" && size >= 4 && body + 4 <= head.size()) {
      out.frames = u32(head, static_cast<std::size_t>(body));
    } else if (id == "data") {
      if (!haveFormat) {
        error = "data before the format chunk";
        return false;
      }
      // A size past the end (a file cut short, or written while recording) counts what is there.
      out.dataBytes = std::min<std::uint64_t>(size, fileSize - std::min(fileSize, body));
      // This is true when the size is odd and its pad byte falls on or past the file's last byte.
      out.padEndsFile = (size & 1) != 0 && body + size + 1 >= fileSize;
      if (out.channels <= 0 || out.sampleRate == 0) {
        error = "no channels or no sample rate";
        return false;
      }
      return true;
    }
    // The next chunk follows the size plus one pad byte when the size is odd: a 13-byte chunk at
    // 12 puts the next one at 12 + 8 + 13 + 1 = 34.
    at = body + size + (size & 1);
  }
  error = haveFormat ? "no data chunk in the header" : "no format chunk";
  return false;
}

QByteArray withClosingChunk(QByteArray file) {
  // Anything shorter has no RIFF size field to rewrite, so it comes back unchanged.
  if (file.size() < 12) return file;
  static const char kList[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  file.append(kList, sizeof kList);
  // The RIFF size counts every byte after the first 8, now including the 12 appended ones, and the
  // loop writes it little-endian at offsets 4 to 7.
  const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  return file;
}

bool readWaveFile(const std::string& path, WaveHeader& out) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(kHeadBytes);
  std::string error;
  // Passing the whole file size lets dataBytes be clamped to what is on disk even though only the
  // head was read. The reason in error is dropped.
  return readWaveHeader(std::string_view(head.constData(), static_cast<std::size_t>(head.size())),
                        static_cast<std::uint64_t>(f.size()), out, error);
}

}  // namespace rivaze::media
