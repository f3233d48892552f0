// The frame a window manager puts around a top-level window, known before the window is shown
// (start places are those of the frame's corner, centring goes by the frame's size), and the
// window's stacking above or below the others.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QWidget;

namespace rivaze::platform {

// The widths of the window's frame (zero for a child widget, a frameless window, a platform
// without frames, or no window manager). On X11 a window that has not been framed yet is asked
// for from the window manager, which creates its native window.
QMargins frameMarginsOf(QWidget* w);

// The window's outer size: its size with the frame.
QSize frameSizeOf(QWidget* w);

// The place of the frame's corner, also before the window manager has framed the window.
QPoint framePosOf(QWidget* w);

// Moves the window so that its frame's corner comes to p.
void moveFrameTo(QWidget* w, QPoint p);

// Puts a top-level window above (onTop) or below (onBottom) the others, or neither, keeping its
// native window and so its handle: a window that exists only changes its state with the window
// manager (_NET_WM_STATE_ABOVE, _NET_WM_STATE_BELOW on X11) and is raised or lowered; one not
// created yet takes the flags for when it is. Nothing happens to its visibility or activation.
void setStacking(QWidget* w, bool onTop, bool onBottom);

// Makes a shown top-level window the one that takes the keys: raised and activated, which a
// window manager carries out; without one (a kiosk) nothing else would, so on X11 the window
// is given the keyboard focus itself once it is on the screen.
void takeKeyboardFocus(QWidget* w);

// Only the last part of that: without a window manager, the window takes the keyboard once it
// is on the screen; with one, nothing happens (the window manager decides).
void keyboardWithoutWindowManager(QWidget* w);

// A dialog or pop-up went: without a window manager the keyboard goes back to the window it
// was over (X11 would hand it to the root window, where nothing takes it).
void returnKeyboardFocus(QWidget* to);

}  // namespace rivaze::platform
