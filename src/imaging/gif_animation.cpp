// Animated GIF decoder: the block walk over all frames and their composition.
#include "imaging/gif_animation.h"

#include "imaging/gif_decoder.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace rivaze::imaging {

namespace {

constexpr std::uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B, kGraphicControl = 0xF9,
                       kApplication = 0xFF;

// The graphic control extension's settings for the next image.
struct Control {
  int disposal = 0;
  int transparent = -1;
  int delayCs = 0;
};

int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// n colour entries at pos as opaque ARGB; false when the data is too short.
bool readTable(Bytes d, std::size_t& pos, int n, std::vector<QRgb>& out) {
  if (d.size() - pos < std::size_t(n) * 3) return false;
  out.resize(std::size_t(n));
  for (QRgb& c : out) {
    c = qRgb(d[pos], d[pos + 1], d[pos + 2]);
    pos += 3;
  }
  return true;
}

// A grey ramp for images without any colour table.
std::vector<QRgb> greyRamp(int minCodeSize) {
  std::vector<QRgb> t(std::size_t(1) << minCodeSize);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const int v = int(i * 255 / std::max<std::size_t>(1, t.size() - 1));
    t[i] = qRgb(v, v, v);
  }
  return t;
}

// The delay of a frame in milliseconds: 0 and 1 hundredths become 100 ms.
int frameDelay(int cs) { return cs <= 1 ? 100 : cs * 10; }

// The NETSCAPE2.0 (or ANIMEXTS1.0) loop count at pos (the block after the label), or -1.
int readLoops(Bytes d, std::size_t pos) {
  if (d.size() - pos < 16 || d[pos] != 11) return -1;
  const char* id = reinterpret_cast<const char*>(&d[pos + 1]);
  if (std::memcmp(id, "NETSCAPE2.0", 11) != 0 && std::memcmp(id, "ANIMEXTS1.0", 11) != 0) return -1;
  if (d[pos + 12] < 3 || d[pos + 13] != 1) return -1;
  return le16(&d[pos + 14]);
}

// One image: its place, size, table and pixel indices (as many as the data gave).
struct ImageBlock {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<QRgb> table;
  std::vector<std::uint8_t> indices;
  std::size_t decoded = 0;
};

// Reads the image at pos (after the separator); pos moves past it. False when it is cut off
// before its pixels or cannot be decoded at all.
bool readImage(Bytes d, std::size_t& pos, const std::vector<QRgb>& global, ImageBlock& img) {
  if (d.size() - pos < 9) return false;
  const std::uint8_t* h = &d[pos];
  pos += 9;
  img.left = le16(h), img.top = le16(h + 2), img.width = le16(h + 4), img.height = le16(h + 6);
  img.interlaced = (h[8] & 0x40) != 0;
  if ((h[8] & 0x80) && !readTable(d, pos, 2 << (h[8] & 7), img.table)) return false;
  if (pos >= d.size()) return false;
  const int minCodeSize = d[pos];
  std::vector<std::uint8_t> lzw = gifJoinSubBlocks(d, pos + 1);
  pos = gifSkipSubBlocks(d, pos + 1);
  if (minCodeSize < 1 || minCodeSize > 8 || img.width == 0 || img.height == 0) return true;
  if (img.table.empty()) img.table = global.empty() ? greyRamp(minCodeSize) : global;
  const std::uint64_t pixels = std::uint64_t(img.width) * std::uint64_t(img.height);
  const std::uint64_t codes = std::uint64_t(lzw.size()) * 8 / std::uint64_t(minCodeSize + 1);
  const std::uint64_t room = std::min(pixels, gifLzwOutputBound(codes));
  img.indices.resize(static_cast<std::size_t>(room));
  img.decoded = gifLzwDecode(lzw, minCodeSize, img.indices.data(), img.indices.size());
  return true;
}

// Draws an image's decoded pixels onto the screen picture, clipped to it; transparent pixels
// leave what is there.
void drawImage(QImage& screen, const ImageBlock& img, int transparent) {
  const int w = img.width;
  const std::size_t rows = std::min<std::size_t>(img.height, (img.decoded + std::size_t(w) - 1) / std::size_t(w));
  for (std::size_t i = 0; i < rows; ++i) {
    const int row = img.interlaced ? gifInterlacedRow(int(i), img.height) : int(i);
    const int y = img.top + row;
    if (row < 0 || y >= screen.height()) continue;
    auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
    const std::size_t start = i * std::size_t(w);
    const int n = int(std::min<std::size_t>(std::size_t(w), img.decoded - start));
    const int last = std::min(n, screen.width() - img.left);
    for (int x = 0; x < last; ++x) {
      const std::uint8_t index = img.indices[start + std::size_t(x)];
      if (index == transparent) continue;
      line[img.left + x] = index < img.table.size() ? img.table[index] : qRgb(0, 0, 0);
    }
  }
}

// Clears a rectangle of the screen picture to transparent (disposal 2).
void clearRect(QImage& screen, QRect r) {
  r = r.intersected(screen.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
    std::fill(line + r.left(), line + r.left() + r.width(), QRgb(0));
  }
}

}  // namespace

GifAnimation decodeGifAnimation(Bytes d, std::size_t memoryCap) {
  GifAnimation out;
  if (d.size() < 13 || std::memcmp(d.data(), "GIF", 3) != 0) return out;
  int sw = le16(&d[6]), sh = le16(&d[8]);
  std::size_t pos = 13;
  std::vector<QRgb> global;
  if ((d[10] & 0x80) && !readTable(d, pos, 2 << (d[10] & 7), global)) return out;
  // A screen of size 0 takes the first image's size.
  QImage screen;
  std::size_t used = 0;
  Control control;
  while (pos < d.size()) {
    const std::uint8_t kind = d[pos++];
    if (kind == kTrailer) return out;
    if (kind == kExtension) {
      if (pos >= d.size()) break;
      const std::uint8_t label = d[pos++];
      if (label == kGraphicControl && d.size() - pos >= 5 && d[pos] >= 4) {
        control.disposal = (d[pos + 1] >> 2) & 7;
        control.transparent = (d[pos + 1] & 1) ? d[pos + 4] : -1;
        control.delayCs = le16(&d[pos + 2]);
      } else if (label == kApplication && out.loops < 0) {
        out.loops = readLoops(d, pos);
      }
      pos = gifSkipSubBlocks(d, pos);
      continue;
    }
    if (kind != kImage) break;
    ImageBlock img;
    if (!readImage(d, pos, global, img)) break;
    if (screen.isNull()) {
      if (sw == 0 || sh == 0) sw = img.left + img.width, sh = img.top + img.height;
      if (sw == 0 || sh == 0 || std::uint64_t(sw) * std::uint64_t(sh) > kMaxGifScreenPixels) return out;
      screen = QImage(sw, sh, QImage::Format_ARGB32_Premultiplied);
      if (screen.isNull()) return out;
      screen.fill(0);
      out.size = screen.size();
    }
    const std::size_t frameBytes = std::size_t(screen.sizeInBytes());
    if (used + frameBytes > memoryCap) {
      out.truncated = true;
      return out;
    }
    const QRect area = QRect(img.left, img.top, img.width, img.height).intersected(screen.rect());
    QImage saved;
    if (control.disposal == 3 && !area.isEmpty()) saved = screen.copy(area);
    if (!area.isEmpty() && img.decoded > 0) drawImage(screen, img, control.transparent);
    out.frames.push_back(GifFrame{screen.copy(), frameDelay(control.delayCs)});
    used += frameBytes;
    if (control.disposal == 2) clearRect(screen, area);
    else if (control.disposal == 3 && !saved.isNull()) {
      QPainter p(&screen);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(area.topLeft(), saved);
    }
    control = Control();
  }
  out.truncated = true;
  return out;
}

}  // namespace rivaze::imaging
