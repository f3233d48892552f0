// A writer of tiny uncompressed AVM1 Flash movies (the "FWS" form): a stage, a background
// colour, an optional filled rectangle moved frame by frame, and per frame the actions
// getURL (fscommand is getURL "FSCommand:<command>"), stop and play.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rivaze::swf {

struct Frame {
  // fscommand(command, arguments) calls, in order.
  std::vector<std::pair<std::string, std::string>> fsCommands;
  // getURL(address, target) calls after them.
  std::vector<std::pair<std::string, std::string>> getURLs;
  bool stop = false;  // stop() after the calls
  std::string rawActions;  // action records written after stop() (without the end byte)
  int boxX = 0;       // where the rectangle is on this frame (pixels)
};

struct Movie {
  int width = 100, height = 100;  // pixels
  int frameRate = 12;
  std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
  std::uint32_t boxColor = 0;           // 0xRRGGBB of the rectangle
  int boxSize = 0;                      // side of the rectangle in pixels; 0: none
  int version = 8;
  std::vector<Frame> frames;
};

namespace detail {

// Bits written most significant first, as SWF's bit fields are.
class Bits {
 public:
  void put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      cur_ = static_cast<std::uint8_t>((cur_ << 1) | ((value >> i) & 1u));
      if (++used_ == 8) flush();
    }
  }
  void putSigned(int value, int count) { put(static_cast<std::uint32_t>(value) & ((1u << count) - 1u), count); }
  std::string take() {
    if (used_) {
      cur_ = static_cast<std::uint8_t>(cur_ << (8 - used_));
      flush();
    }
    return std::move(out_);
  }

 private:
  void flush() {
    out_.push_back(static_cast<char>(cur_));
    cur_ = 0;
    used_ = 0;
  }
  std::string out_;
  std::uint8_t cur_ = 0;
  int used_ = 0;
};

inline void u8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
inline void u16(std::string& s, unsigned v) {
  u8(s, v);
  u8(s, v >> 8);
}
inline void u32(std::string& s, std::uint32_t v) {
  u16(s, v & 0xFFFF);
  u16(s, v >> 16);
}
inline void rgb(std::string& s, std::uint32_t c) {
  u8(s, c >> 16);
  u8(s, c >> 8);
  u8(s, c);
}

// A RECT of twips with 16-bit fields.
inline std::string rect(int xMin, int xMax, int yMin, int yMax) {
  Bits b;
  b.put(16, 5);
  for (int v : {xMin, xMax, yMin, yMax}) b.putSigned(v, 16);
  return b.take();
}

inline void tag(std::string& out, int code, const std::string& body) {
  if (body.size() < 63) {
    u16(out, static_cast<unsigned>((code << 6) | static_cast<int>(body.size())));
  } else {
    u16(out, static_cast<unsigned>((code << 6) | 0x3F));
    u32(out, static_cast<std::uint32_t>(body.size()));
  }
  out += body;
}

// DefineShape 1: a solid square of side twips at the origin.
inline std::string square(int side, std::uint32_t color) {
  std::string s;
  u16(s, 1);
  s += rect(0, side, 0, side);
  u8(s, 1);  // one fill style: solid
  u8(s, 0);
  rgb(s, color);
  u8(s, 0);  // no line styles
  Bits b;
  b.put(1, 4);  // fill bits
  b.put(0, 4);  // line bits
  // Style change: fill style 1, move to (0, 0).
  b.put(0, 1);
  b.put(0b00101, 5);
  b.put(16, 5);
  b.putSigned(0, 16);
  b.putSigned(0, 16);
  b.put(1, 1);
  // Four edges: right, down, left, up (16-bit deltas).
  const int deltas[4][2] = {{side, 0}, {0, side}, {-side, 0}, {0, -side}};
  for (const auto& d : deltas) {
    b.put(1, 1);   // edge
    b.put(1, 1);   // straight
    b.put(14, 4);  // 16 bits per delta
    b.put(0, 1);   // not general: vertical or horizontal
    const bool vertical = d[0] == 0;
    b.put(vertical ? 1 : 0, 1);
    b.putSigned(vertical ? d[1] : d[0], 16);
  }
  b.put(0, 6);  // end of shape
  s += b.take();
  return s;
}

// PlaceObject2 of character 1 at depth 1 (first: placed; later: moved) at x twips.
inline std::string place(bool first, int x) {
  std::string s;
  u8(s, first ? 0x06 : 0x05);
  u16(s, 1);
  if (first) u16(s, 1);
  Bits b;
  b.put(0, 1);
  b.put(0, 1);
  b.put(17, 5);
  b.putSigned(x, 17);
  b.putSigned(0, 17);
  s += b.take();
  return s;
}

}  // namespace detail

// The action getURL(address, target).
inline std::string getURLAction(const std::string& address, const std::string& target) {
  std::string body = address;
  body.push_back('\0');
  body += target;
  body.push_back('\0');
  std::string a;
  detail::u8(a, 0x83);
  detail::u16(a, static_cast<unsigned>(body.size()));
  a += body;
  return a;
}

// The action of fscommand(command, arguments): getURL "FSCommand:<command>", target arguments.
inline std::string fsCommandAction(const std::string& command, const std::string& args) {
  return getURLAction("FSCommand:" + command, args);
}

// The whole movie file.
inline std::string write(const Movie& m) {
  using namespace detail;
  std::string tags;
  std::string bg;
  rgb(bg, m.background);
  tag(tags, 9, bg);
  if (m.boxSize > 0) tag(tags, 2, square(m.boxSize * 20, m.boxColor));
  bool placed = false;
  for (const Frame& f : m.frames) {
    if (m.boxSize > 0) {
      tag(tags, 26, place(!placed, f.boxX * 20));
      placed = true;
    }
    std::string actions;
    for (const auto& [command, args] : f.fsCommands) actions += fsCommandAction(command, args);
    for (const auto& [address, target] : f.getURLs) actions += getURLAction(address, target);
    if (f.stop) u8(actions, 0x07);
    actions += f.rawActions;
    if (!actions.empty()) {
      u8(actions, 0x00);
      tag(tags, 12, actions);
    }
    tag(tags, 1, {});
  }
  tag(tags, 0, {});
  std::string body = rect(0, m.width * 20, 0, m.height * 20);
  u16(body, static_cast<unsigned>(m.frameRate << 8));
  u16(body, static_cast<unsigned>(m.frames.size()));
  body += tags;
  std::string out = "FWS";
  u8(out, static_cast<unsigned>(m.version));
  u32(out, static_cast<std::uint32_t>(8 + body.size()));
  return out + body;
}

}  // namespace rivaze::swf
