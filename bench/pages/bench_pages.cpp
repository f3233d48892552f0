// Pages on screen: a 200-object page (mixed types, a quarter of them transparent) at
// 1024 x 768. Prints the time of a page change without effect (switch and paint) next to one
// off-screen render of the same page, and the time from process start to the first page
// shown (the player with a generated publication) next to a bare Qt window's start-up.
// "bench_pages --packages DIR" writes the start-up packages only.
#include "objects/pagelist.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "two_hundred.h"
#include "shown_page.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace rivaze;
using rivaze::bench::publication;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Page change (switch from the quiet page and paint on screen) against one off-screen render.
void pageChange() {
  bench::ShownPage shown(publication({}), 2);
  shell::Publication& pub = shown.pub;
  QWidget& window = shown.window;
  shell::PageView* view = shown.view;
  auto t0 = Clock::now();
  pub.pages.surface(1);
  const double made = msSince(t0);
  t0 = Clock::now();
  view->changeTo(1);
  window.repaint();
  const double first = msSince(t0);
  QImage img(1024, 768, QImage::Format_RGB32);
  double change = 1e9, render = 1e9, withSnapshot = 1e9;
  for (int round = 0; round < 30; ++round) {
    view->changeTo(2);
    window.repaint();
    t0 = Clock::now();
    view->changeTo(1);
    window.repaint();
    change = std::min(change, msSince(t0));
    t0 = Clock::now();
    {
      QPainter p(&img);
      pub.pages.surface(1)->compose(p, 0, 0);
    }
    render = std::min(render, msSince(t0));
    // The main window's sequence also draws the new page off screen for the transition.
    view->changeTo(2);
    window.repaint();
    t0 = Clock::now();
    view->changeTo(1);
    img = view->snapshot();
    window.repaint();
    withSnapshot = std::min(withSnapshot, msSince(t0));
  }
  std::printf("page change without effect: %8.2f ms (first visit: objects made %.2f ms, then %.2f ms)\n", change,
              made, first);
  std::printf("off-screen render:          %8.2f ms\n", render);
  std::printf("ratio change/render:        %8.2f (goal <= 2)\n", change / render);
  std::printf("change with its snapshot:   %8.2f ms, ratio %.2f (the main window's sequence)\n", withSnapshot,
              withSnapshot / render);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT pages.change_with_snapshot_vs_render %.3f <=1.5\n", withSnapshot / render);
}

// Wall time of one process run to its end.
double runOnce(const QString& program, const QStringList& args) {
  QProcess p;
  p.setStandardErrorFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  auto t0 = Clock::now();
  p.start(program, args);
  p.waitForFinished(30000);
  return msSince(t0);
}

// Middle value of a list of times.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Writes a package holding the publication text; false when it cannot be written.
bool writePackage(const QString& pkg, const std::string& text) {
  {
    shell::ContainerHeader h;
    h.isPackage = true;
    h.applicationMode = shell::kAppPackage;
    shell::PackEntry e;
    e.name = std::string(shell::kPublicationName);
    e.kind = shell::kKindPublication;
    e.data = QByteArray::fromStdString(text);
    QFile f(pkg);
    f.open(QIODevice::WriteOnly);
    QString err;
    if (!shell::writeContainer(f, h, {e}, &err)) {
      std::fprintf(stderr, "cannot write container: %s\n", qPrintable(err));
      return false;
    }
  }
  return true;
}

// The two start-up packages: the 200-object page and one empty page, both ending in their
// start-up script. False when they cannot be written.
bool writeStartPackages(const QString& pkg, const QString& empty) {
  const std::string exitNow = "Exit \"\" \"\"";
  return writePackage(pkg, publication(exitNow)) &&
         writePackage(empty, "ScreenWidth=1024\r\nScreenHeight=768\r\nStartupAction=" + exitNow + "\r\nNewPage=A\r\n");
}

// Start-up to the first page against the bare window: the three programs run in turn, round
// after round, so the machine's load falls on all of them alike; medians are printed.
void startUp() {
  QTemporaryDir dir;
  const QString pkg = dir.filePath("bench.pkg"), empty = dir.filePath("empty.pkg");
  if (!writeStartPackages(pkg, empty)) return;
  const QString bin = QCoreApplication::applicationDirPath();
  std::vector<double> bare, player, plain;
  for (int round = 0; round < 15; ++round) {
    bare.push_back(runOnce(bin + "/bench_pages_bare", {}));
    player.push_back(runOnce(bin + "/RIVaze5", {"/R", pkg}));
    plain.push_back(runOnce(bin + "/RIVaze5", {"/R", empty}));
  }
  const double b = median(bare), p = median(player), e = median(plain);
  std::printf("bare Qt window start-up:    %8.1f ms (median of %zu)\n", b, bare.size());
  std::printf("player to first page shown: %8.1f ms\n", p);
  std::printf("ratio player/bare:          %8.2f (goal <= 1.5)\n", p / b);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT pages.start_vs_bare_window %.3f <=1.5\n", p / b);
  std::printf("player, one empty page:     %8.1f ms (what the pages and objects add: %.1f ms)\n", e, p - e);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "1");
  QApplication app(argc, argv);
  // "--packages DIR": only writes the start-up packages there (to profile the player on them).
  if (argc == 3 && std::string(argv[1]) == "--packages") {
    const QString d = QString::fromLocal8Bit(argv[2]);
    return writeStartPackages(d + "/bench.pkg", d + "/empty.pkg") ? 0 : 1;
  }
  std::printf("200 objects (a quarter transparent) at 1024 x 768\n");
  pageChange();
  startUp();
  return 0;
}
