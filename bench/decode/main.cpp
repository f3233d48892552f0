// Decodes the same generated 2048 x 2048 pictures with our BMP and icon readers and with Qt's
// image readers, in one run, and prints megapixels per second and the ratio (ours / Qt).
// Qt's icon reader takes no entry larger than 256 x 256, so the icon line decodes the
// 2048 x 2048 picture as 64 icons of 256 x 256 (the same number of pixels).
// Usage: bench_decode [repetitions]
#include "imaging/formats.h"
#include "imaging/image_decoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

using namespace rivaze::imaging;

namespace {

constexpr int kSide = 2048;

// A picture with gradients and noise (so that neither reader meets trivial data).
QImage makePicture() {
  QImage img(kSide, kSide, QImage::Format_ARGB32);
  std::mt19937 rnd(7);
  for (int y = 0; y < kSide; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kSide; ++x)
      row[x] = qRgba(x & 255, y & 255, int(rnd() & 255), (x + y) & 255);
  }
  return img;
}

// Encodes with Qt's writer.
QByteArray encode(const QImage& img, const char* fmt) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, fmt);
  return out;
}

// A one-entry 32-bit icon of the picture (directory size bytes 0: 256, as the header says).
QByteArray makeIcon(const QImage& img) {
  QByteArray d;
  auto u16 = [&](int v) { d.append(char(v & 255)).append(char((v >> 8) & 255)); };
  auto u32 = [&](quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
  const int w = img.width(), h = img.height();
  const quint32 xorBytes = quint32(w) * quint32(h) * 4, maskBytes = quint32((w + 31) / 32 * 4) * quint32(h);
  u16(0); u16(1); u16(1);
  d.append(char(0)).append(char(0)).append(char(0)).append(char(0));
  u16(1); u16(32);
  u32(40 + xorBytes + maskBytes);
  u32(22);
  u32(40); u32(quint32(w)); u32(quint32(h * 2)); u16(1); u16(32);
  for (int i = 0; i < 6; ++i) u32(0);
  for (int y = h - 1; y >= 0; --y)
    d.append(reinterpret_cast<const char*>(img.constScanLine(y)), qsizetype(w) * 4);  // B, G, R, A
  d.append(QByteArray(qsizetype(maskBytes), 0));
  return d;
}

// Seconds for reps calls of f.
double timeIt(int reps, const std::function<bool()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i)
    if (!f()) {
      std::fprintf(stderr, "decode failed\n");
      std::exit(1);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One line: both readers on the same data.
// Each repetition decodes the data `pieces` times; every decode yields a side x side picture.
void compare(const char* label, const QByteArray& data, ImageFormat f, const char* qtFormat, int reps,
             int side = kSide, int pieces = 1) {
  reps *= pieces;
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
  auto ours = [&] {
    Picture p = readPicture(bytes, f);
    return !p.rejected && p.bitmap.width() == side;
  };
  auto oursQ = [&] {
    Picture p = readPicture(bytes, f);
    return p.toQImage().width() == side;
  };
  auto qt = [&] {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b, qtFormat);
    return r.read().width() == side;
  };
  // Warm-up, and both must read the file.
  if (!ours()) {
    std::printf("%-22s our reader failed\n", label);
    return;
  }
  if (!qt()) {
    std::printf("%-22s Qt's reader cannot read it; ours %.1f MP/s\n", label,
                double(side) * side * reps / 1e6 / timeIt(reps, ours));
    return;
  }
  double mp = double(side) * side * reps / 1e6;
  // Our readers deliver 24 bits (Qt keeps 8-bit indexes): Qt followed by the same expansion too.
  auto qt24 = [&] {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b, qtFormat);
    QImage img = r.read();
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_BGR888).width() == side;
  };
  double tOurs = timeIt(reps, ours), tOursQ = timeIt(reps, oursQ), tQt = timeIt(reps, qt), tQt24 = timeIt(reps, qt24);
  std::printf("%-24s ours %7.1f MP/s | ours+QImage %7.1f | Qt %7.1f | Qt+24-bit %7.1f MP/s | "
              "ratio ours/Qt %.2f, ours/(Qt+24-bit) %.2f\n",
              label, mp / tOurs, mp / tOursQ, mp / tQt, mp / tQt24, tQt / tOurs, tQt24 / tOurs);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QImage pic = makePicture();
  QByteArray bmp24 = encode(pic.convertToFormat(QImage::Format_RGB888), "BMP");
  QByteArray bmp32 = encode(pic.convertToFormat(QImage::Format_RGB32), "BMP");
  QByteArray bmp8 = encode(pic.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "BMP");
  QByteArray ico32 = makeIcon(pic.copy(0, 0, 256, 256));
  std::printf("bench_decode: %dx%d pictures, %d repetitions each\n", kSide, kSide, reps);
  compare("BMP 24 bits", bmp24, ImageFormat::BMP, "bmp", reps);
  compare("BMP 32 bits", bmp32, ImageFormat::BMP, "bmp", reps);
  compare("BMP 8 bits palette", bmp8, ImageFormat::BMP, "bmp", reps);
  if (QImageReader::supportedImageFormats().contains("ico"))
    compare("ICO 32 bits (64x256^2)", ico32, ImageFormat::ICO, "ico", reps, 256, 64);
  else
    std::printf("ICO: Qt's icon reader is not installed; skipped\n");
  return 0;
}
