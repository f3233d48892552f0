// Input of the main window: the application's message filter (screen-saver exit, wheel focus,
// idle restart, dragging a frameless window), short-cuts offered to the page's objects, Esc and
// keyboard paging, and the clock and idle timers.
#include "shell/workform.h"

#include "script/command.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shell/pageview.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTime>
#include <QTimer>

namespace rivaze::shell {

namespace {

// The variables the clock refreshes every second, and those it refreshes after midnight.
constexpr const char* kTimeVariables[] = {"[TIME]", "[TIME24]", "[HOUR]", "[MINUTE]", "[SECOND]"};
constexpr const char* kDateVariables[] = {"[DATESHORT]", "[DATELONG]", "[MONTH]", "[MONTHNUM]",
                                          "[DAY]",       "[DAYNUM]",   "[YEAR]"};

// A control that edits text (it keeps Home and End for itself).
bool isEditField(const QWidget* w) {
  if (!w) return false;
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// An edit field that uses Esc itself (the objects mark such fields with this property).
bool handlesEscape(const QWidget* w) { return w && w->property("rivazeHandlesEsc").toBool(); }

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_unknown;
}

bool isButtonEvent(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

}  // namespace

// The application's message filter (installed on the application at creation). Whatever
// an event does may change the objects on show.
bool TWorkForm::eventFilter(QObject* watched, QEvent* e) {
  script::ScriptRuntime::global().sceneMayHaveChanged();
  if (filterInput(watched, e)) return true;
  return QMainWindow::eventFilter(watched, e);
}

// Sees every event of the application before its receiver.
bool TWorkForm::filterInput(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  const bool key = t == QEvent::KeyPress;
  const bool mouse = isButtonEvent(t) || t == QEvent::MouseMove;
  if (!key && !mouse && t != QEvent::Wheel) return false;
  if (closed_ || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  const bool screenSaverExit = info_.runMode == 3 && pub().settings.mouseExit;
  if (key && screenSaverExit) {
    closeFromInput();
    return true;
  }
  if (t == QEvent::Wheel) {
    // The wheel goes to what lies under the cursor; it takes the focus first.
    if (w->window() == this && w != QApplication::focusWidget() && w->focusPolicy() != Qt::NoFocus) w->setFocus();
    return false;
  }
  if (mouse && screenSaverExit) {
    QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
    bool moved = lastMousePosSet_ && ((at - lastMousePos_).x() > 1 || (at - lastMousePos_).x() < -1 ||
                                      (at - lastMousePos_).y() > 1 || (at - lastMousePos_).y() < -1);
    if (isButtonEvent(t) || moved) {
      closeFromInput();
      return true;
    }
    lastMousePos_ = at;
    lastMousePosSet_ = true;
  }
  if (w->window() != this) {
    restartIdleTimer();
    return false;
  }
  if (key) {
    // A key travels from the focused widget up its parents; it is looked at once.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape) escapePending_ = false;  // it has arrived
    if (e == lastKeyEvent_ && k->timestamp() == lastKeyTime_ && lastKeyTarget_ && w != lastKeyTarget_ &&
        w->isAncestorOf(lastKeyTarget_))
      return false;
    lastKeyEvent_ = e;
    lastKeyTime_ = k->timestamp();
    lastKeyTarget_ = w;
    if (formShortCut(k) || formKeyDown(k) || zoomKey(k)) return true;
  } else if (mouse && startBackgroundDrag(watched, e)) {
    return true;
  }
  restartIdleTimer();
  return false;
}

// A screen saver ends at the user's first key or mouse movement (once the event is handled).
void TWorkForm::closeFromInput() {
  QTimer::singleShot(0, this, [this] {
    if (closed_ || !closeRequest(ssWindows)) return;
    close2();
    QApplication::quit();
  });
}

// Keys offered before the controls see them: F1, and short-cuts of the page's objects.
bool TWorkForm::formShortCut(QKeyEvent* k) {
  if (eventsSuppressed_ || isModifierKey(k->key())) return false;
  QWidget* focus = QApplication::focusWidget();
  if (k->key() == Qt::Key_Escape && handlesEscape(focus)) return false;  // the field takes it
  if (k->key() == Qt::Key_F1 && !pub().settings.helpFile.empty()) {
    openHelpContents();
    return true;
  }
  const int mods = int(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  return pageView_->offerShortcut(k->key() | mods);
}

// Esc closes the publication (AllowEsc, screen-saver runs); Page Up, Page Down, Home and End
// change the page (AllowPageUpDn) through a posted change.
bool TWorkForm::formKeyDown(QKeyEvent* k) {
  const PublicationSettings& s = pub().settings;
  QWidget* focus = QApplication::focusWidget();
  if (k->key() == Qt::Key_Escape) {
    if (!(s.allowEsc || info_.runMode != 0) || handlesEscape(focus)) return false;
    if (closeRequest(ssWindows)) {
      close2();
      QApplication::quit();
    }
    return true;
  }
  if (!s.allowPageUpDn || firstPaintPending_ || abort_) return false;
  const int current = pub().pages.currentIndex(), last = pub().pages.count();
  int target = 0;
  switch (k->key()) {
    case Qt::Key_PageUp: target = current > 1 ? current - 1 : 0; break;
    case Qt::Key_PageDown: target = current < last ? current + 1 : 0; break;
    case Qt::Key_Home:
      if (isEditField(focus)) return false;
      target = 1;
      break;
    case Qt::Key_End:
      if (isEditField(focus)) return false;
      target = last;
      break;
    default: return false;
  }
  if (target >= 1 && target != current) postGotoPage(target);
  return true;
}

// F1: the help file at its table of contents, through the help command (HelpTopic with no
// topic) when the language has one.
void TWorkForm::openHelpContents() {
  script::ScriptRuntime& rt = script::ScriptRuntime::global();
  constexpr int kHelpTopicId = 109;
  if (!rt.handler(kHelpTopicId)) return;
  script::CommandCall call{rt, nullptr, kHelpTopicId, 1};
  rt.dispatch(call);
}

// Every second the time variables are refreshed on the current page; after midnight the date
// variables too.
void TWorkForm::updateTimerTimer() {
  if (abort_ || closed_) return;
  script::VariableStore& vars = script::ScriptRuntime::global().vars();
  const int secs = QTime::currentTime().msecsSinceStartOfDay() / 1000;
  for (const char* ref : kTimeVariables) broadcastVarChanged(ref, vars.valueOf(ref), false);
  if (lastClockSecs_ >= 0 && secs < lastClockSecs_)
    for (const char* ref : kDateVariables) broadcastVarChanged(ref, vars.valueOf(ref), false);
  lastClockSecs_ = secs;
}

// The idle period elapsed: the return action runs, then the idle period starts again.
void TWorkForm::idleTimerTimer() {
  idleTimer_.stop();
  if (abort_ || closed_) return;
  if (isEnabled()) script::shell_events::idleReturn(script::ScriptRuntime::global(), pub().settings.returnAction);
  if (!abort_ && !closed_) idleTimer_.start();
}

void TWorkForm::restartIdleTimer() {
  if (idleTimer_.isActive()) idleTimer_.start();
}

}  // namespace rivaze::shell
