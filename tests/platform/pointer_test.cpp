#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "platform/pointer.h"

#ifdef RIVAZE_HAVE_XTEST
#include <X11/Xlib.h>
#endif

using namespace rivaze::platform;

TEST(ForeignPointer, UnreachableDisplaysAreReportedNotIgnored) {
  // A display nobody serves, and a build without X11: both give a text, never a silent success.
  std::string error;
  EXPECT_EQ(clickAtPointer(0, error, "127.0.0.1:4711"), ForeignPointer::Unavailable);
  EXPECT_FALSE(error.empty());
}

#ifdef RIVAZE_HAVE_XTEST

namespace {

// A private Xvfb server on a free display number, stopped at the end. It does not reset when
// the probing client disconnects (a reset refuses the next connection for a moment).
class PrivateX {
 public:
  PrivateX() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    for (int n = 71; n < 99 && name_.empty(); ++n) {
      if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
        continue;
      proc_.start(xvfb, {QString(":%1").arg(n), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
      if (!proc_.waitForStarted(3000)) return;
      const std::string candidate = ":" + std::to_string(n);
      for (int i = 0; i < 100 && proc_.state() == QProcess::Running; ++i) {
        if (Display* d = XOpenDisplay(candidate.c_str())) {
          XCloseDisplay(d);
          name_ = candidate;
          break;
        }
        QThread::msleep(50);
      }
      if (name_.empty()) proc_.kill(), proc_.waitForFinished(2000);
    }
  }
  ~PrivateX() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      if (!proc_.waitForFinished(3000)) proc_.kill(), proc_.waitForFinished(2000);
    }
  }
  const std::string& name() const { return name_; }

 private:
  QProcess proc_;
  std::string name_;
};

// Next button event of a window, waiting up to a second.
bool nextButton(Display* d, Window w, XEvent& e) {
  for (int i = 0; i < 100; ++i) {
    while (XPending(d)) {
      XNextEvent(d, &e);
      if (e.xany.window == w && (e.type == ButtonPress || e.type == ButtonRelease)) return true;
    }
    QThread::msleep(10);
  }
  return false;
}

}  // namespace

TEST(ForeignPointer, ClickReachesAnotherProgramsWindowUnderThePointer) {
  PrivateX server;
  if (server.name().empty()) GTEST_SKIP() << "no Xvfb to start";
  Display* d = XOpenDisplay(server.name().c_str());
  ASSERT_NE(d, nullptr);
  // A window of "another program": a plain Xlib client on the same display.
  const Window root = DefaultRootWindow(d);
  const Window w = XCreateSimpleWindow(d, root, 100, 80, 200, 150, 0, 0, 0);
  XSelectInput(d, w, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapWindow(d, w);
  XEvent e;
  do XNextEvent(d, &e);
  while (e.type != MapNotify);
  XWarpPointer(d, None, root, 0, 0, 0, 0, 130, 90);
  XSync(d, False);

  std::string error;
  ASSERT_EQ(clickAtPointer(20, error, server.name()), ForeignPointer::Done) << error;
  struct Case { int type; } cases[] = {{ButtonPress}, {ButtonRelease}};
  for (const auto& c : cases) {
    ASSERT_TRUE(nextButton(d, w, e)) << c.type;
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.xbutton.button, 1u);
    EXPECT_EQ(e.xbutton.x, 30);  // relative to the window's corner
    EXPECT_EQ(e.xbutton.y, 10);
  }
  XCloseDisplay(d);
}

#endif
