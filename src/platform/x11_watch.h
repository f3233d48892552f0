// Windows of other clients watched over a connection of our own: the window the window manager
// calls active, and one window's size and end, read as events arrive (the connection's socket
// tells when). X errors about windows that do not exist are recorded, never fatal.
#pragma once

#include "platform/x11_windows.h"

#include <string>

namespace rivaze::platform::x11 {

// The window the window manager reports active (_NET_ACTIVE_WINDOW on the root); 0 when there
// is none, no window manager says so, or there is no X display.
WindowId activeWindow();

// Watches one window for changes of its size and for its destruction.
class WindowWatch {
 public:
  WindowWatch() = default;
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Starts watching window w: false with error when there is no display or no such window.
  bool watch(WindowId w, std::string& error);
  // The connection's socket: readable when events may be waiting (-1 before watch()).
  int socket() const;
  // The window's size when last seen.
  int width() const { return width_; }
  int height() const { return height_; }
  // Takes the events that arrived: false once the window is gone.
  bool takeEvents();

 private:
  void* dpy_ = nullptr;
  WindowId window_ = 0;
  int width_ = 0, height_ = 0;
  bool gone_ = false;
};

}  // namespace rivaze::platform::x11
