// Fuzz target: the metafile reader (placeable WMF and EMF) on arbitrary bytes, then playing
// the records into a small image.
#include "imaging/image_decoder.h"
#include "imaging/metafile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::imaging;
  static int argc = 1;
  static char name[] = "fuzz_imaging_wmf";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
  (void)app;
  Bytes bytes(data, size);
  readPicture(bytes, ImageFormat::WMF, true);
  Picture pic = readPicture(bytes, ImageFormat::WMF);
  if (!pic.meta) return 0;
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  pic.meta->play(p, QRectF(0, 0, 64, 48));
  return 0;
}
