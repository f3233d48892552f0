// The zoom's cost: a page change (switch from the quiet page and paint on screen) of the
// 200-object page at 1024 x 768, at scale 2 against scale 1 in the same window. Scale 2 paints
// four times the pixels, so the goal is a ratio of at most 4.
#include "objects/pagelist.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "shell/zoom.h"
#include "two_hundred.h"
#include "shown_page.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The quickest of some page changes to the busy page and its paint, after a first visit.
double pageChange(shell::PageView& view, QWidget& window, int rounds) {
  view.changeTo(2);
  window.repaint();
  view.changeTo(1);
  window.repaint();
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    view.changeTo(2);
    window.repaint();
    const auto t0 = Clock::now();
    view.changeTo(1);
    window.repaint();
    best = std::min(best, msSince(t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "1");
  QApplication app(argc, argv);
  bench::ShownPage shown(bench::publication({}), 2);
  QWidget& window = shown.window;
  shell::PageView* view = shown.view;
  constexpr int kRounds = 30;
  const double one = pageChange(*view, window, kRounds);
  if (!shell::applyZoom(2.0)) {
    std::fprintf(stderr, "the zoom could not change\n");
    return 1;
  }
  QApplication::processEvents();
  const double ratioSeen = window.devicePixelRatioF();
  const QImage shot = window.grab().toImage();
  const double two = pageChange(*view, window, kRounds);
  std::printf("200 objects (a quarter transparent) at 1024 x 768, best of %d page changes\n", kRounds);
  std::printf("page change at scale 1:     %8.2f ms\n", one);
  std::printf("page change at scale 2:     %8.2f ms (device-pixel ratio %.2f, %d x %d pixels)\n", two, ratioSeen,
              shot.width(), shot.height());
  std::printf("ratio scale 2/scale 1:      %8.2f (goal <= 4, the pixel count)\n", two / one);
  return 0;
}
