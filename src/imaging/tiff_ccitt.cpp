// Fax (CCITT T.4 / T.6) run-length decoding: code tables, bit reader, 1-D and 2-D rows.
#include "imaging/tiff_ccitt.h"

#include <array>
#include <cstring>
#include <vector>

namespace rivaze::imaging::ccitt {

namespace {

struct CodeText {
  const char* bits;
  int run;
};

// White run codes: terminating 0..63, then make-up 64..1728.
const CodeText kWhite[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},  {"010011011", 1728},
};

// Black run codes: terminating 0..63, then make-up 64..1728.
const CodeText kBlack[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes shared by both colours (1792..2560).
const CodeText kExtended[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum Mode : std::int16_t { kPass = 100, kHorizontal, kExtension, kV0 = 0 };

// Two-dimensional mode codes; vertical modes carry their offset a1 - b1.
const CodeText kModes[] = {
    {"1", kV0},        {"011", 1},        {"010", -1},      {"001", kHorizontal},
    {"0001", kPass},   {"000011", 2},     {"000010", -2},   {"0000011", 3},
    {"0000010", -3},   {"0000001", kExtension},
};

constexpr int kRunBits = 13;   // longest run code
constexpr int kModeBits = 7;   // longest mode code

struct Entry {
  std::int16_t value = 0;
  std::uint8_t len = 0;  // 0: no code starts with these bits
};

template <int Bits>
using Table = std::array<Entry, (1u << Bits)>;

// Enters every code of list into a lookup table indexed by the next Bits bits.
template <int Bits, std::size_t N>
void addCodes(Table<Bits>& t, const CodeText (&list)[N]) {
  for (const CodeText& c : list) {
    int len = int(std::strlen(c.bits));
    unsigned code = 0;
    for (int i = 0; i < len; ++i) code = (code << 1) | unsigned(c.bits[i] == '1');
    unsigned first = code << (Bits - len), count = 1u << (Bits - len);
    for (unsigned i = 0; i < count; ++i) t[first + i] = Entry{std::int16_t(c.run), std::uint8_t(len)};
  }
}

// Lookup tables built once.
struct Tables {
  Table<kRunBits> white, black;
  Table<kModeBits> modes;
  Tables() {
    addCodes<kRunBits>(white, kWhite);
    addCodes<kRunBits>(white, kExtended);
    addCodes<kRunBits>(black, kBlack);
    addCodes<kRunBits>(black, kExtended);
    addCodes<kModeBits>(modes, kModes);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Bit order reversal for fill order 2.
std::uint8_t reverseBits(std::uint8_t b) {
  b = std::uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = std::uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return std::uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Most-significant-first bit reader; reads past the end as zero bits and remembers it.
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> d, bool lsbFirst) : d_(d), lsb_(lsbFirst) {}

  // Next n (1..24) bits without consuming them.
  unsigned peek(int n) {
    if (count_ < n) refill();
    return unsigned(buf_ >> (64 - n));
  }
  // Consumes n bits.
  void skip(int n) {
    if (count_ < n) refill();
    buf_ <<= n;
    count_ -= n;
    if (count_ < 0) overrun_ = true;
  }
  // Drops the bits up to the next byte boundary.
  void alignByte() {
    if (count_ > 0) skip(count_ % 8);
  }
  bool overrun() const { return overrun_; }
  bool atEnd() const { return count_ <= 0 && pos_ >= d_.size(); }

 private:
  void refill() {
    while (count_ <= 56 && pos_ < d_.size()) {
      std::uint8_t b = d_[pos_++];
      if (lsb_) b = reverseBits(b);
      buf_ |= std::uint64_t(b) << (56 - count_);
      count_ += 8;
    }
  }

  std::span<const std::uint8_t> d_;
  bool lsb_;
  std::size_t pos_ = 0;
  std::uint64_t buf_ = 0;
  int count_ = 0;
  bool overrun_ = false;
};

// Sets the bits [from, to) of a packed row.
void fillBlack(std::uint8_t* row, int from, int to) {
  if (from >= to) return;
  int fb = from >> 3, lb = (to - 1) >> 3;
  std::uint8_t head = std::uint8_t(0xFF >> (from & 7));
  std::uint8_t tail = std::uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (fb == lb) {
    row[fb] |= head & tail;
    return;
  }
  row[fb] |= head;
  if (lb > fb + 1) std::memset(row + fb + 1, 0xFF, std::size_t(lb - fb - 1));
  row[lb] |= tail;
}

// One decoder run over a strip: the current and reference rows as lists of colour changes.
class FaxDecoder {
 public:
  FaxDecoder(std::span<const std::uint8_t> data, int width, const FaxOptions& o)
      : in_(data, o.lsbFirst), width_(width), opt_(o) {
    ref_.assign(3, width);
  }

  // Decodes one row into out; false on bad or missing data.
  bool row(std::uint8_t* out, std::size_t rowBytes, bool first) {
    bool twoD = opt_.mode == FaxMode::Group4;
    if (opt_.mode == FaxMode::ModifiedHuffman && !first) in_.alignByte();
    if (opt_.mode == FaxMode::Group3) {
      if (!skipEols()) return false;
      if (opt_.twoDimensional) {
        twoD = in_.peek(1) == 0;
        in_.skip(1);
      }
    }
    cur_.clear();
    if (!(twoD ? row2D() : row1D()) || in_.overrun()) return false;
    render(out, rowBytes);
    cur_.insert(cur_.end(), 3, width_);
    ref_.swap(cur_);
    return true;
  }

 private:
  // Skips fill bits and end-of-line codes before a Group 3 row; false at the end of data.
  bool skipEols() {
    for (;;) {
      unsigned v = in_.peek(12);
      if (v == 1) {
        in_.skip(12);
      } else if (v == 0) {
        while (!in_.atEnd() && in_.peek(1) == 0) in_.skip(1);
        if (in_.atEnd()) return false;
        in_.skip(1);
      } else {
        return !in_.atEnd();
      }
    }
  }

  // One run length (make-up codes then a terminating code); -1 on an invalid code.
  int readRun(bool white) {
    const Table<kRunBits>& t = white ? tables().white : tables().black;
    int total = 0;
    for (;;) {
      Entry e = t[in_.peek(kRunBits)];
      if (e.len == 0) return -1;
      in_.skip(e.len);
      if (in_.overrun()) return -1;
      total += e.value;
      if (e.value < 64) return total;
      if (total > (1 << 20)) return -1;
    }
  }

  // Records a colour change at pos; a change at the last change's place cancels it.
  void addChange(int pos) {
    if (!cur_.empty() && cur_.back() == pos) cur_.pop_back();
    else cur_.push_back(pos);
  }

  // A row of alternating white and black runs.
  bool row1D() {
    int pos = 0;
    bool white = true;
    while (pos < width_) {
      int run = readRun(white);
      if (run < 0) return false;
      pos = pos + run > width_ ? width_ : pos + run;
      if (pos < width_) addChange(pos);
      white = !white;
    }
    return true;
  }

  // A row coded against the reference row.
  bool row2D() {
    int a0 = -1;
    std::size_t r = 0;
    while (a0 < width_) {
      unsigned color = unsigned(cur_.size() & 1);  // 0 white, 1 black
      while (ref_[r] <= a0) ++r;
      std::size_t i = r + ((r & 1) != color ? 1 : 0);
      int b1 = ref_[i], b2 = ref_[i + 1];
      Entry m = tables().modes[in_.peek(kModeBits)];
      if (m.len == 0 || m.value == kExtension) return false;
      in_.skip(m.len);
      if (in_.overrun()) return false;
      if (m.value == kPass) {
        a0 = b2;
      } else if (m.value == kHorizontal) {
        int start = a0 < 0 ? 0 : a0;
        int r1 = readRun(color == 0);
        int r2 = r1 < 0 ? -1 : readRun(color != 0);
        if (r2 < 0) return false;
        int a1 = start + r1 > width_ ? width_ : start + r1;
        int a2 = a1 + r2 > width_ ? width_ : a1 + r2;
        addChange(a1);
        addChange(a2);
        a0 = a2;
      } else {
        int a1 = b1 + m.value;
        if (a1 < (a0 < 0 ? 0 : a0) || a1 > width_) return false;
        addChange(a1);
        a0 = a1;
      }
    }
    return true;
  }

  // Writes the current row's black runs as 1 bits.
  void render(std::uint8_t* out, std::size_t rowBytes) {
    std::memset(out, 0, rowBytes);
    for (std::size_t k = 0; k < cur_.size(); k += 2) {
      int to = k + 1 < cur_.size() ? cur_[k + 1] : width_;
      fillBlack(out, cur_[k] < width_ ? cur_[k] : width_, to < width_ ? to : width_);
    }
  }

  BitReader in_;
  int width_;
  FaxOptions opt_;
  std::vector<int> cur_, ref_;
};

}  // namespace

// Decodes rows until all are done or the data fails.
FaxResult decodeFax(std::span<const std::uint8_t> data, int width, int rows,
                    const FaxOptions& options, std::uint8_t* out, std::size_t stride) {
  FaxResult res;
  if (width <= 0 || rows <= 0) return res;
  std::size_t rowBytes = (std::size_t(width) + 7) / 8;
  FaxDecoder dec(data, width, options);
  for (int y = 0; y < rows; ++y) {
    if (!dec.row(out + std::size_t(y) * stride, rowBytes, y == 0)) return res;
    res.rows = y + 1;
  }
  res.ok = true;
  return res;
}

}  // namespace rivaze::imaging::ccitt
