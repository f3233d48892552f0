// The chunk and event walk of standard MIDI files, bounded at every step.
#include "media/midi_file.h"

#include <algorithm>
#include <cstdint>

namespace rivaze::media {

namespace {

// Input cap of 16 MiB (16 << 20), checked before anything is unwrapped or walked.
constexpr std::size_t kMaxBytes = 16u << 20;

std::uint32_t be32(std::string_view b, std::size_t at) {
  // Big-endian: bytes 00 00 00 06 give 6. Callers make sure four bytes exist at at.
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}
std::uint32_t be16(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}
// Little-endian, as RIFF chunk lengths are, unlike the SMF's own big-endian fields.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// A variable-length quantity (at most four bytes); false past the end.
bool readVar(std::string_view t, std::size_t& at, std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= t.size()) return false;
    const std::uint8_t c = std::uint8_t(t[at++]);
    // Each byte adds its low 7 bits and a set high bit means more follow, so 0x81 0x00 gives 128.
    v = (v << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  // A fourth byte that still has its high bit set makes the quantity invalid.
  return false;
}

// The SMF inside a RIFF RMID file (its "data" chunk); the bytes themselves otherwise.
bool unwrapRmid(std::string_view bytes, std::string_view& smf) {
  // Bytes without the RIFF/RMID signature pass through unchanged; parseMidi checks for MThd
  // itself.
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "RMID") {
    smf = bytes;
    return true;
  }
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t len = le32(bytes, at + 4);
    // The length is compared with what is left after the 8-byte chunk header, which the loop
    // guarantees exists.
    if (len > bytes.size() - at - 8) return false;
    if (bytes.substr(at, 4) == "data") {
      smf = bytes.substr(at + 8, len);
      return true;
    }
    // RIFF chunks are padded to an even length: len 5 advances 14 bytes.
    at += 8 + len + (len & 1);
  }
  return false;
}

// Walks one track's events: its end tick and its tempo changes; false when malformed.
bool walkTrack(std::string_view t, long long& endTick, std::vector<MidiFile::Tempo>& tempos) {
  std::size_t at = 0;
  long long tick = 0;
  // Zero means there is no running status; meta and SysEx events reset it, so a data byte after
  // them is rejected.
  std::uint8_t status = 0;
  while (at < t.size()) {
    std::uint32_t delta = 0;
    if (!readVar(t, at, delta) || at >= t.size()) return false;
    tick += delta;
    std::uint8_t b = std::uint8_t(t[at]);
    // A high-bit byte is a new status and is consumed; otherwise it is the first data byte under
    // running status and is left for the data count below.
    if (b & 0x80) {
      ++at;
      status = b;
    } else if (!status || status >= 0xF0) {
      return false;  // running status without a status byte
    }
    if (status == 0xFF) {
      if (at >= t.size()) return false;
      const std::uint8_t type = std::uint8_t(t[at++]);
      std::uint32_t len = 0;
      if (!readVar(t, at, len) || len > t.size() - at) return false;
      if (type == 0x51 && len == 3)
        tempos.push_back({tick, (static_cast<long long>(std::uint8_t(t[at])) << 16) | (std::uint8_t(t[at + 1]) << 8) |
                                    std::uint8_t(t[at + 2])});
      at += len;
      status = 0;
      // End of Track stops the walk; any bytes after it are ignored.
      if (type == 0x2F) break;
    } else if (status == 0xF0 || status == 0xF7) {
      std::uint32_t len = 0;
      if (!readVar(t, at, len) || len > t.size() - at) return false;
      at += len;
      status = 0;
    } else if (status >= 0xF0) {
      return false;
    } else {
      // Program change and channel pressure take one data byte, other channel messages two.
      const std::size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (dataBytes > t.size() - at) return false;
      at += dataBytes;
    }
  }
  // parseMidi passes the same lastTick for every track, so it ends as the latest end across
  // tracks.
  endTick = std::max(endTick, tick);
  return true;
}

}  // namespace

bool parseMidi(std::string_view bytes, MidiFile& out, std::string& error) {
  // Reset so that nothing from an earlier call mixes in.
  out = MidiFile{};
  if (bytes.size() > kMaxBytes) return error = "file too large", false;
  std::string_view smf;
  if (!unwrapRmid(bytes, smf)) return error = "damaged RMID file", false;
  // 14 bytes cover the 8-byte chunk header plus the six header bytes read below.
  if (smf.size() < 14 || smf.substr(0, 4) != "MThd" || be32(smf, 4) < 6) return error = "not a MIDI file", false;
  const std::uint32_t headerLen = be32(smf, 4);
  if (headerLen > smf.size() - 8) return error = "damaged MIDI header", false;
  const std::uint32_t format = be16(smf, 8), tracks = be16(smf, 10), division = be16(smf, 12);
  if (format > 2 || tracks == 0) return error = "unsupported MIDI format", false;
  if (division & 0x8000) {
    // SMPTE: 0xE728 gives 256 - 231 = 25 fps and 40 ticks per frame, a division of 1000 ticks per
    // second.
    const int fps = 256 - int(division >> 8);
    const int perFrame = int(division & 0xFF);
    if (fps <= 0 || perFrame == 0) return error = "bad MIDI time division", false;
    out.smpte = true;
    out.division = fps * perFrame;
  } else {
    if (division == 0) return error = "bad MIDI time division", false;
    out.division = int(division);
  }
  std::size_t at = 8 + headerLen;
  std::uint32_t found = 0;
  // Stops at the header's track count; chunks other than MTrk are skipped and not counted.
  while (at + 8 <= smf.size() && found < tracks) {
    const std::uint32_t len = be32(smf, at + 4);
    if (len > smf.size() - at - 8) return error = "damaged MIDI track", false;
    if (smf.substr(at, 4) == "MTrk") {
      if (!walkTrack(smf.substr(at + 8, len), out.lastTick, out.tempos)) return error = "damaged MIDI track", false;
      ++found;
    }
    at += 8 + len;
  }
  // Fewer tracks than the header claims are accepted as long as there is at least one.
  if (found == 0) return error = "MIDI file without tracks", false;
  // Among tempos at the same tick, the last one listed governs, since the earlier ones span zero
  // ticks.
  std::stable_sort(out.tempos.begin(), out.tempos.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
  if (out.tempos.empty() || out.tempos.front().tick != 0) out.tempos.insert(out.tempos.begin(), {0, 500000});
  // At least 1, so tickAtMs never divides by a zero perTick.
  for (auto& t : out.tempos) t.usPerQuarter = std::max(1LL, t.usPerQuarter);
  out.smf.assign(smf);
  return true;
}

long long MidiFile::msAtTick(long long tick) const {
  // Division is ticks per second here: tick 500 at 1000 gives 500 ms.
  if (smpte) return tick * 1000 / std::max(1, division);
  long double us = 0;
  for (std::size_t i = 0; i < tempos.size() && tempos[i].tick < tick; ++i) {
    const long long next = i + 1 < tempos.size() ? std::min(tempos[i + 1].tick, tick) : tick;
    // Division 480 at 500000 us per quarter: 960 ticks give 1000000 us, which is 1000 ms.
    us += static_cast<long double>(next - tempos[i].tick) * tempos[i].usPerQuarter / division;
  }
  return static_cast<long long>(us / 1000 + 0.5);
}

long long MidiFile::tickAtMs(long long ms) const {
  if (smpte) return ms * division / 1000;
  long double left = static_cast<long double>(ms) * 1000;  // microseconds still to cover
  for (std::size_t i = 0; i < tempos.size(); ++i) {
    const long double perTick = static_cast<long double>(tempos[i].usPerQuarter) / division;
    const bool last = i + 1 == tempos.size();
    // The last tempo has no end, so it takes all the time still left.
    const long double span = last ? left : (tempos[i + 1].tick - tempos[i].tick) * perTick;
    // 1500 ms with 500000 at tick 0 and 250000 at tick 960 (division 480): 500000 us remain after
    // tick 960, which gives tick 1920.
    if (last || left <= span) return tempos[i].tick + static_cast<long long>(left / perTick);
    left -= span;
  }
  // Reached only when tempos is empty.
  return 0;
}

}  // namespace rivaze::media
