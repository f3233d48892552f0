// The rectangle's side of hosted windows: detaching and re-attaching them around page changes,
// and telling them of closing, resizing, painting, focus and enabling.
#include "objects/hosted.h"

#include "objects/shapes.h"

#include <QCoreApplication>
#include <QPainter>

namespace rivaze::objects {

HostedWindowEvent::HostedWindowEvent(int code, QWidget* host, QPainter* painter)
    : QEvent(eventType()), code_(code), host_(host), painter_(painter) {
  setAccepted(false);
}

QEvent::Type HostedWindowEvent::eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

TFolvaneRect::~TFolvaneRect() {
  // Windows taken off the page belong to no one else: they go with the rectangle.
  for (const Detached& d : detached_) delete d.window.data();
}

QList<QWidget*> TFolvaneRect::hostedWindows() const {
  QList<QWidget*> out;
  if (!detached_.isEmpty()) {
    for (const Detached& d : detached_)
      if (d.window) out.push_back(d.window);
    return out;
  }
  for (QObject* c : children())
    if (auto* w = qobject_cast<QWidget*>(c); w && !qobject_cast<TFolvaneObj*>(w) && !w->isWindow()) out.push_back(w);
  return out;
}

int TFolvaneRect::tell(int code, QPainter* painter) {
  int sum = 0;
  for (QWidget* w : hostedWindows()) {
    HostedWindowEvent e(code, this, painter);
    QCoreApplication::sendEvent(w, &e);
    sum += e.answer;
  }
  return sum;
}

// FVM_PAGEEXIT: each window is recorded, told, hidden and taken off the rectangle, keeping its
// place and size.
void TFolvaneRect::detach() {
  if (!detached_.isEmpty()) return;
  const QList<QWidget*> windows = hostedWindows();
  for (QWidget* w : windows) {
    detached_.push_back({w, w->geometry()});
    HostedWindowEvent e(kHostedDetached, this);
    QCoreApplication::sendEvent(w, &e);
    w->hide();
    w->setParent(nullptr);
  }
}

// FVM_REFRESH 0: the recorded windows come back, shown, and are told; without a record the
// current ones are told.
void TFolvaneRect::attach() {
  if (detached_.isEmpty()) {
    tell(kHostedAttached);
  } else {
    const QList<Detached> back = detached_;
    detached_.clear();
    for (const Detached& d : back) {
      if (!d.window) continue;
      d.window->setParent(this);
      d.window->setGeometry(d.geometry);
      d.window->show();
      HostedWindowEvent e(kHostedAttached, this);
      QCoreApplication::sendEvent(d.window, &e);
    }
  }
  updateTabStop();
}

// The rectangle takes the keyboard focus for its windows unless every one of them declines.
void TFolvaneRect::updateTabStop() {
  const QList<QWidget*> windows = hostedWindows();
  QWidget* taker = nullptr;
  for (QWidget* w : windows) {
    HostedWindowEvent e(kHostedTabStop, this);
    QCoreApplication::sendEvent(w, &e);
    if (e.answer != 1 && !taker) taker = w;
  }
  setFocusProxy(taker);
  setFocusPolicy(taker ? Qt::TabFocus : Qt::NoFocus);
}

void TFolvaneRect::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEEXIT: detach(); break;
    case FVM_REFRESH:
      if (n.param == 0) attach();
      break;
    case FVM_HOSTEDWINDOW:
      tell(kHostedClosing);
      detached_.clear();
      break;
    default: break;
  }
}

void TFolvaneRect::SetEnabledState(bool e) {
  const bool was = EnabledState();
  TFolvaneObj::SetEnabledState(e);
  if (was != e) tell(e ? kHostedEnabled : kHostedDisabled);
}

void TFolvaneRect::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  tell(kHostedResized);
}

// The rectangle paints itself, then each window paints into the same painter from the
// rectangle's corner; a widget that does not paint itself is rendered.
void TFolvaneRect::PaintTo(QPainter& p, int x, int y) {
  p.save();
  render(&p, QPoint(x, y), QRegion(), QWidget::RenderFlags());
  p.restore();
  for (QWidget* w : hostedWindows()) {
    p.save();
    p.translate(x, y);
    p.setClipRect(rect(), Qt::IntersectClip);
    HostedWindowEvent e(kHostedPaint, this, &p);
    QCoreApplication::sendEvent(w, &e);
    if (!e.isAccepted() && w->parentWidget() == this && !w->isHidden()) w->render(&p, w->pos());
    p.restore();
  }
}

}  // namespace rivaze::objects
