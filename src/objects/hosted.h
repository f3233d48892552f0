// Hosted windows: widgets placed on a rectangle object (a plug-in's window, an embedded
// program's frame). The rectangle tells each of them what happens to it with a
// HostedWindowEvent, sent synchronously.
#pragma once

#include <QEvent>

class QPainter;
class QWidget;

namespace rivaze::objects {

// What the rectangle tells its hosted windows.
enum HostedCode : int {
  kHostedDetached = 1,   // the page is left: the window goes off the page, hidden
  kHostedAttached = 2,   // the page is shown again: the window is back on the rectangle
  kHostedClosing = 3,    // the publication is closing
  kHostedResized = 4,    // the rectangle changed size: fit its client area
  kHostedPaint = 5,      // paint into painter() (origin: the rectangle's corner); accept when done
  kHostedTabStop = 6,    // answer 1 to decline the keyboard focus
  kHostedDisabled = 7,
  kHostedEnabled = 8,
};

class HostedWindowEvent : public QEvent {
 public:
  HostedWindowEvent(int code, QWidget* host, QPainter* painter = nullptr);
  static QEvent::Type eventType();
  int code() const { return code_; }
  QWidget* host() const { return host_; }
  QPainter* painter() const { return painter_; }
  int answer = 0;

 private:
  int code_;
  QWidget* host_;
  QPainter* painter_;
};

}  // namespace rivaze::objects
