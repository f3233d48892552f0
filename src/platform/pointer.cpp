// Left-button clicks on other programs' windows through X11's XTest extension. Built only
// when the X11 and XTest libraries were found; otherwise every call reports why it cannot.
// The XTest library is opened on the first click, so that start-up does not load it.
#include "platform/pointer.h"

#include <chrono>
#include <thread>

#ifdef RIVAZE_HAVE_XTEST
#include "platform/xtest_calls.h"
#endif

namespace rivaze::platform {

namespace {

const char* const kNotBuilt =
    "No se puede pulsar fuera de la publicaci\xf3n: el programa se compil\xf3 sin X11 (XTest).";
const char* const kNoDisplay = "No se puede pulsar fuera de la publicaci\xf3n: no hay conexi\xf3n con la pantalla X11.";
const char* const kNoXTest =
    "No se puede pulsar fuera de la publicaci\xf3n: la pantalla X11 no ofrece la extensi\xf3n XTest.";

#ifdef RIVAZE_HAVE_XTEST
const char* const kNoLibrary =
    "No se puede pulsar fuera de la publicaci\xf3n: no se encuentra la biblioteca XTest (libXtst).";

using detail::XTestCalls;
using detail::xtestCalls;

// An X display connection closed on every path.
struct Connection {
  Display* dpy;
  explicit Connection(const std::string& name) : dpy(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
  ~Connection() {
    if (dpy) XCloseDisplay(dpy);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};
#endif

}  // namespace

bool foreignPointerBuilt() {
#ifdef RIVAZE_HAVE_XTEST
  return true;
#else
  return false;
#endif
}

ForeignPointer clickAtPointer(int holdMs, std::string& error, const std::string& display) {
#ifdef RIVAZE_HAVE_XTEST
  Connection d(display);
  if (!d.dpy) {
    error = kNoDisplay;
    return ForeignPointer::Unavailable;
  }
  const XTestCalls* xt = xtestCalls();
  if (!xt) {
    error = kNoLibrary;
    return ForeignPointer::Unavailable;
  }
  int event = 0, err = 0, major = 0, minor = 0;
  if (!xt->queryExtension(d.dpy, &event, &err, &major, &minor)) {
    error = kNoXTest;
    return ForeignPointer::Unavailable;
  }
  xt->fakeButtonEvent(d.dpy, 1, True, CurrentTime);
  XSync(d.dpy, False);
  if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  xt->fakeButtonEvent(d.dpy, 1, False, CurrentTime);
  XSync(d.dpy, False);
  return ForeignPointer::Done;
#else
  (void)holdMs;
  (void)display;
  error = kNotBuilt;
  return ForeignPointer::Unavailable;
#endif
}

}  // namespace rivaze::platform
