// The picture object against plain Qt drawing of the same pixels, in one run: a 1024 x 768
// picture over a 4000 x 3000 photo in pNormal, pStretchAspect, keyed at zoom 250 and tiled
// with a keyed 64 x 64 tile, each against drawImage of what it shows; 200 pan steps against
// 200 repaints of a widget that copies a ready image; a polygon shape from a 1024 x 1024
// alpha picture against QRegion(QBitmap::fromImage(createAlphaMask())).
#include "objects/image_cache.h"
#include "objects/picture.h"
#include "objects/shapes.h"

#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

// Median time of a step in ms over n runs (one warm-up run first).
double medianMs(int n, const std::function<void()>& step) {
  step();
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    step();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A photo-like picture: smooth colour ramps with some texture.
QImage photo(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgb((x * 255 / w) ^ (y & 7), (y * 255 / h), ((x + y) / 16) & 255);
  }
  return img;
}

// A 64 x 64 tile with a magenta key around a disc.
QImage keyedTile() {
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  p.setBrush(QColor(30, 140, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(8, 8, 48, 48);
  return img;
}

// A 1024 x 1024 picture whose alpha is a ring with holes.
QImage alphaShape() {
  QImage img(1024, 1024, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(200, 50, 50));
  p.setPen(Qt::NoPen);
  p.drawEllipse(12, 12, 1000, 1000);
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(312, 312, 400, 400);
  for (int i = 0; i < 12; ++i) p.drawEllipse(100 + i * 70, 150, 40, 40);
  return img;
}

// The picture's paint into an image of its client area.
double paintMs(objects::TFolvanePicture& pic, QImage& out) {
  return medianMs(15, [&] {
    QPainter p(&out);
    pic.paintPicture(p, out.rect(), false, 1, 1, false);
  });
}

// Plain drawImage of a source into a target rectangle of the same image.
double peerMs(QImage& out, const QImage& src, const QRectF& target, const QRectF& source) {
  return medianMs(15, [&] {
    QPainter p(&out);
    p.drawImage(target, src, source);
  });
}

void report(const char* what, double own, double peer, double goal) {
  std::printf("%-28s %8.2f ms, drawImage %8.2f ms, ratio %5.2f (goal <= %.1f)\n", what, own, peer, own / peer, goal);
}

// A widget that copies a ready image on every paint: the peer of panning.
class Blitter : public QWidget {
 public:
  explicit Blitter(const QImage& img) : img_(img) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, img_); }

 private:
  QImage img_;
};

void sendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const bool down = type != QEvent::MouseButtonRelease;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QImage big = photo(4000, 3000), tile = keyedTile();
  const QString photoFile = dir.filePath("photo.png"), tileFile = dir.filePath("tile.png");
  big.save(photoFile);
  tile.save(tileFile);
  const QImage bigRgb = big.convertToFormat(QImage::Format_RGB32);

  QWidget window;
  window.resize(1024, 768);
  auto* pic = new objects::TFolvanePicture(&window);
  pic->setGeometry(0, 0, 1024, 768);
  pic->SetLineWidth(0);
  pic->SetImageFile(photoFile.toStdString());
  QImage out(1024, 768, QImage::Format_RGB32);
  out.fill(Qt::white);

  report("pNormal", paintMs(*pic, out), peerMs(out, bigRgb, QRectF(0, 0, 1024, 768), QRectF(0, 0, 1024, 768)), 1.5);
  pic->SetPaintMode(objects::pStretchAspect);
  const QSize fit = objects::aspectFit(4000, 3000, 1024, 768);
  report("pStretchAspect", paintMs(*pic, out),
         peerMs(out, bigRgb, QRectF(QPointF(0, 0), QSizeF(fit)), QRectF(bigRgb.rect())), 1.5);
  pic->SetPaintMode(objects::pNormal);
  pic->SetZoomFactor(250);
  pic->SetTransColor(0);  // black: keyed
  report("zoom 250 keyed", paintMs(*pic, out),
         peerMs(out, bigRgb, QRectF(0, 0, 1024, 768), QRectF(0, 0, 1024 / 2.5, 768 / 2.5)), 1.5);
  pic->SetZoomFactor(100);
  pic->SetImageFile(tileFile.toStdString());
  pic->SetPaintMode(objects::pTile);
  pic->SetTransColor(255 + 255 * 65536);
  QImage tiled(1024, 768, QImage::Format_RGB32);
  {
    QPainter p(&tiled);
    p.fillRect(tiled.rect(), QBrush(tile));
  }
  report("pTile keyed 64 x 64", paintMs(*pic, out),
         peerMs(out, tiled, QRectF(0, 0, 1024, 768), QRectF(0, 0, 1024, 768)), 1.5);

  // Panning: 200 moves of one pixel each way, each repainting the client area at once.
  pic->SetTransColor(objects::kKeyNone);
  pic->SetPaintMode(objects::pNormal);
  pic->SetImageFile(photoFile.toStdString());
  pic->SetMouseScrollable(true);
  window.show();
  QApplication::processEvents();
  auto t0 = Clock::now();
  sendMouse(pic, QEvent::MouseButtonPress, QPoint(900, 700));
  for (int i = 1; i <= 200; ++i) sendMouse(pic, QEvent::MouseMove, QPoint(900 - i, 700 - i));
  sendMouse(pic, QEvent::MouseButtonRelease, QPoint(700, 500));
  const double pan = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const bool moved = pic->panOffset() == QPoint(0, 0);  // released: offsets stay where panning left them
  Blitter blit(bigRgb.copy(0, 0, 1024, 768));
  blit.resize(1024, 768);
  blit.show();
  QApplication::processEvents();
  t0 = Clock::now();
  for (int i = 0; i < 200; ++i) blit.repaint();
  const double blits = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::printf("%-28s %8.2f ms, 200 blits %8.2f ms, ratio %5.2f (goal <= 2.0)%s\n", "200 pan steps", pan, blits,
              pan / blits, moved ? " [no pan happened]" : "");

  // Polygon shape from alpha.
  const QImage shape = alphaShape().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QRegion own, peer;
  const double ownMs = medianMs(9, [&] { own = objects::alphaRegion(shape); });
  const double peerShape = medianMs(9, [&] { peer = QRegion(QBitmap::fromImage(shape.createAlphaMask())); });
  // The mask leaves out faint edge pixels that the shape keeps (any alpha above 0 is inside).
  std::printf("%-28s %8.2f ms, QBitmap region %8.2f ms, ratio %5.2f (goal <= 1.0), peer inside shape: %s\n",
              "polygon shape from alpha", ownMs, peerShape, ownMs / peerShape, (peer - own).isEmpty() ? "yes" : "no");
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT picture.shape_vs_bitmap_region %.3f <=1.0\n", ownMs / peerShape);
  return 0;
}
