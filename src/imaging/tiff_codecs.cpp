// TIFF LZW and PackBits decoding and predictor 2.
#include "imaging/tiff_codecs.h"

#include <algorithm>
#include <cstring>

namespace rivaze::imaging::tiffcodec {

namespace {

constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258, kMaxCodes = 4096;

// Most-significant-first reader of codes of a varying width (at most 12 bits); the buffer is
// refilled four bytes at a time while that many remain.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> in) : in_(in) {}
  // Next code of `width` bits, or -1 when the data is used up.
  int next(int width) {
    if (count_ < width) {
      if (in_.size() - pos_ >= 4) {
        const std::uint8_t* p = in_.data() + pos_;
        buf_ = (buf_ << 32) | (std::uint64_t(p[0]) << 24) | (std::uint64_t(p[1]) << 16) |
               (std::uint64_t(p[2]) << 8) | p[3];
        pos_ += 4;
        count_ += 32;
      } else {
        while (count_ < width && pos_ < in_.size()) {
          buf_ = (buf_ << 8) | in_[pos_++];
          count_ += 8;
        }
        if (count_ < width) return -1;
      }
    }
    count_ -= width;
    return int((buf_ >> count_) & ((1u << width) - 1));
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::uint64_t buf_ = 0;
  int count_ = 0;
};

// Copies k bytes that appeared earlier in the output (at from) to position to; the ranges may
// overlap when a string repeats its own start. Short strings move as one 16-byte block when it
// fits in the output: the block is loaded before it is stored, and the bytes past k are rewritten
// by the strings that follow.
inline void copyEarlier(std::uint8_t* out, std::size_t from, std::size_t to, std::size_t k, std::size_t outSize) {
  if (from + k <= to) {
    if (k <= 16 && to + 16 <= outSize) {
      std::uint8_t block[16];
      std::memcpy(block, out + from, 16);
      std::memcpy(out + to, block, 16);
    } else {
      std::memcpy(out + to, out + from, k);
    }
  } else {
    for (std::size_t i = 0; i < k; ++i) out[to + i] = out[from + i];
  }
}

}  // namespace

// LZW with clear and end codes. Every table entry is a string already written to the output
// (the previous code's string plus the first byte of the current one), so an entry is kept as its
// place and length there and a code is decoded by copying; entries only refer to earlier output.
DecodeResult lzwDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize) {
  DecodeResult r;
  std::size_t start[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  CodeReader codes(in);
  unsigned next = kFirst;
  int width = 9;
  bool havePrev = false;
  std::size_t prevStart = 0, prevLen = 0, n = 0;
  while (n < outSize) {
    int c = codes.next(width);
    if (c < 0 || unsigned(c) == kEnd) break;
    unsigned code = unsigned(c);
    if (code == kClear) {
      next = kFirst, width = 9, havePrev = false;
      continue;
    }
    std::size_t curStart = n, curLen = 1;
    bool added = false;
    if (code < 256) {
      out[n++] = std::uint8_t(code);
    } else if (havePrev && (code < next || (code == next && next < kMaxCodes))) {
      if (code == next) {  // the string being defined: previous string plus its own first byte
        start[next] = prevStart, length[next] = std::uint16_t(prevLen + 1), ++next;
        added = true;
      }
      curLen = length[code];
      std::size_t k = std::min(curLen, outSize - n);
      copyEarlier(out, start[code], n, k, outSize);
      n += k;
    } else {
      r.ok = false;  // a string code with nothing before it, or one not yet defined
      break;
    }
    if (havePrev && !added && next < kMaxCodes)
      start[next] = prevStart, length[next] = std::uint16_t(prevLen + 1), ++next;
    havePrev = true, prevStart = curStart, prevLen = curLen;
    if (next >= (1u << width) - 1 && width < 12) ++width;
  }
  r.written = n;
  return r;
}

// PackBits: n >= 0 copies n + 1 bytes, -127..-1 repeats the next byte 1 - n times, -128 is skipped.
// A copy or repeat (at most 128 bytes) is written in 16-byte blocks when input and output have
// room for the last block's overshoot; the bytes past the count are rewritten by the codes that
// follow. (A plain memcpy of a small variable count compiles to a slow string move here.)
DecodeResult packBitsDecode(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t outSize) {
  DecodeResult r;
  std::size_t i = 0;
  while (i < in.size() && r.written < outSize) {
    int n = std::int8_t(in[i++]);
    const bool room = r.written + 128 + 16 <= outSize;
    if (n >= 0) {
      std::size_t cnt = std::min({std::size_t(n) + 1, in.size() - i, outSize - r.written});
      if (room && i + 128 + 16 <= in.size()) {
        for (std::size_t k = 0; k < cnt; k += 16) std::memcpy(out + r.written + k, in.data() + i + k, 16);
      } else {
        std::memcpy(out + r.written, in.data() + i, cnt);
      }
      i += cnt;
      r.written += cnt;
    } else if (n != -128) {
      if (i >= in.size()) break;
      std::size_t cnt = std::min(std::size_t(1 - n), outSize - r.written);
      if (room) {
        std::uint8_t block[16];
        std::memset(block, in[i], 16);
        for (std::size_t k = 0; k < cnt; k += 16) std::memcpy(out + r.written + k, block, 16);
      } else {
        std::memset(out + r.written, in[i], cnt);
      }
      ++i;
      r.written += cnt;
    }
  }
  return r;
}

// Each sample adds the same sample of the pixel to its left; the running sums stay in registers.
template <int S>
void undoRow(std::uint8_t* row, std::size_t rowBytes) {
  std::uint8_t acc[S];
  for (int k = 0; k < S; ++k) acc[k] = row[k];
  std::size_t i = S;
  for (; i + S <= rowBytes; i += S)
    for (int k = 0; k < S; ++k) row[i + std::size_t(k)] = acc[k] = std::uint8_t(acc[k] + row[i + std::size_t(k)]);
  for (; i < rowBytes; ++i) row[i] = std::uint8_t(row[i] + row[i - S]);
}

// Undoes predictor 2 row by row.
void undoHorizontalDifferencing(std::uint8_t* data, std::size_t rowBytes, std::size_t rows,
                                int samples) {
  std::size_t s = std::size_t(samples);
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data + y * rowBytes;
    if (rowBytes < s) continue;
    switch (samples) {
      case 1: undoRow<1>(row, rowBytes); break;
      case 3: undoRow<3>(row, rowBytes); break;
      case 4: undoRow<4>(row, rowBytes); break;
      default:
        for (std::size_t i = s; i < rowBytes; ++i) row[i] = std::uint8_t(row[i] + row[i - s]);
    }
  }
}

}  // namespace rivaze::imaging::tiffcodec
