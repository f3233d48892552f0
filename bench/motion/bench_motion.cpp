// Transition effects against full-page blits, in one run: per effect at 1024 x 768 the steps
// shown per second with the waits off against 1024 x 768 repaints per second of a widget that
// copies a ready image (goal: ratio >= 1), and the time of the effect at speed 5 with its waits
// against the sum of those waits (goal: <= 1.2).
#include "effects/player.h"
#include "effects/steps.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>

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
  return 0;
}
