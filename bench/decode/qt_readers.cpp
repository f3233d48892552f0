// BMP and icon cases: the same generated pictures decoded by our readers and by Qt's image
// readers. Qt's icon reader takes no entry larger than 256 x 256, so the icon cases decode a
// 256 x 256 icon 64 times (the pixels of one 2048 x 2048 picture). Qt keeps palette pictures as
// 8-bit indices while ours deliver 24 bits, so palette cases also time Qt followed by the same
// expansion ("Qt+24-bit").
#include "bench.h"

#include "imaging/image_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <random>
#include <vector>

using namespace rivaze::imaging;

namespace decodebench {

namespace {

constexpr int kSide = 2048;

// A picture with gradients and noise (so that neither reader meets trivial data).
QImage makePhoto() {
  QImage img(kSide, kSide, QImage::Format_ARGB32);
  std::mt19937 rnd(7);
  for (int y = 0; y < kSide; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kSide; ++x) row[x] = qRgba(x & 255, y & 255, int(rnd() & 255), (x + y) & 255);
  }
  return img;
}

// Flat shapes in at most 16 colours, like a drawing (for the run-length cases).
QImage makeDrawing() {
  QImage img(kSide, kSide, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::NoPen);
  const QColor colours[] = {Qt::red, Qt::darkBlue, Qt::green, Qt::black, Qt::yellow, Qt::darkCyan};
  for (int i = 0; i < 40; ++i) {
    p.setBrush(colours[i % 6]);
    p.drawEllipse(QPoint((i * 397) % kSide, (i * 211) % kSide), 60 + (i * 37) % 200, 40 + (i * 53) % 150);
  }
  p.end();
  return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// Encodes with Qt's writer.
QByteArray encode(const QImage& img, const char* fmt) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, fmt);
  return out;
}

void u16(QByteArray& d, int v) { d.append(char(v & 255)).append(char((v >> 8) & 255)); }
void u32(QByteArray& d, quint32 v) { u16(d, int(v & 0xFFFF)); u16(d, int(v >> 16)); }

// A BMP with a 40-byte header around the given pixel data (bottom-up rows or run-length codes).
QByteArray bmpFile(int w, int h, int bits, int compression, const QList<QRgb>& palette, const QByteArray& pixels,
                   const std::vector<quint32>& masks = {}) {
  QByteArray d("BM");
  quint32 offset = 14 + 40 + quint32(masks.size()) * 4 + quint32(palette.size()) * 4;
  u32(d, offset + quint32(pixels.size()));
  u32(d, 0);
  u32(d, offset);
  u32(d, 40); u32(d, quint32(w)); u32(d, quint32(h)); u16(d, 1); u16(d, bits);
  u32(d, quint32(compression)); u32(d, quint32(pixels.size()));
  u32(d, 2835); u32(d, 2835); u32(d, quint32(palette.size())); u32(d, 0);
  for (quint32 m : masks) u32(d, m);
  for (QRgb c : palette) u32(d, c & 0xFFFFFF);
  return d + pixels;
}

// Palette of an indexed picture padded to `n` entries.
QList<QRgb> paletteOf(const QImage& img, int n) {
  QList<QRgb> t = img.colorTable();
  t.resize(n);
  return t;
}

// RLE8 codes of an indexed picture: runs of up to 255, end of line after each row, end of bitmap.
QByteArray rle8(const QImage& img) {
  QByteArray out;
  for (int y = img.height() - 1; y >= 0; --y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < img.width();) {
      int n = 1;
      while (x + n < img.width() && n < 255 && row[x + n] == row[x]) ++n;
      out.append(char(n)).append(char(row[x]));
      x += n;
    }
    out.append(char(0)).append(char(0));
  }
  return out.append(char(0)).append(char(1));
}

// RLE4 codes of an indexed picture of at most 16 colours: runs of one index (both nibbles).
QByteArray rle4(const QImage& img) {
  QByteArray out;
  for (int y = img.height() - 1; y >= 0; --y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < img.width();) {
      int n = 1;
      while (x + n < img.width() && n < 254 && row[x + n] == row[x]) ++n;
      out.append(char(n)).append(char((row[x] & 15) * 17));
      x += n;
    }
    out.append(char(0)).append(char(0));
  }
  return out.append(char(0)).append(char(1));
}

// Uncompressed 4-bit rows of an indexed picture of at most 16 colours.
QByteArray rows4(const QImage& img) {
  QByteArray out;
  int stride = (img.width() / 2 + 3) & ~3;
  for (int y = img.height() - 1; y >= 0; --y) {
    QByteArray row(stride, 0);
    const uchar* s = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x) row[x / 2] = char(row[x / 2] | ((s[x] & 15) << (x % 2 ? 0 : 4)));
    out += row;
  }
  return out;
}

// 16-bit 5-6-5 rows with bit-field masks.
QByteArray rows565(const QImage& img) {
  QImage c = img.convertToFormat(QImage::Format_RGB16).mirrored();
  QByteArray out;
  for (int y = 0; y < c.height(); ++y) out.append(reinterpret_cast<const char*>(c.constScanLine(y)), c.width() * 2);
  return out;
}

// A one-entry icon of the picture: 32 bits with alpha, or 8 bits with a palette and AND mask.
QByteArray makeIcon(const QImage& img, int bits) {
  QByteArray d;
  const int w = img.width(), h = img.height();
  QImage pal = img.convertToFormat(QImage::Format_Indexed8);
  QList<QRgb> table = bits == 8 ? paletteOf(pal, 256) : QList<QRgb>();
  const quint32 xorBytes = quint32(w) * quint32(h) * quint32(bits / 8),
                maskBytes = quint32((w + 31) / 32 * 4) * quint32(h), tableBytes = quint32(table.size()) * 4;
  u16(d, 0); u16(d, 1); u16(d, 1);
  d.append(char(0)).append(char(0)).append(char(bits == 8 ? 0 : 0)).append(char(0));
  u16(d, 1); u16(d, bits);
  u32(d, 40 + tableBytes + xorBytes + maskBytes);
  u32(d, 22);
  u32(d, 40); u32(d, quint32(w)); u32(d, quint32(h * 2)); u16(d, 1); u16(d, bits);
  for (int i = 0; i < 6; ++i) u32(d, 0);
  for (QRgb c : table) u32(d, c & 0xFFFFFF);
  for (int y = h - 1; y >= 0; --y) {
    if (bits == 32) d.append(reinterpret_cast<const char*>(img.constScanLine(y)), qsizetype(w) * 4);  // B, G, R, A
    else d.append(reinterpret_cast<const char*>(pal.constScanLine(y)), w);
  }
  QByteArray mask(qsizetype(maskBytes), 0);
  for (qsizetype i = 0; i < mask.size(); i += 7) mask[i] = char(0x81);  // some masked pixels
  return d + mask;
}

// Decodes with Qt's reader.
QImage qtRead(const QByteArray& data, const char* format) {
  QBuffer b;
  b.setData(data);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b, format);
  return r.read();
}

struct Case {
  const char* name;
  QByteArray data;
  ImageFormat format;
  const char* qtFormat;
  int side = kSide;   // size of one decoded picture
  int pieces = 1;     // decodes per timed call
};

// Times ours and Qt's reader on one case; palette pictures also against Qt plus 24-bit expansion.
void run(const Options& o, const Case& c) {
  if (!wanted(o, c.name)) return;
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(c.data.constData()), std::size_t(c.data.size()));
  auto ours = [&] {
    for (int i = 0; i < c.pieces; ++i) {
      Picture p = readPicture(bytes, c.format);
      if (p.rejected || p.bitmap.width() != c.side) return false;
    }
    return true;
  };
  auto qt = [&] {
    for (int i = 0; i < c.pieces; ++i)
      if (qtRead(c.data, c.qtFormat).width() != c.side) return false;
    return true;
  };
  auto qt24 = [&] {
    for (int i = 0; i < c.pieces; ++i) {
      QImage img = qtRead(c.data, c.qtFormat);
      img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_BGR888);
      if (img.width() != c.side) return false;
    }
    return true;
  };
  if (!ours()) {
    std::printf("%-30s our reader failed\n", c.name);
    return;
  }
  double mp = double(c.side) * c.side * c.pieces / 1e6;
  if (!qt()) {
    std::printf("%-30s Qt's reader cannot read it; ours %.1f MP/s\n", c.name, mp / best(o.rounds, ours));
    return;
  }
  double tOurs = best(o.rounds, ours);
  QImage probe = qtRead(c.data, c.qtFormat);
  report(c.name, std::size_t(c.data.size()), mp, tOurs, best(o.rounds, qt), "Qt");
  if (probe.format() == QImage::Format_Indexed8 || probe.format() == QImage::Format_Mono)
    report(std::string(c.name) + " (24-bit)", std::size_t(c.data.size()), mp, tOurs, best(o.rounds, qt24),
           "Qt+24-bit");
}

}  // namespace

void benchQtReaders(const Options& o) {
  std::printf("BMP and ICO, 2048 x 2048 (reference: Qt's image readers)\n");
  QImage photo = makePhoto(), drawing = makeDrawing();
  QImage drawing16 = drawing.convertToFormat(QImage::Format_Indexed8, paletteOf(drawing, 16).mid(0, 16));
  QImage photo8 = photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const Case cases[] = {
      {"bmp photo 24 bits", encode(photo.convertToFormat(QImage::Format_RGB888), "BMP"), ImageFormat::BMP, "bmp"},
      {"bmp photo 32 bits", encode(photo.convertToFormat(QImage::Format_RGB32), "BMP"), ImageFormat::BMP, "bmp"},
      {"bmp photo 8 bits", encode(photo8, "BMP"), ImageFormat::BMP, "bmp"},
      {"bmp photo 16 bits 5-6-5", bmpFile(kSide, kSide, 16, 3, {}, rows565(photo), {0xF800, 0x07E0, 0x001F}),
       ImageFormat::BMP, "bmp"},
      {"bmp photo 1 bit", encode(photo.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), "BMP"),
       ImageFormat::BMP, "bmp"},
      {"bmp drawing 4 bits", bmpFile(kSide, kSide, 4, 0, paletteOf(drawing16, 16), rows4(drawing16)),
       ImageFormat::BMP, "bmp"},
      {"bmp drawing rle8", bmpFile(kSide, kSide, 8, 1, paletteOf(drawing, 256), rle8(drawing)), ImageFormat::BMP,
       "bmp"},
      {"bmp drawing rle4", bmpFile(kSide, kSide, 4, 2, paletteOf(drawing16, 16), rle4(drawing16)),
       ImageFormat::BMP, "bmp"},
      {"ico 32 bits (64 x 256^2)", makeIcon(photo.copy(0, 0, 256, 256), 32), ImageFormat::ICO, "ico", 256, 64},
      {"ico 8 bits+mask (64 x 256^2)", makeIcon(photo.copy(0, 0, 256, 256), 8), ImageFormat::ICO, "ico", 256, 64},
  };
  bool haveIco = QImageReader::supportedImageFormats().contains("ico");
  for (const Case& c : cases) {
    if (c.format == ImageFormat::ICO && !haveIco) {
      std::printf("%-30s Qt's icon reader is not installed; skipped\n", c.name);
      continue;
    }
    run(o, c);
  }
}

}  // namespace decodebench
