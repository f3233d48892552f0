// The active window and watched windows through Xlib, each watch on a connection of its own.
#include "platform/x11_watch.h"

#ifdef RIVAZE_HAVE_XTEST
#include <X11/Xlib.h>

#include <atomic>
#endif

namespace rivaze::platform::x11 {

#ifdef RIVAZE_HAVE_XTEST

namespace {

const char* const kNoDisplay = "No hay conexi\xf3n con una pantalla X11 (DISPLAY).";
const char* const kNoWindow = "La ventana X11 indicada no existe.";

// Per process: Xlib has one error handler for the whole process.
std::atomic<int> g_watchError{0};

// Records an X error (a window id that does not exist, say) instead of ending the process.
int recordWatchError(Display*, XErrorEvent* e) {
  g_watchError = e->error_code ? e->error_code : 1;
  return 0;
}

// Runs the requests of f with errors recorded; true when none came back.
template <class F>
bool withoutErrors(Display* dpy, F f) {
  XSync(dpy, False);
  XErrorHandler previous = XSetErrorHandler(recordWatchError);
  g_watchError = 0;
  f();
  XSync(dpy, False);
  XSetErrorHandler(previous);
  return g_watchError == 0;
}

}  // namespace

WindowId activeWindow() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 0;
  WindowId active = 0;
  withoutErrors(dpy, [&] {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1, False, AnyPropertyType, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
      active = static_cast<WindowId>(*reinterpret_cast<const long*>(data));
    if (data) XFree(data);
  });
  XCloseDisplay(dpy);
  return active;
}

WindowWatch::~WindowWatch() {
  if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
}

bool WindowWatch::watch(WindowId w, std::string& error) {
  if (!dpy_) dpy_ = XOpenDisplay(nullptr);
  auto* dpy = static_cast<Display*>(dpy_);
  if (!dpy) {
    error = kNoDisplay;
    return false;
  }
  XWindowAttributes attrs{};
  Status got = 0;
  const bool clean = w != 0 && withoutErrors(dpy, [&] {
    got = XGetWindowAttributes(dpy, static_cast<Window>(w), &attrs);
    if (got) XSelectInput(dpy, static_cast<Window>(w), attrs.your_event_mask | StructureNotifyMask);
  });
  if (!clean || !got) {
    error = kNoWindow;
    return false;
  }
  window_ = w;
  width_ = attrs.width;
  height_ = attrs.height;
  gone_ = false;
  return true;
}

int WindowWatch::socket() const { return dpy_ ? ConnectionNumber(static_cast<Display*>(dpy_)) : -1; }

bool WindowWatch::takeEvents() {
  auto* dpy = static_cast<Display*>(dpy_);
  if (!dpy || gone_) return false;
  while (XPending(dpy) > 0) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == DestroyNotify && e.xdestroywindow.window == static_cast<Window>(window_)) {
      gone_ = true;
    } else if (e.type == ConfigureNotify && e.xconfigure.window == static_cast<Window>(window_)) {
      width_ = e.xconfigure.width;
      height_ = e.xconfigure.height;
    }
  }
  return !gone_;
}

#else  // no X11 in this build

WindowId activeWindow() { return 0; }
WindowWatch::~WindowWatch() = default;
bool WindowWatch::watch(WindowId, std::string& error) {
  error = "El programa se compil\xf3 sin X11.";
  return false;
}
int WindowWatch::socket() const { return -1; }
bool WindowWatch::takeEvents() { return false; }

#endif

}  // namespace rivaze::platform::x11
