// Other programs' top-level windows on the X11 display: found by the process that owns them,
// activated, stacked, moved, sized, asked to close, iconified or withdrawn, and typed into
// through the XTest extension. Every call opens its own connection to $DISPLAY (or the given
// display) and fails with a text naming X11 when there is none (offscreen, Wayland) or when
// this build has no X11.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rivaze::platform::x11 {

using WindowId = unsigned long;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// How a found window is to be shown.
enum class Show { Normal, Minimized, Hidden };

// Modifier bits of a key stroke.
enum KeyModifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

// One key typed: an X keysym with the modifiers held around it, count times.
struct KeyStroke {
  unsigned long keysym = 0;
  unsigned modifiers = 0;
  int count = 1;
};

// True when a compositing manager runs on the display's default screen, so that translucent
// windows show what lies behind them; false without X11.
bool compositorRunning();

// Size of the display's default screen in device pixels; false without X11.
bool screenSize(int& width, int& height);

// True when this build can reach other programs' windows through X11.
bool built();

// Whether an X display can be opened; error names X11 when not.
bool displayAvailable(std::string& error);

// The main window of process pid: among its top-level windows (by _NET_WM_PID, transient
// ones left out), one that accepts dropped files (XdndAware) wins over the first found.
// 0 when it has none; 0 with error set when the display cannot be reached.
WindowId mainWindowOf(pid_t pid, std::string& error);

// The process that owns a window (_NET_WM_PID), 0 when unknown.
pid_t processOf(WindowId w, std::string& error);

// Brings the window to the front with the keyboard focus (through the window manager's
// _NET_ACTIVE_WINDOW when it has one), mapping it again when it was iconified or withdrawn.
bool activate(WindowId w, std::string& error);
// Top, respectively bottom, of the stacking order, without activating it.
bool raise(WindowId w, std::string& error);
bool lower(WindowId w, std::string& error);

// Widths of the frame a window manager puts around a window, left, right, top and bottom.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Extents&) const = default;
};

// The frame the window manager gives (or, for a window not mapped yet, will give) the window:
// _NET_FRAME_EXTENTS, asked for with _NET_REQUEST_FRAME_EXTENTS and waited for up to waitMs
// when the window has none yet. All zero without a window manager that frames windows.
bool frameExtents(WindowId w, Extents& out, int waitMs, std::string& error);

// Whether a window manager runs on the display (_NET_SUPPORTING_WM_CHECK names a live window).
bool windowManagerRunning();

// The window's rectangle on the screen with its frame (_NET_FRAME_EXTENTS).
bool frameRect(WindowId w, Rect& out, std::string& error);
// Moves and sizes the window so that its frame covers r.
bool setFrameRect(WindowId w, const Rect& r, std::string& error);
// The work area the window lies on (_NET_WORKAREA, else the whole screen).
bool workArea(WindowId w, Rect& out, std::string& error);

// Asks the window to close (ICCCM WM_DELETE_WINDOW); false when it does not take the request.
bool requestClose(WindowId w, std::string& error);
// Minimized: iconified; Hidden: withdrawn; Normal: mapped again when needed.
bool applyShow(WindowId w, Show show, std::string& error);
// Whether the window takes dropped files (XdndAware).
bool acceptsDrops(WindowId w, bool& accepts, std::string& error);

// Drops files on a window through the XDND protocol, as a file manager would: the URI list is
// offered as "text/uri-list" at the window's centre. accepted is false when the window refused
// the drop; false with error set when the drag could not be carried out.
bool dropFiles(WindowId w, const std::string& uriList, bool& accepted, std::string& error);

// Types the strokes through XTest into whatever window has the focus, with Shift added where
// the keyboard needs it for a keysym. A keysym the keyboard cannot produce stops the typing
// before it: false with badKey its index and error empty (the keys before it stay typed).
bool typeKeys(const std::vector<KeyStroke>& strokes, int& badKey, std::string& error);

}  // namespace rivaze::platform::x11
