// TIFF LZW and PackBits decoding and predictor 2.
#include "imaging/tiff_codecs.h"

#include <algorithm>
#include <cstring>

namespace rivaze::imaging::tiffcodec {

namespace {

constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258, kMaxCodes = 4096;

// The string table: each entry is an earlier entry plus one byte.
struct LzwTable {
  std::uint16_t prefix[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  std::uint8_t suffix[kMaxCodes];
  std::uint8_t first[kMaxCodes];

  LzwTable() {
    for (unsigned i = 0; i < 256; ++i) {
      prefix[i] = 0;
      length[i] = 1;
      suffix[i] = first[i] = std::uint8_t(i);
    }
  }
  // Adds prev + byte as entry `code`.
  void add(unsigned code, unsigned prev, std::uint8_t byte) {
    prefix[code] = std::uint16_t(prev);
    length[code] = std::uint16_t(length[prev] + 1);
    suffix[code] = byte;
    first[code] = first[prev];
  }
};

// Most-significant-first reader of codes of a varying width.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> in) : in_(in) {}
  // Next code of `width` bits, or -1 when the data is used up.
  int next(int width) {
    while (count_ < width) {
      if (pos_ >= in_.size()) return -1;
      buf_ = (buf_ << 8) | in_[pos_++];
      count_ += 8;
    }
    count_ -= width;
    return int((buf_ >> count_) & ((1u << width) - 1));
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::uint32_t buf_ = 0;
  int count_ = 0;
};

// Writes the string of `code` at out[pos], cut at outSize; returns the new position.
std::size_t emit(const LzwTable& t, unsigned code, std::uint8_t* out, std::size_t pos,
                 std::size_t outSize) {
  std::size_t len = t.length[code];
  std::size_t n = std::min(len, outSize - pos);
  for (std::size_t skip = len - n; skip > 0; --skip) code = t.prefix[code];
  for (std::size_t i = n; i > 0; --i) {
    out[pos + i - 1] = t.suffix[code];
    code = t.prefix[code];
  }
  return pos + n;
}

}  // namespace

// LZW with clear and end codes; entries always refer to lower codes, so strings are finite.
DecodeResult lzwDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize) {
  DecodeResult r;
  static thread_local LzwTable t;
  CodeReader codes(in);
  unsigned next = kFirst;
  int width = 9;
  int prev = -1;
  while (r.written < outSize) {
    int c = codes.next(width);
    if (c < 0 || unsigned(c) == kEnd) break;
    unsigned code = unsigned(c);
    if (code == kClear) {
      next = kFirst;
      width = 9;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      if (code > 255) return r.ok = false, r;
      out[r.written++] = std::uint8_t(code);
      prev = int(code);
      continue;
    }
    if (code < next) {
      r.written = emit(t, code, out, r.written, outSize);
      if (next < kMaxCodes) t.add(next++, unsigned(prev), t.first[code]);
    } else if (code == next && next < kMaxCodes) {
      t.add(next++, unsigned(prev), t.first[prev]);
      r.written = emit(t, code, out, r.written, outSize);
    } else {
      r.ok = false;
      return r;
    }
    prev = int(code);
    if (next >= (1u << width) - 1 && width < 12) ++width;
  }
  return r;
}

// PackBits: n >= 0 copies n + 1 bytes, -127..-1 repeats the next byte 1 - n times, -128 is skipped.
DecodeResult packBitsDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize) {
  DecodeResult r;
  std::size_t i = 0;
  while (i < in.size() && r.written < outSize) {
    int n = std::int8_t(in[i++]);
    if (n >= 0) {
      std::size_t cnt = std::min({std::size_t(n) + 1, in.size() - i, outSize - r.written});
      std::memcpy(out + r.written, in.data() + i, cnt);
      i += cnt;
      r.written += cnt;
    } else if (n != -128) {
      if (i >= in.size()) break;
      std::size_t cnt = std::min(std::size_t(1 - n), outSize - r.written);
      std::memset(out + r.written, in[i++], cnt);
      r.written += cnt;
    }
  }
  return r;
}

// Each sample adds the same sample of the pixel to its left.
void undoHorizontalDifferencing(std::uint8_t* data, std::size_t rowBytes, std::size_t rows,
                                int samples) {
  std::size_t s = std::size_t(samples);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data + y * rowBytes;
    for (std::size_t i = s; i < rowBytes; ++i) row[i] = std::uint8_t(row[i] + row[i - s]);
  }
}

}  // namespace rivaze::imaging::tiffcodec
