// Other programs' windows through X11: the fixture program's window found by its process id,
// moved and sized, stacked, typed into, hidden and asked to close. These run only on the
// private X server of their own CTest test (RIVAZE_X11_TESTS=1); without any display every
// call must say that X11 is what is missing.
#include <gtest/gtest.h>

#include "platform/x11_windows.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef RIVAZE_HAVE_XTEST
#include <X11/Xlib.h>
#endif

extern char** environ;

namespace rivaze::platform::x11 {
namespace {

// Polls a condition every 20 ms for at most 10 s.
template <typename F>
bool until(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The fixture program: started with a title and a report file, ended when the test is done.
struct Fixture {
  pid_t pid = -1;
  std::string reportPath;
  explicit Fixture(const std::string& title) {
    reportPath = "/tmp/rivaze-x11-" + std::to_string(getpid()) + "-" + title;
    std::remove(reportPath.c_str());
    std::string prog = RIVAZE_WINDOW_FIXTURE;
    char* argv[] = {prog.data(), const_cast<char*>(title.c_str()), reportPath.data(), nullptr};
    posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  }
  ~Fixture() {
    if (pid > 0 && kill(pid, SIGTERM) == 0) waitpid(pid, nullptr, 0);
    std::remove(reportPath.c_str());
  }
  // The whole report so far.
  std::string report() const {
    std::ifstream f(reportPath);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Its main window, waited for.
  WindowId window() const {
    WindowId w = 0;
    std::string error;
    until([&] { return (w = mainWindowOf(pid, error)) != 0; });
    return w;
  }
  // Whether it has ended (reaped then).
  bool ended() {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    pid = -1;
    return true;
  }
};

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (x11_windows_on_x11)";
    if (!built()) GTEST_SKIP() << "built without X11";
#ifdef RIVAZE_HAVE_XTEST
    // The X server resets itself whenever its last client leaves; one connection held for the
    // whole run keeps a fixture from starting during such a reset.
    static Display* keepAlive = XOpenDisplay(nullptr);
    (void)keepAlive;
#endif
  }
};

#ifdef RIVAZE_HAVE_XTEST
// The root's children, bottom to top (no window manager: the clients themselves).
std::vector<Window> stackingOrder() {
  std::vector<Window> out;
  Display* d = XOpenDisplay(nullptr);
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) out.assign(kids, kids + n);
  if (kids) XFree(kids);
  XCloseDisplay(d);
  return out;
}

// Position of a window in the stacking order, -1 when absent.
int stackIndex(WindowId w) {
  std::vector<Window> order = stackingOrder();
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == w) return static_cast<int>(i);
  return -1;
}

// Whether the window is mapped and viewable.
bool viewable(WindowId w) {
  Display* d = XOpenDisplay(nullptr);
  XWindowAttributes a{};
  const bool ok = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  XCloseDisplay(d);
  return ok;
}
#endif

TEST_F(X11Windows, FindsTheMainWindowOfAProcessOnly) {
  Fixture f("find");
  const WindowId w = f.window();
  ASSERT_NE(w, 0u);
  std::string error;
  EXPECT_EQ(processOf(w, error), f.pid);
  EXPECT_EQ(mainWindowOf(getpid(), error), 0u);  // this test program has no window
  EXPECT_EQ(error, "");
  bool drops = false;
  EXPECT_TRUE(acceptsDrops(w, drops, error)) << error;
}

TEST_F(X11Windows, MovesAndSizesByTheFrameAndStaysInsideTheWorkArea) {
  Fixture f("move");
  const WindowId w = f.window();
  ASSERT_NE(w, 0u);
  std::string error;
  Rect area;
  ASSERT_TRUE(workArea(w, area, error)) << error;
  EXPECT_GT(area.width, 0);
  const Rect wanted{30, 40, 300, 180};
  ASSERT_TRUE(setFrameRect(w, wanted, error)) << error;
  Rect got;
  EXPECT_TRUE(until([&] { return frameRect(w, got, error) && got == wanted; }))
      << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

#ifdef RIVAZE_HAVE_XTEST
TEST_F(X11Windows, RaisesAndLowersWithoutTheOthersMoving) {
  Fixture a("stackA"), b("stackB");
  const WindowId wa = a.window(), wb = b.window();
  ASSERT_NE(wa, 0u);
  ASSERT_NE(wb, 0u);
  std::string error;
  ASSERT_TRUE(raise(wa, error)) << error;
  EXPECT_TRUE(until([&] { return stackIndex(wa) > stackIndex(wb); }));
  ASSERT_TRUE(lower(wa, error)) << error;
  EXPECT_TRUE(until([&] { return stackIndex(wa) < stackIndex(wb); }));
  ASSERT_TRUE(raise(wa, error));
  EXPECT_TRUE(until([&] { return stackIndex(wa) > stackIndex(wb); }));
}

TEST_F(X11Windows, HidesAndShowsAgain) {
  Fixture f("hide");
  const WindowId w = f.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(until([&] { return viewable(w); }));
  std::string error;
  ASSERT_TRUE(applyShow(w, Show::Hidden, error)) << error;
  EXPECT_TRUE(until([&] { return !viewable(w); }));
  ASSERT_TRUE(activate(w, error)) << error;
  EXPECT_TRUE(until([&] { return viewable(w); }));
}
#endif

TEST_F(X11Windows, TypesKeysIntoTheActiveWindowAndStopsAtOneItCannotType) {
  Fixture f("keys");
  const WindowId w = f.window();
  ASSERT_NE(w, 0u);
  std::string error;
  ASSERT_TRUE(activate(w, error)) << error;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int bad = -1;
  // 'a', Shift+'b', '!' (Shift on the keyboard), BackSpace, 'z' twice.
  const std::vector<KeyStroke> keys = {{'a', 0, 1}, {'b', kShift, 1}, {'!', 0, 1}, {0xff08, 0, 1}, {'z', 0, 2}};
  ASSERT_TRUE(typeKeys(keys, bad, error)) << error;
  EXPECT_TRUE(until([&] { return f.report().find("text aBzz\n") != std::string::npos; })) << f.report();
  // A keysym no key produces stops there; what came before stays typed.
  const std::vector<KeyStroke> more = {{'q', 0, 1}, {0x1002603 /* a snowman */, 0, 1}, {'r', 0, 1}};
  EXPECT_FALSE(typeKeys(more, bad, error));
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(until([&] { return f.report().find("text aBzzq\n") != std::string::npos; })) << f.report();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(f.report().find("aBzzqr"), std::string::npos);
}

TEST_F(X11Windows, AsksTheWindowToCloseAndTheProgramEnds) {
  Fixture f("close");
  const WindowId w = f.window();
  ASSERT_NE(w, 0u);
  std::string error;
  ASSERT_TRUE(requestClose(w, error)) << error;
  EXPECT_TRUE(until([&] { return f.ended(); }));
  EXPECT_NE(f.report().find("closed\n"), std::string::npos);
  // The window is gone now: a clear failure, not the end of this program.
  Rect r;
  EXPECT_FALSE(frameRect(w, r, error));
  EXPECT_NE(error, "");
}

// Without a display every call fails and names X11.
TEST(X11Missing, EveryCallNamesX11) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  std::string error;
  Rect r;
  bool drops = false;
  int bad = 0;
  const std::vector<std::pair<const char*, bool>> calls = {
      {"mainWindowOf", mainWindowOf(1, error) != 0},
      {"activate", activate(1, error)},
      {"raise", raise(1, error)},
      {"lower", lower(1, error)},
      {"frameRect", frameRect(1, r, error)},
      {"setFrameRect", setFrameRect(1, r, error)},
      {"workArea", workArea(1, r, error)},
      {"requestClose", requestClose(1, error)},
      {"applyShow", applyShow(1, Show::Hidden, error)},
      {"acceptsDrops", acceptsDrops(1, drops, error)},
      {"typeKeys", typeKeys({{'a', 0, 1}}, bad, error)},
  };
  for (const auto& [name, ok] : calls) EXPECT_FALSE(ok) << name;
  EXPECT_NE(error.find("X11"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(displayAvailable(error));
  EXPECT_NE(error.find("X11"), std::string::npos);
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
}  // namespace rivaze::platform::x11
