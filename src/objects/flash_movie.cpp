// Flash movie headers and tags: the facts of the header, and the end marker on the last root
// frame. Every length is checked against the bytes there are; a movie larger than 64 MiB or
// one that does not add up is left alone.
#include "objects/flash_movie.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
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

// The action fscommand(command, "").
QByteArray fsCommandAction(const char* command) {
  std::string target = "FSCommand:";
  target += command;
  QByteArray action;
  const auto size = static_cast<unsigned>(target.size() + 2);
  action.append(static_cast<char>(0x83));
  action.append(static_cast<char>(size & 0xFF));
  action.append(static_cast<char>(size >> 8));
  action.append(target.data(), static_cast<qsizetype>(target.size()));
  action.append('\0');
  action.append('\0');  // empty arguments
  return action;
}

// DoAction: fscommand(kMovieEndCommand, ""); stop().
QByteArray endMarkerTag() {
  QByteArray action = fsCommandAction(kMovieEndCommand);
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

namespace {

// ---- the callbacks the host calls through ExternalInterface ----

void record(QByteArray& a, std::uint8_t code, const QByteArray& payload = {}) {
  a.append(static_cast<char>(code));
  if (code < 0x80) return;
  a.append(static_cast<char>(payload.size() & 0xFF));
  a.append(static_cast<char>(payload.size() >> 8));
  a.append(payload);
}

QByteArray text(const char* s) { return QByteArray(1, '\0') + QByteArray(s) + QByteArray(1, '\0'); }
QByteArray integer(int v) {
  QByteArray b(1, '\x07');
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  return b;
}
void push(QByteArray& a, const QByteArray& items) { record(a, 0x96, items); }
void getVariable(QByteArray& a, const char* name) {
  push(a, text(name));
  record(a, 0x1C);
}

// _root.<method>(<argument variable, when given>), result dropped.
QByteArray rootCall(const char* method, const char* argument) {
  QByteArray a;
  if (argument) getVariable(a, argument);
  push(a, integer(argument ? 1 : 0) + text("_root"));
  record(a, 0x1C);
  push(a, text(method));
  record(a, 0x52);
  record(a, 0x17);
  return a;
}

// An anonymous function of these parameters, left on the stack.
QByteArray function(std::initializer_list<const char*> params, const QByteArray& body) {
  QByteArray d(1, '\0');
  d.append(static_cast<char>(params.size()));
  d.append('\0');
  for (const char* p : params) d.append(p, static_cast<qsizetype>(std::strlen(p) + 1));
  d.append(static_cast<char>(body.size() & 0xFF));
  d.append(static_cast<char>(body.size() >> 8));
  QByteArray a;
  record(a, 0x9B, d);
  return a + body;
}

// Calls flash.external.ExternalInterface[method] with the arguments already on the stack.
void callExternalInterface(QByteArray& a, const char* method) {
  getVariable(a, "flash");
  push(a, text("external"));
  record(a, 0x4E);
  push(a, text("ExternalInterface"));
  record(a, 0x4E);
  push(a, text(method));
  record(a, 0x52);
}

// flash.external.ExternalInterface.addCallback(name, null, <the function on the stack>).
QByteArray addCallback(const char* name, const QByteArray& fn) {
  QByteArray a = fn;
  push(a, QByteArray(1, '\x02') + text(name) + integer(3));
  callExternalInterface(a, "addCallback");
  record(a, 0x17);
  return a;
}

// flash.external.ExternalInterface.call(name), the answer left on the stack.
QByteArray externalCall(const char* name) {
  QByteArray a;
  push(a, text(name) + integer(1));
  callExternalInterface(a, "call");
  return a;
}

// if (ExternalInterface.call(kMovieHoldQuery)) stop(): the movie waits on this frame when the
// host says so.
QByteArray holdActions() {
  QByteArray a = externalCall(kMovieHoldQuery);
  record(a, 0x12);  // not
  record(a, 0x9D, QByteArray("\x01\x00", 2));  // if: over the stop
  record(a, 0x07);  // stop
  return a;
}

// The actions registering the host's callbacks (names in flash_movie.h).
QByteArray callbackActions() {
  QByteArray get, set;
  getVariable(get, "n");
  record(get, 0x1C);
  record(get, 0x3E);  // return eval(n)
  getVariable(set, "n");
  getVariable(set, "v");
  record(set, 0x1D);  // set(n, v)
  return addCallback(kMovieGotoStop, function({"f"}, rootCall("gotoAndStop", "f"))) +
         addCallback(kMovieGotoPlay, function({"f"}, rootCall("gotoAndPlay", "f"))) +
         addCallback(kMovieNext, function({}, rootCall("nextFrame", nullptr))) +
         addCallback(kMoviePrev, function({}, rootCall("prevFrame", nullptr))) +
         addCallback(kMovieGet, function({"n"}, get)) + addCallback(kMovieSet, function({"n", "v"}, set)) +
         addCallback(kMoviePlay, function({}, rootCall("play", nullptr)));
}

// DoAction of the first frame: the callbacks and the question whether to wait there (when the
// movie has ExternalInterface), then the command saying the frame has run.
QByteArray firstFrameTag(bool callbacks) {
  QByteArray a = (callbacks ? callbackActions() + holdActions() : QByteArray()) + fsCommandAction(kMovieReadyCommand);
  record(a, 0x00);
  QByteArray tag;
  tag.append(static_cast<char>(((kTagDoAction << 6) | 0x3F) & 0xFF));
  tag.append(static_cast<char>((kTagDoAction << 6) >> 8));
  const auto n = static_cast<std::uint32_t>(a.size());
  for (int i = 0; i < 4; ++i) tag.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  return tag + a;
}

}  // namespace

bool hookMovie(const QByteArray& movie, QByteArray& out, MovieHooks& hooks) {
  hooks = MovieHooks{};
  SwfInfo info;
  QByteArray body;
  if (!movieBody(movie, kMaxMovie, body, info)) return false;
  qsizetype at = readHeader(body, info);
  if (at == 0) return false;
  qsizetype firstShowFrame = -1, lastShowFrame = -1;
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
      if (firstShowFrame < 0) firstShowFrame = at;
      lastShowFrame = at;
      lastFrameMoves = frameMoves;
      frameMoves = false;
    }
    if (code == kTagDoAction && movesPlayhead(body, data, data + static_cast<qsizetype>(length))) frameMoves = true;
    if (code == kTagFileAttributes && length >= 1 && (static_cast<std::uint8_t>(body[data]) & 0x08)) return false;
    at = data + static_cast<qsizetype>(length);
  }
  if (lastShowFrame < 0 || (!ended && at != body.size())) return false;
  hooks.endMarker = !lastFrameMoves;
  hooks.callbacks = info.version >= 8;  // ExternalInterface came with version 8
  hooks.firstFrame = true;
  const QByteArray first = firstFrameTag(hooks.callbacks);
  const QByteArray marker = hooks.endMarker ? endMarkerTag() : QByteArray();
  const auto total = static_cast<std::uint32_t>(8 + body.size() + first.size() + marker.size());
  out.clear();
  out.reserve(total);
  out.append("FWS");
  out.append(static_cast<char>(info.version));
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((total >> (8 * i)) & 0xFF));
  out.append(body.constData(), firstShowFrame);
  out.append(first);
  out.append(body.constData() + firstShowFrame, lastShowFrame - firstShowFrame);
  out.append(marker);
  out.append(body.constData() + lastShowFrame, body.size() - lastShowFrame);
  return true;
}

}  // namespace rivaze::objects
