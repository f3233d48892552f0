// Window control: target windows resolved (ours or another program's), then moved, read,
// stacked, enabled, typed into, given menu commands or dropped files.
#include "services/control.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/winpath.h"
#include "platform/x11_windows.h"
#include "script/cmd_common.h"
#include "script/evaluator.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/keystrokes.h"
#include "services/own_window.h"
#include "services/programs.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

namespace rivaze::services {

using script::CommandCall;
namespace x11 = platform::x11;

namespace {

const char* const kCannotDisable =
    "Las ventanas de otros programas no se pueden desactivar en X11: s\xf3lo las de la publicaci\xf3n.";

// The window a control command acts on: ours (a widget) or another program's (an X11 id).
struct TargetWindow {
  QWidget* own = nullptr;
  x11::WindowId foreign = 0;
  bool ok() const { return own || foreign; }
};

// Resolves the command's target to a window, or leaves the reason in [LastError].
TargetWindow resolveWindow(CommandCall& c, const std::string& target, bool mayStart) {
  TargetWindow w;
  const ProgramTarget t = identifyProgram(c, target, mayStart);
  if (!t.found) {
    c.rt.setLastError(script::message(332));
    return w;
  }
  if (t.ours) {
    w.own = ownMainWindow(c.rt);
    if (!w.own) c.rt.setLastError(script::message(331));
    return w;
  }
  // A confined publication neither types into nor moves other programs' windows: they are not found.
  if (platform::confinedRun()) {
    c.rt.setLastError(script::message(332));
    return w;
  }
  std::string error;
  w.foreign = x11::mainWindowOf(t.pid, error);
  if (!w.foreign) c.rt.setLastError(error.empty() ? script::message(331) : error);
  return w;
}

// The window's rectangle with its frame and the work area of its screen.
bool geometryOf(const TargetWindow& w, x11::Rect& frame, x11::Rect& area, std::string& error) {
  if (w.own) {
    const QRect f = w.own->frameGeometry();
    frame = {f.x(), f.y(), f.width(), f.height()};
    QScreen* s = w.own->screen() ? w.own->screen() : QGuiApplication::primaryScreen();
    const QRect a = s ? s->availableGeometry() : f;
    area = {a.x(), a.y(), a.width(), a.height()};
    return true;
  }
  return x11::frameRect(w.foreign, frame, error) && x11::workArea(w.foreign, area, error);
}

// The rectangle SetWindowPos asks for: -1 keeps the size, centres the position. The size is
// at most the work area's; the place is taken as given, partly or wholly off the screen too
// (a publication may park a window out of sight and bring it back later).
x11::Rect placedRect(const x11::Rect& frame, const x11::Rect& area, long long x, long long y, long long width,
                     long long height) {
  x11::Rect r = frame;
  if (width != -1) r.width = int(std::clamp<long long>(width, 1, area.width));
  if (height != -1) r.height = int(std::clamp<long long>(height, 1, area.height));
  r.width = std::min(r.width, area.width);
  r.height = std::min(r.height, area.height);
  r.x = x == -1 ? area.x + area.width / 2 - r.width / 2 : int(std::clamp<long long>(x, -100000, 100000));
  r.y = y == -1 ? area.y + area.height / 2 - r.height / 2 : int(std::clamp<long long>(y, -100000, 100000));
  return r;
}

// SetWindowPos program x y width height
void cmdSetWindowPos(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), false);
  if (!w.ok()) return;
  x11::Rect frame, area;
  std::string error;
  if (!geometryOf(w, frame, area, error)) return c.rt.setLastError(error);
  using script::cmd::wholeNumber;
  const x11::Rect r = placedRect(frame, area, wholeNumber(c.param(2)), wholeNumber(c.param(3)),
                                 wholeNumber(c.param(4)), wholeNumber(c.param(5)));
  if (w.own) {
    // The size first, then the frame's corner, told to the window itself as well: a platform
    // that keeps inner rectangles on the screen would otherwise shift a window placed partly
    // off it once the move's events are handled.
    const QSize extra = w.own->frameGeometry().size() - w.own->size();
    w.own->resize(r.width - extra.width(), r.height - extra.height());
    w.own->move(r.x, r.y);
    if (QWindow* handle = w.own->windowHandle()) handle->setFramePosition(QPoint(r.x, r.y));
    return;
  }
  if (!x11::setFrameRect(w.foreign, r, error)) c.rt.setLastError(error);
}

// GetWindowPos program x y width height (variables; nothing written on error)
void cmdGetWindowPos(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), false);
  if (!w.ok()) return;
  x11::Rect frame, area;
  std::string error;
  if (!geometryOf(w, frame, area, error)) return c.rt.setLastError(error);
  const int values[] = {frame.x, frame.y, frame.width, frame.height};
  for (int i = 0; i < 4; ++i) c.rt.vars().set(c.param(i + 2), std::to_string(values[i]));
}

// BringAppToFront program: top of the stacking order.
void cmdBringAppToFront(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), false);
  std::string error;
  if (w.own) w.own->raise();
  else if (w.foreign && !x11::raise(w.foreign, error)) c.rt.setLastError(error);
}

// SendAppToBack program: bottom of the stacking order, not activated.
void cmdSendAppToBack(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), false);
  std::string error;
  if (w.own) w.own->lower();
  else if (w.foreign && !x11::lower(w.foreign, error)) c.rt.setLastError(error);
}

// DisableApp / EnableApp program: ours take no input while disabled; others cannot be.
void setAppEnabled(CommandCall& c, bool enabled) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), false);
  if (w.own) w.own->setEnabled(enabled);
  else if (w.foreign) c.rt.setLastError(platform::toCodePage(QString::fromLatin1(kCannotDisable)));
}
void cmdDisableApp(CommandCall& c) { setAppEnabled(c, false); }
void cmdEnableApp(CommandCall& c) { setAppEnabled(c, true); }

// The Qt modifiers of a key stroke.
Qt::KeyboardModifiers qtModifiers(const Keystroke& k) {
  Qt::KeyboardModifiers m;
  if (k.modifiers & kModShift) m |= Qt::ShiftModifier;
  if (k.modifiers & kModCtrl) m |= Qt::ControlModifier;
  if (k.modifiers & kModAlt) m |= Qt::AltModifier;
  if (k.key && k.key->keypad) m |= Qt::KeypadModifier;
  return m;
}

// The Qt key code and text of a key stroke.
std::pair<int, QString> qtKeyOf(const Keystroke& k) {
  if (k.key) {
    const int key = k.key->qtKey;
    if (key == Qt::Key_Return) return {key, QStringLiteral("\r")};
    if (key == Qt::Key_Tab) return {key, QStringLiteral("\t")};
    if (k.key->keypad) return {key, QString(QChar(key))};
    return {key, QString()};
  }
  QString text = QString::fromUcs4(&k.ch, 1);
  if (k.ch == '\r' || k.ch == '\n') return {Qt::Key_Return, QStringLiteral("\r")};
  if (k.ch == '\t') return {Qt::Key_Tab, QStringLiteral("\t")};
  if (k.modifiers & kModShift) text = text.toUpper();
  if (k.modifiers & (kModCtrl | kModAlt)) text.clear();  // a shortcut, not a character
  return {int(QString::fromUcs4(&k.ch, 1).toUpper().at(0).unicode()), text};
}

// Types keys into the widget that has our focus, as Qt key events.
void typeIntoOwnFocus(script::ScriptRuntime& rt, const std::vector<Keystroke>& keys) {
  for (const Keystroke& k : keys) {
    const auto [key, text] = qtKeyOf(k);
    for (int n = 0; n < k.count; ++n) {
      QObject* target = QGuiApplication::focusObject();
      if (!target) target = QApplication::focusWidget();
      if (!target) target = ownMainWindow(rt);
      if (!target) return;
      QKeyEvent press(QEvent::KeyPress, key, qtModifiers(k), text);
      QCoreApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, qtModifiers(k), text);
      QCoreApplication::sendEvent(target, &release);
    }
  }
}

// Types keys into the focused window of the X display; the index of a key the keyboard cannot
// type, or -1.
int typeIntoForeign(const std::vector<Keystroke>& keys, std::string& error) {
  std::vector<x11::KeyStroke> strokes;
  for (const Keystroke& k : keys)
    strokes.push_back({k.key ? k.key->keysym : keysymForChar(k.ch), k.modifiers, k.count});
  int bad = -1;
  x11::typeKeys(strokes, bad, error);
  return bad;
}

// Reports a keystroke error through the running script's error routine.
void reportKeyError(CommandCall& c, int code) {
  if (c.ev) c.ev->reportError(code);
  else c.rt.setLastError(script::scriptErrorText(code));
}

// SendKeys program keys: the empty program types into the player itself.
void cmdSendKeys(CommandCall& c) {
  c.rt.clearLastError();
  const KeyParse parsed = parseUserKeys(c.param(2));
  const std::string program(script::trimBlanks(c.param(1)));
  TargetWindow w;
  if (!program.empty()) {
    w = resolveWindow(c, program, true);
    if (!w.ok()) return;
  }
  if (program.empty() || w.own) {
    if (w.own) w.own->activateWindow();
    typeIntoOwnFocus(c.rt, parsed.keys);
    if (parsed.error) reportKeyError(c, parsed.error);
    return;
  }
  std::string error;
  if (!x11::activate(w.foreign, error)) return c.rt.setLastError(error);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the focus moves first
  const int bad = typeIntoForeign(parsed.keys, error);
  if (!error.empty()) return c.rt.setLastError(error);
  if (bad >= 0) return reportKeyError(c, kKeyErrorBadKey);
  if (parsed.error) reportKeyError(c, parsed.error);
}

// Whether a path element is a 1-based position.
bool isPosition(std::string_view e) {
  return !e.empty() && e.find_first_not_of("0123456789") == std::string_view::npos && e.size() < 6;
}

// The action of a menu's list that an element names.
QAction* pickAction(const QList<QAction*>& actions, std::string_view element) {
  if (isPosition(element)) {
    const int n = std::stoi(std::string(element));
    return n >= 1 && n <= actions.size() ? actions[n - 1] : nullptr;
  }
  for (QAction* a : actions)
    if (!a->isSeparator() && platform::equalsNoCase(menuCaption(platform::toCodePage(a->text())), element)) return a;
  return nullptr;
}

// SendMenuCommand program path
void cmdSendMenuCommand(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), true);
  if (!w.ok()) return;
  if (w.foreign) return c.rt.setLastError(script::message(334));  // X11 windows keep no menu for others
  QMenuBar* bar = w.own->findChild<QMenuBar*>();
  if (!bar || bar->actions().isEmpty()) return c.rt.setLastError(script::message(334));
  QAction* a = findMenuAction(bar, c.param(2));
  if (!a) return c.rt.setLastError(script::message(242));
  w.own->activateWindow();
  QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
}

// DropFile program files ("|" apart)
void cmdDropFile(CommandCall& c) {
  c.rt.clearLastError();
  const TargetWindow w = resolveWindow(c, c.param(1), true);
  if (!w.ok()) return;
  if (w.foreign) {
    // Another program's window: the files as a URI list through the XDND protocol.
    QList<QUrl> urls;
    for (const QString& part : platform::fromCodePage(c.param(2)).split(QLatin1Char('|'), Qt::SkipEmptyParts))
      urls << QUrl::fromLocalFile(platform::toHostPath(platform::toCodePage(part.trimmed())));
    QByteArray list;
    for (const QUrl& u : urls) list += u.toEncoded() + "\r\n";
    bool accepted = false;
    std::string error;
    if (!x11::dropFiles(w.foreign, list.toStdString(), accepted, error)) return c.rt.setLastError(error);
    if (!accepted) return c.rt.setLastError(script::message(335));
    return;
  }
  if (!w.own->acceptDrops()) return c.rt.setLastError(script::message(335));
  QList<QUrl> urls;
  for (const QString& part : platform::fromCodePage(c.param(2)).split(QLatin1Char('|'), Qt::SkipEmptyParts))
    urls << QUrl::fromLocalFile(platform::toHostPath(platform::toCodePage(part.trimmed())));
  auto* data = new QMimeData;
  data->setUrls(urls);
  const QPointF at(0, 0);
  QDragEnterEvent enter(QPoint(0, 0), Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.own, &enter);
  if (!enter.isAccepted()) {
    delete data;
    return c.rt.setLastError(script::message(335));
  }
  QDropEvent drop(at, Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.own, &drop);
  delete data;
}

const script::cmd::NamedHandler kHandlers[] = {
    {"SetWindowPos", script::cmd::guarded<cmdSetWindowPos>},
    {"GetWindowPos", script::cmd::guarded<cmdGetWindowPos>},
    {"BringAppToFront", script::cmd::guarded<cmdBringAppToFront>},
    {"SendAppToBack", script::cmd::guarded<cmdSendAppToBack>},
    {"DisableApp", script::cmd::guarded<cmdDisableApp>},
    {"EnableApp", script::cmd::guarded<cmdEnableApp>},
    {"SendKeys", script::cmd::guarded<cmdSendKeys>},
    {"SendMenuCommand", script::cmd::guarded<cmdSendMenuCommand>},
    {"DropFile", script::cmd::guarded<cmdDropFile>},
};

}  // namespace

std::string menuCaption(std::string_view text) {
  std::string s(text.substr(0, text.find('\t')));
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') continue;
    if (s.compare(i, 3, "...") == 0) {
      i += 2;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

QAction* findMenuAction(QMenuBar* bar, std::string_view path) {
  QList<QAction*> actions = bar->actions();
  QAction* chosen = nullptr;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = path.find(',', start);
    const std::string_view element = script::trimBlanks(path.substr(start, comma == std::string_view::npos ? path.npos : comma - start));
    if (chosen) {  // the next element searches the chosen item's submenu
      if (!chosen->menu()) return nullptr;
      actions = chosen->menu()->actions();
    }
    chosen = pickAction(actions, element);
    if (!chosen) return nullptr;
    if (comma == std::string_view::npos) return chosen;
    start = comma + 1;
  }
}

void bindWindowControlCommands(script::ScriptRuntime& rt) { script::cmd::bindNamed(rt, kHandlers); }

}  // namespace rivaze::services
