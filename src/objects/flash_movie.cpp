// Flash movie headers and tags: the facts of the header, and the end marker on the last root
// frame. Every length is checked against the bytes there are; a movie larger than 64 MiB or
// one that does not add up is left alone.
#include "objects/flash_movie.h"

#include <zlib.h>

#include <cstdint>
#include <string>

namespace rivaze::objects {

namespace {

constexpr std::uint32_t kMaxMovie = 64u << 20;
constexpr int kTagEnd = 0, kTagShowFrame = 1, kTagDoAction = 12, kTagFileAttributes = 69;

std::uint32_t le16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}

std::uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Inflates a zlib stream into at most `limit` bytes (fewer when the stream ends sooner or
// breaks off: what came out is kept).
QByteArray inflateUpTo(const char* data, qsizetype size, std::uint32_t limit) {
  QByteArray out(static_cast<qsizetype>(limit), Qt::Uninitialized);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = limit;
  while (z.avail_out > 0) {
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK) break;
  }
  out.resize(static_cast<qsizetype>(limit - z.avail_out));
  inflateEnd(&z);
  return out;
}

// The movie after its 8-byte header (decompressed, at most `limit` bytes), with the header's
// facts; false when the bytes are no movie this reads.
bool movieBody(const QByteArray& m, std::uint32_t limit, QByteArray& body, SwfInfo& info) {
  if (m.size() < 8 || m[1] != 'W' || m[2] != 'S' || (m[0] != 'F' && m[0] != 'C')) return false;
  const std::uint32_t length = le32(m, 4);
  if (length < 8 || length > kMaxMovie) return false;
  info.compressed = m[0] == 'C';
  info.version = static_cast<std::uint8_t>(m[3]);
  const std::uint32_t want = std::min(length - 8, limit);
  if (info.compressed) body = inflateUpTo(m.constData() + 8, m.size() - 8, want);
  else body = m.mid(8, want);
  return true;
}

// Reads the stage rectangle, frame rate and count; returns where the tags start (0: broken).
qsizetype readHeader(const QByteArray& body, SwfInfo& info) {
  if (body.isEmpty()) return 0;
  const int bits = static_cast<std::uint8_t>(body[0]) >> 3;
  const qsizetype rectBytes = (5 + 4 * bits + 7) / 8;
  if (body.size() < rectBytes + 4) return 0;
  // The four signed fields after the 5-bit width, most significant bit first.
  int field[4] = {};
  qsizetype bit = 5;
  for (int& f : field) {
    std::int64_t v = 0;
    for (int i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((static_cast<std::uint8_t>(body[bit / 8]) >> (7 - bit % 8)) & 1);
    if (bits > 0 && (v >> (bits - 1)) & 1) v -= std::int64_t{1} << bits;
    f = static_cast<int>(v);
  }
  info.width = static_cast<int>((std::int64_t{field[1]} - field[0]) / 20);
  info.height = static_cast<int>((std::int64_t{field[3]} - field[2]) / 20);
  info.frameRate = static_cast<int>(le16(body, rectBytes) >> 8);
  info.frameCount = static_cast<int>(le16(body, rectBytes + 2));
  return rectBytes + 4;
}

// Whether DoAction records move the playhead themselves (play, goto, next or previous frame):
// a last frame that does so loops or jumps on its own and is not marked. Broken records count.
bool movesPlayhead(const QByteArray& body, qsizetype at, qsizetype end) {
  while (at < end) {
    const auto code = static_cast<std::uint8_t>(body[at]);
    if (code == 0x00) return false;
    if (code == 0x04 || code == 0x05 || code == 0x06 || code == 0x81 || code == 0x8C || code == 0x9F) return true;
    if (code < 0x80) {
      ++at;
      continue;
    }
    if (at + 3 > end) return true;
    at += 3 + static_cast<qsizetype>(le16(body, at + 1));
  }
  return false;
}

// DoAction: fscommand(kMovieEndCommand, ""); stop().
QByteArray endMarkerTag() {
  std::string target = "FSCommand:";
  target += kMovieEndCommand;
  QByteArray action;
  const auto size = static_cast<unsigned>(target.size() + 2);
  action.append(static_cast<char>(0x83));
  action.append(static_cast<char>(size & 0xFF));
  action.append(static_cast<char>(size >> 8));
  action.append(target.data(), static_cast<qsizetype>(target.size()));
  action.append('\0');
  action.append('\0');  // empty arguments
  action.append('\x07');  // stop
  action.append('\0');  // end of actions
  QByteArray tag;
  tag.append(static_cast<char>(((kTagDoAction << 6) | 0x3F) & 0xFF));
  tag.append(static_cast<char>((kTagDoAction << 6) >> 8));
  const auto n = static_cast<std::uint32_t>(action.size());
  for (int i = 0; i < 4; ++i) tag.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  return tag + action;
}

}  // namespace

bool readSwfInfo(const QByteArray& movie, SwfInfo& info) {
  QByteArray body;
  info = SwfInfo{};
  // The rectangle takes at most 17 bytes; a little more gives the first tags.
  if (!movieBody(movie, 64, body, info)) return false;
  const qsizetype tags = readHeader(body, info);
  if (tags == 0) return false;
  if (tags + 3 <= body.size() && (le16(body, tags) >> 6) == kTagFileAttributes)
    info.actionScript3 = (static_cast<std::uint8_t>(body[tags + 2]) & 0x08) != 0;
  return true;
}

bool markMovieEnd(const QByteArray& movie, QByteArray& out) {
  SwfInfo info;
  QByteArray body;
  if (!movieBody(movie, kMaxMovie, body, info)) return false;
  qsizetype at = readHeader(body, info);
  if (at == 0) return false;
  qsizetype lastShowFrame = -1;
  bool ended = false, lastFrameMoves = false, frameMoves = false;
  while (at + 2 <= body.size()) {
    const std::uint32_t head = le16(body, at);
    const int code = static_cast<int>(head >> 6);
    std::uint32_t length = head & 0x3F;
    qsizetype data = at + 2;
    if (length == 0x3F) {
      if (data + 4 > body.size()) return false;
      length = le32(body, data);
      data += 4;
    }
    if (length > static_cast<std::uint32_t>(body.size() - data)) return false;
    if (code == kTagEnd) {
      ended = true;
      break;
    }
    if (code == kTagShowFrame) {
      lastShowFrame = at;
      lastFrameMoves = frameMoves;
      frameMoves = false;
    }
    if (code == kTagDoAction && movesPlayhead(body, data, data + static_cast<qsizetype>(length))) frameMoves = true;
    if (code == kTagFileAttributes && length >= 1 && (static_cast<std::uint8_t>(body[data]) & 0x08)) return false;
    at = data + static_cast<qsizetype>(length);
  }
  if (lastShowFrame < 0 || lastFrameMoves || (!ended && at != body.size())) return false;
  const QByteArray marker = endMarkerTag();
  const auto total = static_cast<std::uint32_t>(8 + body.size() + marker.size());
  out.clear();
  out.reserve(total);
  out.append("FWS");
  out.append(static_cast<char>(info.version));
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((total >> (8 * i)) & 0xFF));
  out.append(body.constData(), lastShowFrame);
  out.append(marker);
  out.append(body.constData() + lastShowFrame, body.size() - lastShowFrame);
  return true;
}

}  // namespace rivaze::objects
