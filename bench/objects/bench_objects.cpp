// Object commands on screen. Prints the time of 1,000 MoveObject of a transparent 200 x 200
// object over a 200-object page (each painted before the next) next to 1,000 off-screen
// renders of the same areas, and the time of 100 CustomWindow open and close of a container
// of 100 objects next to 100 bare Qt windows shown and closed.
#include "objects/object_commands.h"
#include "objects/pagelist.h"
#include "script/events.h"
#include "script/runtime.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "windows/custom_windows.h"
#include "shown_page.h"

#include <QApplication>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <string>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One object of the page's mix: four kinds in turn, one of them transparent.
std::string object(int i, int x, int y) {
  static const char* const kinds[] = {
      "ObjectType=5\r\nFillColor=12632256\r\n", "ObjectType=3\r\nText=Button\r\n",
      "ObjectType=5\r\nFillPattern=1\r\nLineColor=255\r\n", "ObjectType=6\r\nFillColor=65280\r\n"};
  return std::string(kinds[i % 4]) + "Name=O" + std::to_string(i) + "\r\nX=" + std::to_string(x) +
         "\r\nY=" + std::to_string(y) + "\r\nW=45\r\nH=35\r\n";
}

// Page Busy: 200 objects and the mover (a hollow 200 x 200 rectangle) on a gradient; page Box:
// a container of 100 objects.
std::string publication() {
  std::string t = "Title=Bench\r\nScreenWidth=1024\r\nScreenHeight=768\r\n";
  t += "NewPage=Busy\r\nPageStyle=1\r\nPageGradient1=0\r\nPageGradient2=16777215\r\n";
  for (int i = 0; i < 200; ++i) t += object(i, (i % 20) * 51, (i / 20) * 76);
  t += "ObjectType=5\r\nName=Mover\r\nFillPattern=1\r\nLineWidth=3\r\nLineColor=255\r\nX=0\r\nY=0\r\nW=200\r\nH=200\r\n";
  t += "ObjectType=21\r\nName=Holder\r\nX=0\r\nY=0\r\nW=500\r\nH=400\r\nVisible=No\r\nContainerBegin\r\n";
  for (int i = 0; i < 100; ++i) t += object(1000 + i, (i % 10) * 50, (i / 10) * 40);
  t += "ContainerEnd\r\n";
  return t;
}

// The runtime of the page shown.
script::ScriptRuntime* gRuntime = nullptr;

void run(const std::string& line) { script::runScript(*gRuntime, line, "Busy", script::kFlagSynchronous, 0); }

// The place of the n-th move: a walk across the page.
QPoint place(int n) { return QPoint((n * 37) % 800, (n * 23) % 560); }

void moves(shell::Publication& pub, QWidget& window) {
  objects::TFolvaneBackground* surface = pub.pages.surface(1);
  QImage img(1024, 768, QImage::Format_ARGB32_Premultiplied);
  double move = 1e9, render = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (int n = 1; n <= 1000; ++n) {
      const QPoint at = place(n);
      run("MoveObject \"Mover\" \"" + std::to_string(at.x()) + "\" \"" + std::to_string(at.y()) + "\"");
      QApplication::processEvents();
    }
    move = std::min(move, msSince(t0));
    t0 = Clock::now();
    for (int n = 1; n <= 1000; ++n) {
      const QRect area = QRect(place(n - 1), QSize(200, 200)) | QRect(place(n), QSize(200, 200));
      QPainter p(&img);
      surface->render(&p, area.topLeft(), QRegion(area), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    render = std::min(render, msSince(t0));
  }
  (void)window;
  std::printf("1,000 MoveObject (transparent 200 x 200, 200 objects): %8.1f ms\n", move);
  std::printf("1,000 off-screen renders of the same areas:           %8.1f ms\n", render);
  std::printf("ratio move/render:                                     %8.2f (goal <= 1.5)\n", move / render);
}

void customWindows() {
  double open = 1e9, bare = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (int n = 0; n < 100; ++n) {
      run("CustomWindow \"Bench\" \"10\" \"10\" \"Holder\" \"\"");
      QApplication::processEvents();
      run("CloseCustomWindow \"Holder\"");
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    open = std::min(open, msSince(t0));
    t0 = Clock::now();
    for (int n = 0; n < 100; ++n) {
      auto* w = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
      w->resize(500, 400);
      w->show();
      QApplication::processEvents();
      w->close();
      QApplication::processEvents();
      w->deleteLater();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bare = std::min(bare, msSince(t0));
  }
  std::printf("100 CustomWindow open and close (100 objects):         %8.1f ms\n", open);
  std::printf("100 bare Qt windows shown and closed:                  %8.1f ms\n", bare);
  std::printf("ratio custom/bare:                                     %8.2f (goal <= 5)\n", open / bare);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT objects.custom_windows_vs_bare %.3f <=5\n", open / bare);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "1");
  QApplication app(argc, argv);
  bench::ShownPage shown(publication(), 1);
  shell::Publication& pub = shown.pub;
  QWidget& window = shown.window;
  shell::PageView* view = shown.view;
  script::ScriptRuntime& rt = shown.rt;
  gRuntime = &rt;
  windows::WindowManager windows(shown.objects);
  objects::bindObjectCommands(rt, &pub.pages);
  windows::bindWindowCommands(rt, &windows, &pub.pages);
  // "--windows": only the custom windows (to profile them).
  if (!(argc == 2 && std::string(argv[1]) == "--windows")) moves(pub, window);
  customWindows();
  windows.closeAllNow(true);
  windows::bindWindowCommands(rt, nullptr, nullptr);
  objects::bindObjectCommands(rt, nullptr);
  return 0;
}
