// Things that move, each against a peer in one run:
// - transition effects: per effect at 1024 x 768 the steps shown per second with the waits off
//   against 1024 x 768 repaints per second of a widget that copies a ready image (goal: ratio
//   >= 1), and the time of the effect at speed 5 with its waits against the sum of those waits
//   (goal: <= 1.2);
// - a 100-frame 640 x 480 GIF decoded and composed by ours against giflib's DGifSlurp plus the
//   same composition into 32-bit frames (goal: ratio <= 1.0);
// - a 400-pixel waiting motion at delay 10 against the 2 s of its 200 waits (goal: <= 1.1).
#include "effects/player.h"
#include "effects/steps.h"
#include "imaging/gif_animation.h"
#include "objects/motion.h"
#include "objects/object.h"

#include <gif_lib.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

QImage picture(int w, int h, int seed) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgb((x + seed) & 255, (y * 3 + seed) & 255, ((x ^ y) + seed) & 255);
  }
  return img;
}

// A widget that copies a ready image on every paint: the peer.
class Blitter : public QWidget {
 public:
  explicit Blitter(const QImage& img, QWidget* parent) : QWidget(parent), img_(img) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, img_); }

 private:
  QImage img_;
};

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// ---- the GIF ----

struct Sink {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
};

int sinkWrite(GifFileType* g, const GifByteType* buf, int n) {
  auto* s = static_cast<Sink*>(g->UserData);
  s->bytes.insert(s->bytes.end(), buf, buf + n);
  return n;
}

int sinkRead(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<Sink*>(g->UserData);
  const int k = static_cast<int>(std::min<std::size_t>(std::size_t(n), s->bytes.size() - s->at));
  std::memcpy(buf, s->bytes.data() + s->at, std::size_t(k));
  s->at += std::size_t(k);
  return k;
}

// A 640 x 480 animation of 100 frames of moving colour bands, written by giflib.
std::vector<std::uint8_t> makeAnimation() {
  Sink sink;
  int err = 0;
  GifFileType* g = EGifOpen(&sink, sinkWrite, &err);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) map->Colors[i] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, 640, 480, 8, 0, map);
  std::vector<GifPixelType> row(640);
  for (int f = 0; f < 100; ++f) {
    const GifByteType control[4] = {0, 4, 0, 0xff};
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(g, 0, 0, 640, 480, false, nullptr);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) row[std::size_t(x)] = GifPixelType(((x + f * 3) / 8 + (y / 16)) & 255);
      EGifPutLine(g, row.data(), 640);
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return sink.bytes;
}

// giflib: every frame's indices, then each one composed into its own 32-bit picture.
std::size_t giflibFrames(std::vector<std::uint8_t>& bytes) {
  Sink sink{bytes, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&sink, sinkRead, &err);
  if (!g || DGifSlurp(g) != GIF_OK) return 0;
  QImage screen(g->SWidth, g->SHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<QImage> frames;
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    QRgb lut[256] = {};
    for (int c = 0; c < map->ColorCount && c < 256; ++c)
      lut[c] = qRgb(map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue);
    for (int y = 0; y < im.ImageDesc.Height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(screen.scanLine(im.ImageDesc.Top + y)) + im.ImageDesc.Left;
      const GifByteType* src = im.RasterBits + std::size_t(y) * std::size_t(im.ImageDesc.Width);
      for (int x = 0; x < im.ImageDesc.Width; ++x) line[x] = lut[src[x]];
    }
    frames.push_back(screen.copy());
  }
  DGifCloseFile(g, &err);
  return frames.size();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool withWaits = !(argc > 1 && std::strcmp(argv[1], "--no-waits") == 0);
  const int W = 1024, H = 768;
  QWidget window;
  window.resize(W, H);
  window.show();
  QApplication::processEvents();
  const QImage before = picture(W, H, 0), after = picture(W, H, 77);

  auto* blit = new Blitter(after, &window);
  blit->setGeometry(0, 0, W, H);
  blit->show();
  QApplication::processEvents();
  const int blits = 200;
  auto t0 = Clock::now();
  for (int i = 0; i < blits; ++i) blit->repaint();
  const double blitsPerSecond = blits * 1000.0 / msSince(t0);
  blit->hide();
  std::printf("full-page blits: %.0f per second\n", blitsPerSecond);
  std::printf("%-18s %6s %12s %7s %10s %10s %6s\n", "effect", "steps", "steps/s", "ratio", "speed 5 ms", "waits ms",
              "ratio");

  effects::PlayOptions fast;
  fast.sleeps = false;
  double slowest = 1e300;  // the lowest steps/s against blits/s over the effects
  for (int e = 0; e < effects::kEffectCount; ++e) {
    const std::string name(effects::effectName(e));
    int steps = 0;
    double ms = 0;
    // Enough runs for a tenth of a second of work.
    for (int runs = 0; runs < 50 && ms < 100; ++runs) {
      t0 = Clock::now();
      steps += effects::playTransition(&window, QRect(0, 0, W, H), before, after, name, 5, fast);
      ms += msSince(t0);
    }
    const double perSecond = steps * 1000.0 / ms;
    slowest = std::min(slowest, perSecond / blitsPerSecond);
    double real = 0, waits = 0;
    if (withWaits) {
      waits = static_cast<double>(effects::totalDelay(effects::planEffect(e, W, H, 5, 1, 3)));
      t0 = Clock::now();
      effects::playTransition(&window, QRect(0, 0, W, H), before, after, name, 5);
      real = msSince(t0);
    }
    std::printf("%-18s %6d %12.0f %7.2f %10.1f %10.1f %6.2f\n", name.c_str(), steps, perSecond,
                perSecond / blitsPerSecond, real, waits, waits > 0 ? real / waits : 0.0);
  }
  std::printf("goals: steps/s against blits/s >= 1; speed 5 time against its waits <= 1.2\n");
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT motion.slowest_steps_vs_blits %.3f >=1\n", slowest);

  // The animated GIF: ours against giflib, best of 3 each.
  std::vector<std::uint8_t> gif = makeAnimation();
  double ours = 1e9, peer = 1e9;
  std::size_t ourFrames = 0, peerFrames = 0;
  for (int i = 0; i < 3; ++i) {
    t0 = Clock::now();
    ourFrames = imaging::decodeGifAnimation(imaging::Bytes(gif.data(), gif.size())).frames.size();
    ours = std::min(ours, msSince(t0));
    t0 = Clock::now();
    peerFrames = giflibFrames(gif);
    peer = std::min(peer, msSince(t0));
  }
  std::printf("GIF 100 x 640 x 480 (%zu bytes): ours %.1f ms (%zu frames), giflib %.1f ms (%zu frames), ratio %.2f "
              "(goal <= 1.0)\n",
              gif.size(), ours, ourFrames, peer, peerFrames, ours / peer);

  // A waiting motion of 400 pixels at delay 10: 200 steps of 10 ms.
  objects::TFolvaneObj box(objects::otRect, &window);
  box.setGeometry(0, 0, 20, 20);
  objects::MotionOptions wait;
  wait.mode = objects::MotionOptions::Wait;
  wait.leftTop = true;
  t0 = Clock::now();
  objects::startMotion(&box, {QPoint(400, 0)}, 10, wait, "");
  const double moved = msSince(t0);
  std::printf("motion 400 px, delay 10, Wait: %.1f ms against 2000 ms of waits, ratio %.3f (goal <= 1.1)%s\n", moved,
              moved / 2000.0, box.pos() == QPoint(400, 0) ? "" : " [did not arrive]");
  return 0;
}
