// Flash objects from the page shown to their loaded event: a page with one small movie and a
// page with five, next to a page whose browser object shows a small local HTML page (the web
// engine's own floor), each from a fresh process as a user starts the player, 3 runs each; the
// goal is a small movie loaded within 500 ms of its page showing.
#include "objects/flash.h"
#include "platform/quiet_start.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shown_page.h"
#include "swf_writer.h"
#include "web/browser.h"
#include "web/flash_player.h"
#include "web/flash_scheme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace rivaze;

namespace {

constexpr int kRuns = 3;

bool writeFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// A small movie: 10 frames of a coloured stage.
std::string smallMovie() {
  swf::Movie m;
  m.width = 160;
  m.height = 120;
  m.frameRate = 12;
  m.background = 0x336699;
  m.frames.resize(10);
  return swf::write(m);
}

// The page: `count` Flash objects on the movie, or one browser object on the HTML page; each
// sets [loadedN] when it reports loaded. "later" puts one movie on a second page, shown a while
// after the publication started on its first; "busier" adds a page of five movies after the
// first (players readied for it must not hold up the first page's movie).
std::string publication(const std::string& kind, int count, const std::string& file) {
  std::string t = "Title=Bench\r\nScreenWidth=1024\r\nScreenHeight=768\r\n";
  if (kind == "later") t += "NewPage=Start\r\nObjectType=5\r\nName=Box\r\nX=10\r\nY=10\r\nW=50\r\nH=50\r\n";
  t += "NewPage=P\r\n";
  for (int i = 0; i < count; ++i) {
    t += kind == "page" ? "ObjectType=14\r\n" : "ObjectType=22\r\n";
    t += "Name=O" + std::to_string(i) + "\r\nX=" + std::to_string(10 + (i % 3) * 200) + "\r\nY=" +
         std::to_string(10 + (i / 3) * 200) + "\r\nW=160\r\nH=120\r\nFileName=" + file + "\r\n";
    t += "NavCompAction=SetVar \"[loaded" + std::to_string(i) + "]\" \"1\"\r\n";
  }
  if (kind == "busier") {
    t += "NewPage=Q\r\n";
    for (int i = 0; i < 5; ++i) t += "ObjectType=22\r\nW=160\r\nH=120\r\nFileName=" + file + "\r\n";
  }
  return t;
}

// One run in this process: ms from the page shown to every object's loaded event, -1 after 60 s.
int child(const std::string& kind, int count, const QString& dir) {
  web::prepareWebEngine();
  platform::prepareQuietStart();
  int argc = 1;
  char name[] = "bench_flash";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  web::installWebEngine({});
  web::installFlashPlayer();
  web::FlashDemand demand;  // the publication's own demand for ready pages, as the player makes it
  const std::string file = (dir + (kind == "page" ? "/page.html" : "/movie.swf")).toStdString();
  // The loop sleeps between events as the player's does (a loop that spins would take a
  // processor from the web engine); the timer wakes it to look at the clock.
  QTimer tick;
  tick.start(5);
  const auto waitForEvents = [] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); };
  QElapsedTimer t;
  t.start();
  bench::ShownPage page(publication(kind, count, file), 1);
  page.pub.pages.sendRefresh();  // the page is displayed: its objects load
  if (kind == "later") {
    // The publication runs on its first page for 5 s; then the page with the movie shows.
    while (t.elapsed() < 5000) waitForEvents();
    t.restart();
    page.pub.pages.setPageIndex(2);
    QApplication::processEvents();
    page.pub.pages.sendRefresh();
  }
  auto loaded = [&] {
    for (int i = 0; i < count; ++i)
      if (script::ScriptRuntime::global().vars().valueOf("[loaded" + std::to_string(i) + "]") != "1") return false;
    return true;
  };
  while (!loaded()) {
    if (t.elapsed() > 60000) {
      std::printf("-1\n");
      return 1;
    }
    waitForEvents();
  }
  std::printf("%.1f\n", double(t.nsecsElapsed()) / 1e6);
  return 0;
}

// The times of `runs` fresh processes, fastest and slowest; fastest -1 when a run failed.
struct Runs {
  double best = 1e300, worst = 0;
};
Runs times(const QString& self, const QString& dir, const char* kind, int count) {
  Runs r;
  for (int i = 0; i < kRuns; ++i) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--run"), QLatin1String(kind), QString::number(count), dir});
    if (!p.waitForFinished(90000) || p.exitCode() != 0) return {-1, -1};
    const double ms = p.readAllStandardOutput().trimmed().toDouble();
    r.best = std::min(r.best, ms);
    r.worst = std::max(r.worst, ms);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--run") return child(argv[2], std::stoi(argv[3]), QString::fromLocal8Bit(argv[4]));
  QCoreApplication app(argc, argv);
  if (web::ruffleFolder().isEmpty()) {
    std::printf("Ruffle is not installed (scripts/deps.sh, or RIVAZE_RUFFLE_DIR)\n");
    return 1;
  }
  QTemporaryDir dir;
  if (!dir.isValid() || !writeFile(dir.filePath("movie.swf"), smallMovie()) ||
      !writeFile(dir.filePath("page.html"), "<html><head><title>p</title></head><body>page</body></html>")) {
    std::printf("cannot write the test files\n");
    return 1;
  }
  const QString self = QCoreApplication::applicationFilePath();
  const Runs page = times(self, dir.path(), "page", 1);
  const Runs one = times(self, dir.path(), "flash", 1);
  const Runs five = times(self, dir.path(), "flash", 5);
  const Runs later = times(self, dir.path(), "later", 1);
  const Runs busier = times(self, dir.path(), "busier", 1);
  for (const Runs& r : {page, one, five, later, busier})
    if (r.best < 0) {
      std::printf("a run did not finish\n");
      return 1;
    }
  std::printf("page shown to loaded, fastest and slowest of %d fresh starts:\n", kRuns);
  std::printf("  browser object, small page: %8.1f - %8.1f ms\n", page.best, page.worst);
  std::printf("  one small movie:            %8.1f - %8.1f ms   ratio to the page %.2f   (goal < 500 ms)\n", one.best,
              one.worst, one.best / page.best);
  std::printf("  five small movies:          %8.1f - %8.1f ms   ratio to the page %.2f   per movie %.1f ms\n", five.best,
              five.worst, five.best / page.best, five.best / 5);
  std::printf("  one movie on a later page:  %8.1f - %8.1f ms   ratio to the page %.2f   (goal < 500 ms)\n", later.best,
              later.worst, later.best / page.best);
  std::printf("  one movie, five on the next: %7.1f - %8.1f ms   ratio to one small movie %.2f\n", busier.best,
              busier.worst, busier.best / one.best);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT flash.first_page_movie_ms %.1f <500\n", one.best);
  std::printf("RESULT flash.later_page_movie_ms %.1f <500\n", later.best);
  return 0;
}
