// Top-level windows of other programs through Xlib: the EWMH properties a window manager keeps
// (_NET_WM_PID, _NET_FRAME_EXTENTS, _NET_WORKAREA, _NET_ACTIVE_WINDOW), the ICCCM close
// request and XTest for keys. Each call has its own short connection; X errors on windows that
// vanish meanwhile are caught and reported instead of ending the player.
#include "platform/x11_windows.h"

#ifdef RIVAZE_HAVE_XTEST
#include "platform/xtest_calls.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace rivaze::platform::x11 {

namespace {

const char* const kNotBuilt = "No se pueden controlar otras ventanas: el programa se compil\xf3 sin X11.";

#ifdef RIVAZE_HAVE_XTEST
const char* const kNoDisplay =
    "No se pueden controlar otras ventanas: no hay conexi\xf3n con una pantalla X11 (DISPLAY).";
const char* const kGone = "La ventana X11 ya no existe.";
const char* const kNoXTest =
    "No se pueden enviar teclas: la pantalla X11 no ofrece la extensi\xf3n XTest (o falta libXtst).";
const char* const kNoDelete = "La ventana X11 no acepta una petici\xf3n de cierre (WM_DELETE_WINDOW).";

// Set by the error handler while a connection of ours runs a request (per process: Xlib has
// one error handler for the whole process).
std::atomic<int> g_lastXError{0};

// Records an X error instead of letting Xlib end the process.
int recordError(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code ? e->error_code : 1;
  return 0;
}

// A display connection, closed on every path; X errors are recorded while it lives.
struct Connection {
  Display* dpy;
  XErrorHandler previous = nullptr;
  Connection() : dpy(XOpenDisplay(nullptr)) {
    if (dpy) previous = XSetErrorHandler(recordError);
    g_lastXError = 0;
  }
  ~Connection() {
    if (!dpy) return;
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Atom atom(const char* name) const { return XInternAtom(dpy, name, False); }
  Window root() const { return DefaultRootWindow(dpy); }
  // True when no error came back for the requests so far.
  bool clean() {
    XSync(dpy, False);
    return g_lastXError == 0;
  }
};

// Opens a connection or names why not.
bool open(Connection& c, std::string& error) {
  if (c.dpy) return true;
  error = kNoDisplay;
  return false;
}

// Up to max 32-bit items of a property (returned as longs, as Xlib does).
std::vector<long> cardinals(Connection& c, Window w, Atom property, Atom type, long max = 64) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(c.dpy, w, property, 0, max, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

// Whether a window carries a property at all.
bool hasProperty(Connection& c, Window w, Atom property) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(c.dpy, w, property, 0, 1, False, AnyPropertyType, &actual, &format, &count, &after, &data);
  if (data) XFree(data);
  return actual != None;
}

// The windows a client could own: the window manager's client list when it keeps one, else
// the root's children and their children (frames hold the clients), bottom to top.
std::vector<Window> candidateWindows(Connection& c) {
  std::vector<long> listed = cardinals(c, c.root(), c.atom("_NET_CLIENT_LIST"), XA_WINDOW, 65536);
  if (!listed.empty()) return std::vector<Window>(listed.begin(), listed.end());
  std::vector<Window> out;
  Window rootRet = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(c.dpy, c.root(), &rootRet, &parent, &kids, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(kids[i]);
    Window r2 = 0, p2 = 0, *inner = nullptr;
    unsigned m = 0;
    if (XQueryTree(c.dpy, kids[i], &r2, &p2, &inner, &m)) {
      out.insert(out.end(), inner, inner + m);
      if (inner) XFree(inner);
    }
  }
  if (kids) XFree(kids);
  return out;
}

// The process id a window names, 0 when none.
pid_t pidOf(Connection& c, Window w) {
  std::vector<long> v = cardinals(c, w, c.atom("_NET_WM_PID"), XA_CARDINAL, 1);
  return v.empty() ? 0 : static_cast<pid_t>(v[0]);
}

// Whether a window is shown or managed (an unmapped helper window of a toolkit is not).
bool isShownOrManaged(Connection& c, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(c.dpy, w, &a)) return false;
  return a.map_state == IsViewable || hasProperty(c, w, c.atom("WM_STATE"));
}

// Whether the window manager announces an EWMH feature on the root.
bool wmSupports(Connection& c, const char* feature) {
  const Atom wanted = c.atom(feature);
  for (long a : cardinals(c, c.root(), c.atom("_NET_SUPPORTED"), XA_ATOM, 4096))
    if (static_cast<Atom>(a) == wanted) return true;
  return false;
}

// Sends an EWMH client message about w to the root window.
void rootMessage(Connection& c, Window w, const char* type, std::initializer_list<long> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = c.atom(type);
  e.xclient.format = 32;
  int i = 0;
  for (long d : data) e.xclient.data.l[i++] = d;
  XSendEvent(c.dpy, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Left, right, top and bottom frame widths of a window (zero without a window manager).
std::vector<long> frameExtents(Connection& c, Window w) {
  std::vector<long> v = cardinals(c, w, c.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
  if (v.size() != 4) v.assign(4, 0);
  return v;
}

// The client area of a window in root coordinates.
bool clientRect(Connection& c, Window w, Rect& out) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(c.dpy, w, &a)) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(c.dpy, w, c.root(), 0, 0, &x, &y, &child)) return false;
  out = {x, y, a.width, a.height};
  return true;
}

// The keycode that types a keysym and whether it needs Shift; keycode 0 when none does.
KeyCode keycodeFor(Display* dpy, KeySym sym, bool& shift) {
  shift = false;
  const KeyCode kc = XKeysymToKeycode(dpy, sym);
  if (kc == 0) return 0;
  if (XkbKeycodeToKeysym(dpy, kc, 0, 0) == sym) return kc;
  if (XkbKeycodeToKeysym(dpy, kc, 0, 1) == sym) shift = true;
  return kc;
}

// Presses or releases the modifier keys of a bit set.
void fakeModifiers(Display* dpy, const detail::XTestCalls& xt, unsigned mods, bool down) {
  static const std::pair<unsigned, KeySym> kKeys[] = {{kShift, XK_Shift_L}, {kCtrl, XK_Control_L}, {kAlt, XK_Alt_L}};
  for (const auto& [bit, sym] : kKeys)
    if (mods & bit) xt.fakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
}
#endif

}  // namespace

bool built() {
#ifdef RIVAZE_HAVE_XTEST
  return true;
#else
  return false;
#endif
}

#ifdef RIVAZE_HAVE_XTEST

bool displayAvailable(std::string& error) {
  Connection c;
  return open(c, error);
}

bool screenSize(int& width, int& height) {
  Connection c;
  if (!c.dpy) return false;
  width = DisplayWidth(c.dpy, DefaultScreen(c.dpy));
  height = DisplayHeight(c.dpy, DefaultScreen(c.dpy));
  return width > 0 && height > 0;
}

bool compositorRunning() {
  Connection c;
  if (!c.dpy) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(c.dpy));
  return XGetSelectionOwner(c.dpy, c.atom(name.c_str())) != None;
}

WindowId mainWindowOf(pid_t pid, std::string& error) {
  Connection c;
  if (!open(c, error) || pid <= 0) return 0;
  WindowId chosen = 0;
  int best = 0;
  const Atom dnd = c.atom("XdndAware");
  for (Window w : candidateWindows(c)) {
    if (pidOf(c, w) != pid || !isShownOrManaged(c, w)) continue;
    Window owner = 0;
    if (XGetTransientForHint(c.dpy, w, &owner) && owner) continue;  // a dialog, not a main window
    const int score = hasProperty(c, w, dnd) ? 2 : (chosen == 0 ? 1 : 0);
    if (score > best) {
      best = score;
      chosen = w;
    }
  }
  return chosen;
}

pid_t processOf(WindowId w, std::string& error) {
  Connection c;
  if (!open(c, error)) return 0;
  const pid_t pid = pidOf(c, w);
  return c.clean() ? pid : 0;
}

bool activate(WindowId w, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  if (wmSupports(c, "_NET_ACTIVE_WINDOW")) {
    XMapWindow(c.dpy, w);
    rootMessage(c, w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});  // 2: asked for by the user's tools
  } else {
    XMapRaised(c.dpy, w);
    XSync(c.dpy, False);
    XSetInputFocus(c.dpy, w, RevertToParent, CurrentTime);
  }
  if (c.clean()) return true;
  error = kGone;
  return false;
}

bool raise(WindowId w, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  XRaiseWindow(c.dpy, w);
  if (c.clean()) return true;
  error = kGone;
  return false;
}

bool lower(WindowId w, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  XLowerWindow(c.dpy, w);
  if (c.clean()) return true;
  error = kGone;
  return false;
}

bool frameRect(WindowId w, Rect& out, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  Rect client;
  if (!clientRect(c, w, client) || !c.clean()) {
    error = kGone;
    return false;
  }
  const std::vector<long> f = frameExtents(c, w);
  out = {client.x - int(f[0]), client.y - int(f[2]), client.width + int(f[0] + f[1]), client.height + int(f[2] + f[3])};
  return true;
}

bool setFrameRect(WindowId w, const Rect& r, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  const std::vector<long> f = frameExtents(c, w);
  const int width = std::max(1, r.width - int(f[0] + f[1]));
  const int height = std::max(1, r.height - int(f[2] + f[3]));
  if (wmSupports(c, "_NET_MOVERESIZE_WINDOW")) {
    // Gravity 1 (north-west) with x, y, width and height given: the frame's corner goes to x, y.
    rootMessage(c, w, "_NET_MOVERESIZE_WINDOW", {1 | (0xF << 8) | (2 << 12), r.x, r.y, width, height});
  } else {
    XMoveResizeWindow(c.dpy, w, r.x + int(f[0]), r.y + int(f[2]), unsigned(width), unsigned(height));
  }
  if (c.clean()) return true;
  error = kGone;
  return false;
}

bool frameExtents(WindowId w, Extents& out, int waitMs, std::string& error) {
  out = {};
  Connection c;
  if (!open(c, error)) return false;
  const Atom extents = c.atom("_NET_FRAME_EXTENTS");
  std::vector<long> f = cardinals(c, w, extents, XA_CARDINAL, 4);
  if (f.size() != 4 && wmSupports(c, "_NET_REQUEST_FRAME_EXTENTS")) {
    // The window manager answers by setting the property on the window.
    rootMessage(c, w, "_NET_REQUEST_FRAME_EXTENTS", {});
    XFlush(c.dpy);
    for (int waited = 0; f.size() != 4 && waited < waitMs; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      f = cardinals(c, w, extents, XA_CARDINAL, 4);
    }
  }
  if (!c.clean()) {
    error = kGone;
    return false;
  }
  if (f.size() == 4) out = {int(f[0]), int(f[1]), int(f[2]), int(f[3])};
  return true;
}

bool windowManagerRunning() {
  Connection c;
  if (!c.dpy) return false;
  const Atom check = c.atom("_NET_SUPPORTING_WM_CHECK");
  std::vector<long> v = cardinals(c, c.root(), check, XA_WINDOW, 1);
  if (v.empty() || v[0] == 0) return false;
  // A window manager that ended leaves the property behind: its check window must still name itself.
  std::vector<long> self = cardinals(c, Window(v[0]), check, XA_WINDOW, 1);
  return c.clean() && !self.empty() && self[0] == v[0];
}

bool workArea(WindowId w, Rect& out, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  std::vector<long> wa = cardinals(c, c.root(), c.atom("_NET_WORKAREA"), XA_CARDINAL, 4);
  if (wa.size() == 4 && wa[2] > 0 && wa[3] > 0) {
    out = {int(wa[0]), int(wa[1]), int(wa[2]), int(wa[3])};
  } else {
    Screen* s = DefaultScreenOfDisplay(c.dpy);
    out = {0, 0, WidthOfScreen(s), HeightOfScreen(s)};
  }
  return true;
}

bool requestClose(WindowId w, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  Atom* protocols = nullptr;
  int n = 0;
  const Atom del = c.atom("WM_DELETE_WINDOW");
  bool takes = false;
  if (XGetWMProtocols(c.dpy, w, &protocols, &n))
    for (int i = 0; i < n; ++i) takes = takes || protocols[i] == del;
  if (protocols) XFree(protocols);
  if (!c.clean()) {
    error = kGone;
    return false;
  }
  if (!takes) {
    error = kNoDelete;
    return false;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = c.atom("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(del);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(c.dpy, w, False, NoEventMask, &e);
  return c.clean();
}

bool applyShow(WindowId w, Show show, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  const int screen = DefaultScreen(c.dpy);
  if (show == Show::Minimized) XIconifyWindow(c.dpy, w, screen);
  else if (show == Show::Hidden) XWithdrawWindow(c.dpy, w, screen);
  else XMapWindow(c.dpy, w);
  if (c.clean()) return true;
  error = kGone;
  return false;
}

bool acceptsDrops(WindowId w, bool& accepts, std::string& error) {
  Connection c;
  if (!open(c, error)) return false;
  accepts = hasProperty(c, w, c.atom("XdndAware"));
  if (c.clean()) return true;
  error = kGone;
  return false;
}

namespace {

// Sends an XDND client message from source to target.
void xdndMessage(Connection& c, Window target, const char* type, const std::array<long, 5>& data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = c.dpy;
  e.xclient.window = target;
  e.xclient.message_type = c.atom(type);
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[std::size_t(i)];
  XSendEvent(c.dpy, target, False, NoEventMask, &e);
  XFlush(c.dpy);
}

// Waits up to ms for an XDND message of that type to the source, answering selection requests
// for the dropped data meanwhile; true with its data when it came.
bool xdndWait(Connection& c, Window source, const char* type, const std::string& data, int ms, XEvent& out) {
  const Atom wanted = c.atom(type), selection = c.atom("XdndSelection"), uris = c.atom("text/uri-list");
  for (int waited = 0; waited < ms;) {
    while (XPending(c.dpy)) {
      XEvent e;
      XNextEvent(c.dpy, &e);
      if (e.type == ClientMessage && e.xclient.window == source && e.xclient.message_type == wanted) {
        out = e;
        return true;
      }
      if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = c.dpy;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        if (r.target == uris && r.property != None) {
          XChangeProperty(c.dpy, r.requestor, r.property, uris, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
          reply.xselection.property = r.property;
        }
        XSendEvent(c.dpy, r.requestor, False, NoEventMask, &reply);
        XFlush(c.dpy);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waited += 10;
  }
  return false;
}

}  // namespace

bool dropFiles(WindowId w, const std::string& uriList, bool& accepted, std::string& error) {
  accepted = false;
  Connection c;
  if (!open(c, error)) return false;
  const std::vector<long> version = cardinals(c, w, c.atom("XdndAware"), XA_ATOM, 1);
  Rect r;
  if (!clientRect(c, w, r) || !c.clean()) {
    error = kGone;
    return false;
  }
  if (version.empty()) return true;  // not a drop target: refused
  const long v = std::min(5L, version.front());
  const Window source = XCreateSimpleWindow(c.dpy, c.root(), -10, -10, 1, 1, 0, 0, 0);
  XSetSelectionOwner(c.dpy, c.atom("XdndSelection"), source, CurrentTime);
  const long at = (long(r.x + r.width / 2) << 16) | long(r.y + r.height / 2);
  xdndMessage(c, w, "XdndEnter", {long(source), v << 24, long(c.atom("text/uri-list")), 0, 0});
  xdndMessage(c, w, "XdndPosition", {long(source), 0, at, CurrentTime, long(c.atom("XdndActionCopy"))});
  XEvent status{};
  if (xdndWait(c, source, "XdndStatus", uriList, 5000, status) && (status.xclient.data.l[1] & 1)) {
    xdndMessage(c, w, "XdndDrop", {long(source), 0, CurrentTime, 0, 0});
    XEvent finished{};
    accepted = xdndWait(c, source, "XdndFinished", uriList, 10000, finished);
    if (!accepted) error = "La ventana no termin\xf3 de recibir los archivos soltados.";
  } else {
    xdndMessage(c, w, "XdndLeave", {long(source), 0, 0, 0, 0});
  }
  XDestroyWindow(c.dpy, source);
  c.clean();
  return error.empty();
}

bool typeKeys(const std::vector<KeyStroke>& strokes, int& badKey, std::string& error) {
  badKey = -1;
  Connection c;
  if (!open(c, error)) return false;
  const detail::XTestCalls* xt = detail::xtestCalls();
  int event = 0, err = 0, major = 0, minor = 0;
  if (!xt || !xt->queryExtension(c.dpy, &event, &err, &major, &minor)) {
    error = kNoXTest;
    return false;
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const KeyStroke& k = strokes[i];
    bool shift = false;
    const KeyCode kc = keycodeFor(c.dpy, KeySym(k.keysym), shift);
    if (kc == 0) {
      badKey = static_cast<int>(i);
      XSync(c.dpy, False);
      return false;
    }
    const unsigned mods = k.modifiers | (shift ? unsigned(kShift) : 0u);
    fakeModifiers(c.dpy, *xt, mods, true);
    for (int n = 0; n < k.count; ++n) {
      xt->fakeKeyEvent(c.dpy, kc, True, CurrentTime);
      xt->fakeKeyEvent(c.dpy, kc, False, CurrentTime);
    }
    fakeModifiers(c.dpy, *xt, mods, false);
    XSync(c.dpy, False);
  }
  return true;
}

#else  // no X11 in this build: every call says so

bool displayAvailable(std::string& error) { error = kNotBuilt; return false; }
bool compositorRunning() { return false; }
bool screenSize(int&, int&) { return false; }
WindowId mainWindowOf(pid_t, std::string& error) { error = kNotBuilt; return 0; }
pid_t processOf(WindowId, std::string& error) { error = kNotBuilt; return 0; }
bool activate(WindowId, std::string& error) { error = kNotBuilt; return false; }
bool raise(WindowId, std::string& error) { error = kNotBuilt; return false; }
bool lower(WindowId, std::string& error) { error = kNotBuilt; return false; }
bool frameRect(WindowId, Rect&, std::string& error) { error = kNotBuilt; return false; }
bool setFrameRect(WindowId, const Rect&, std::string& error) { error = kNotBuilt; return false; }
bool workArea(WindowId, Rect&, std::string& error) { error = kNotBuilt; return false; }
bool frameExtents(WindowId, Extents& out, int, std::string& error) {
  out = {};
  error = kNotBuilt;
  return false;
}
bool windowManagerRunning() { return false; }
bool requestClose(WindowId, std::string& error) { error = kNotBuilt; return false; }
bool applyShow(WindowId, Show, std::string& error) { error = kNotBuilt; return false; }
bool acceptsDrops(WindowId, bool&, std::string& error) { error = kNotBuilt; return false; }
bool dropFiles(WindowId, const std::string&, bool& accepted, std::string& error) {
  accepted = false;
  error = kNotBuilt;
  return false;
}
bool typeKeys(const std::vector<KeyStroke>&, int& badKey, std::string& error) {
  badKey = -1;
  error = kNotBuilt;
  return false;
}

#endif

}  // namespace rivaze::platform::x11
