// Frame extents: what Qt knows once the window manager framed the window, else what the window
// manager says it will put around it (X11), else none.
#include "platform/window_frames.h"

#include "platform/x11_windows.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <string>

namespace rivaze::platform {

namespace {

// How long the window manager gets to answer a request for the frame of a window.
constexpr int kFrameAnswerMs = 300;

// Properties of a window: the native window the frame was asked for, and the answer.
constexpr const char* kAskedFor = "rivazeFrameAskedFor";
constexpr const char* kAnswer = "rivazeFrameAnswer";

// Whether Qt has seen the window's frame already (it then places the frame itself).
bool frameKnown(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

}  // namespace

QMargins frameMarginsOf(QWidget* w) {
  if (!w || !w->isWindow()) return {};
  if (frameKnown(w)) {
    const QRect f = w->frameGeometry(), c = w->geometry();
    return {c.left() - f.left(), c.top() - f.top(), f.right() - c.right(), f.bottom() - c.bottom()};
  }
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
  // The window manager's answer is kept for the native window it was given for.
  const auto id = static_cast<x11::WindowId>(w->winId());
  if (w->property(kAskedFor).value<qulonglong>() == id) return w->property(kAnswer).value<QMargins>();
  x11::Extents e;
  std::string error;
  QMargins m;
  if (x11::frameExtents(id, e, kFrameAnswerMs, error)) m = QMargins(e.left, e.top, e.right, e.bottom);
  w->setProperty(kAskedFor, QVariant::fromValue(qulonglong(id)));
  w->setProperty(kAnswer, QVariant::fromValue(m));
  return m;
}

QSize frameSizeOf(QWidget* w) {
  const QMargins m = frameMarginsOf(w);
  return w->size().grownBy(m);
}

QPoint framePosOf(QWidget* w) {
  if (!w->isWindow() || frameKnown(w) || !w->testAttribute(Qt::WA_WState_Created)) return w->pos();
  const QMargins m = frameMarginsOf(w);
  return w->geometry().topLeft() - QPoint(m.left(), m.top());
}

void moveFrameTo(QWidget* w, QPoint p) {
  if (!w->isWindow() || frameKnown(w)) {
    w->move(p);
    return;
  }
  // Until the window manager has framed it, Qt places a created window by its client corner.
  const QMargins m = frameMarginsOf(w);
  if (w->testAttribute(Qt::WA_WState_Created)) w->move(p + QPoint(m.left(), m.top()));
  else w->move(p);
}

void setStacking(QWidget* w, bool onTop, bool onBottom) {
  if (!w || !w->isWindow()) return;
  Qt::WindowFlags f = w->windowFlags();
  f.setFlag(Qt::WindowStaysOnTopHint, onTop);
  f.setFlag(Qt::WindowStaysOnBottomHint, onBottom);
  if (f == w->windowFlags()) return;
  QWindow* handle = w->testAttribute(Qt::WA_WState_Created) ? w->windowHandle() : nullptr;
  if (!handle) {
    // No native window yet: the flags are only remembered (a hidden widget stays hidden).
    const bool shown = w->isVisible();
    w->setWindowFlags(f);
    if (shown) w->show();
    return;
  }
  // Changing the widget's flags would destroy the native window and make another: the new
  // flags go to the window that is there instead.
  w->overrideWindowFlags(f);
  handle->setFlags(f);
  if (!w->isVisible()) return;
  if (onTop) handle->raise();
  else if (onBottom) handle->lower();
}

namespace {

// Whether windows on this display must take the keyboard themselves.
bool noWindowManager() {
  return QGuiApplication::platformName() == QStringLiteral("xcb") && !x11::windowManagerRunning();
}

// Gives the keyboard to the window once it is exposed (mapped), then goes.
class FocusWhenExposed : public QObject {
 public:
  explicit FocusWhenExposed(QWidget* w) : QObject(w->windowHandle()), widget_(w) {
    w->windowHandle()->installEventFilter(this);
  }
  static void give(QWidget* w) {
    if (!w || !w->isVisible()) return;
    // A window shown late never takes the keys from a modal dialog that came up meanwhile.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) return;
    std::string error;
    x11::activate(static_cast<x11::WindowId>(w->winId()), error);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      give(widget_);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

// While its window is the modal one, takes the keyboard back from any other window of ours
// that gets it (Qt activates a modal window once it is mapped, which can come after a dialog
// opened over it took the keys).
class KeepKeyboard : public QObject {
 public:
  explicit KeepKeyboard(QWidget* w) : QObject(w), widget_(w) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && watched != widget_ && watched->isWidgetType() &&
        widget_ && widget_->isVisible() && QApplication::activeModalWidget() == widget_) {
      QPointer<QWidget> w = widget_;
      QMetaObject::invokeMethod(this, [w] { FocusWhenExposed::give(w); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> widget_;
};

}  // namespace

void takeKeyboardFocus(QWidget* w) {
  if (!w || !w->isWindow()) return;
  w->raise();
  if (!noWindowManager()) {
    w->activateWindow();
    return;
  }
  // Without a window manager, Qt would carry out an activation asked for now when the window
  // gets mapped, which may be after a dialog that came up over it took the keys: only the
  // hand-over once it is exposed is done (and it leaves a later modal dialog alone).
  keyboardWithoutWindowManager(w);
  if (!w->property("rivazeKeepsKeyboard").toBool()) {
    w->setProperty("rivazeKeepsKeyboard", true);
    new KeepKeyboard(w);
  }
}

void keyboardWithoutWindowManager(QWidget* w) {
  if (!w || !w->isWindow() || !noWindowManager()) return;
  QWindow* handle = w->windowHandle();
  if (!handle) return;
  if (handle->isExposed()) FocusWhenExposed::give(w);
  else new FocusWhenExposed(w);
}

void returnKeyboardFocus(QWidget* to) {
  if (!to || !noWindowManager()) return;
  to = to->window();
  if (to->isVisible() && !to->isMinimized()) FocusWhenExposed::give(to);
}

}  // namespace rivaze::platform
