// System and utility commands: random numbers, day numbers, waiting, system values, message
// processing and error display switches, the application icon, the mouse pointer, the
// registry and the close request.
#include "script/cmd_system.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/dialogs.h"
#include "platform/pointer.h"
#include "platform/registry_store.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/cmd_files.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/variables.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <random>

namespace rivaze::script {

namespace {

const QDate kDayZero(1899, 12, 30);

// The random generator is per process: a draw depends on nothing a publication set.
std::mt19937_64& generator() {
  static std::mt19937_64 gen(static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return gen;
}

void setResult(CommandCall& c, int i, std::string_view value) { c.rt.vars().set(c.param(i), value); }

bool guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// True when the wait must end early: abort, a new generation, or the application closing.
bool waitInterrupted(const RunState& st, unsigned generation) {
  return st.aborted() || st.generation() != generation || QCoreApplication::closingDown();
}

// Whether an event is the Escape key going down or up.
bool isEscapeKey(const QEvent* e) {
  return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
         static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape;
}

// Keeps input that arrives while alive and posts it again, in order, when it goes: a delay in
// synchronous mode lets timers and painting through but holds clicks and keys back.
class InputHolder : public QObject {
 public:
  InputHolder() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputHolder() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (auto& [to, e] : held_)
      if (to) QCoreApplication::postEvent(to, e.release());
  }
  InputHolder(const InputHolder&) = delete;
  InputHolder& operator=(const InputHolder&) = delete;

  // Takes input events out of delivery, keeping a copy for later; an Escape key goes through
  // (it may stop the publication even while scripts run synchronously).
  bool eventFilter(QObject* to, QEvent* e) override {
    if (!isUserInput(e) || isEscapeKey(e)) return false;
    held_.emplace_back(to, std::unique_ptr<QEvent>(e->clone()));
    return true;
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

// Waits ms milliseconds handling events (only non-input ones while scripts run synchronously).
void waitProcessing(const RunState& st, int ms) {
  const unsigned gen = st.generation();
  if (!QCoreApplication::instance()) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !waitInterrupted(st, gen)) QThread::msleep(unsigned(std::min<qint64>(10, ms - t.elapsed())));
    return;
  }
  QEventLoop loop;
  QTimer done, watch;
  done.setSingleShot(true);
  done.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait up to 5% early
  QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (waitInterrupted(st, gen)) loop.quit();
  });
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  done.start(ms);
  watch.start(10);
  if (waitInterrupted(st, gen)) return;
  if (st.syncCount() == 0) return void(loop.exec(QEventLoop::AllEvents));
  InputHolder hold;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Waits ms milliseconds without handling any event, 1 ms at a time.
void waitBlocking(const RunState& st, int ms) {
  const unsigned gen = st.generation();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !waitInterrupted(st, gen)) QThread::msleep(1);
}

// Swallows user input while pending events are drained (Suspend without "NOBUFFER").
class InputDiscarder : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override { return isUserInput(e); }
};

// Drops the mouse, keyboard and menu input the application received meanwhile.
void discardPendingInput() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  InputDiscarder filter;
  app->installEventFilter(&filter);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&filter);
}

// Screen position of the publication area's top-left corner.
QPoint pubOrigin(CommandCall& c) {
  return {c.rt.host().windowMetric(WindowMetric::PubLeft), c.rt.host().windowMetric(WindowMetric::PubTop)};
}

int coordinate(std::string_view text) { return int(std::clamp<long long>(cmd::wholeNumber(text), INT32_MIN / 2, INT32_MAX / 2)); }

// How far the pointer commands reach on the running window system.
enum class PointerReach {
  Virtual,     // an offscreen or minimal platform: a pointer of our own, no other programs
  Display,     // X11: the pointer of the whole display, other programs' windows included
  OwnWindows,  // elsewhere (Wayland and the like): only inside our own windows
};

// The reach of the running Qt platform.
PointerReach pointerReach() {
  const QString p = QGuiApplication::platformName();
  if (p == QLatin1String("xcb")) return PointerReach::Display;
  if (p == QLatin1String("offscreen") || p == QLatin1String("minimal")) return PointerReach::Virtual;
  return PointerReach::OwnWindows;
}

const char* const kCannotMovePointer = "El sistema de ventanas no permite mover el puntero del rat\xf3n.";
const char* const kPointerOnlyInside =
    "El sistema de ventanas solo da la posici\xf3n del puntero sobre las ventanas de la publicaci\xf3n.";
const char* const kCannotClickOutside =
    "El sistema de ventanas no permite pulsar fuera de las ventanas de la publicaci\xf3n.";

// Clicks where the pointer is on a window of another program; false with a text when that
// cannot be done here.
bool clickForeignWindow(std::string& error) {
  // A confined publication clicks only into its own windows, as where the system allows no more.
  const PointerReach reach = platform::confinedRun() && pointerReach() == PointerReach::Display
                                 ? PointerReach::OwnWindows
                                 : pointerReach();
  switch (reach) {
    case PointerReach::Virtual:
      return true;  // no other programs' windows: nothing to click
    case PointerReach::OwnWindows:
      error = kCannotClickOutside;
      return false;
    case PointerReach::Display:
      break;
  }
  return platform::clickAtPointer(100, error) == platform::ForeignPointer::Done;
}

// Sends a left button press or release to one of our windows at a global position.
void sendButton(QWindow* w, QEvent::Type type, QPoint global) {
  const QPointF local = w->mapFromGlobal(global);
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent e(type, local, QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The program's own icon, remembered before the first replacement.
QIcon& originalIcon() {
  static QIcon icon = QGuiApplication::windowIcon();
  return icon;
}

// Windows environment names answered from this system when the environment lacks them.
std::string windowsEnvironment(std::string_view name) {
  auto noSlash = [](std::string s) {
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
  };
  using platform::SpecialFolder;
  if (platform::equalsNoCase(name, "TEMP") || platform::equalsNoCase(name, "TMP"))
    return noSlash(platform::specialFolder(SpecialFolder::TempDir));
  if (platform::equalsNoCase(name, "WINDIR") || platform::equalsNoCase(name, "SystemRoot"))
    return noSlash(platform::specialFolder(SpecialFolder::WindowsDir));
  if (platform::equalsNoCase(name, "USERPROFILE")) return platform::toWindowsPath(QDir::homePath());
  if (platform::equalsNoCase(name, "ProgramFiles"))
    return noSlash(platform::specialFolder(SpecialFolder::ProgramFiles));
  if (platform::equalsNoCase(name, "USERNAME")) return platform::toCodePage(qEnvironmentVariable("USER"));
  if (platform::equalsNoCase(name, "COMPUTERNAME")) return platform::toCodePage(QSysInfo::machineHostName());
  return {};
}

// ---- handlers ----

// Random maximum result
void cmdRandom(CommandCall& c) { setResult(c, 2, std::to_string(randomUpTo(cmd::wholeNumber(c.param(1))))); }

// DateToNum date order result
void cmdDateToNum(CommandCall& c) {
  auto day = dateToDayNumber(c.param(1), c.param(2));
  setResult(c, 3, day ? std::to_string(*day) : std::string("Error"));
}

// NumToDate day format result
void cmdNumToDate(CommandCall& c) { setResult(c, 3, dayNumberToDate(cmd::wholeNumber(c.param(1)), c.param(2))); }

// Delay ms: positive waits handling events, negative waits without.
void cmdDelay(CommandCall& c) {
  const long long n = std::clamp<long long>(cmd::wholeNumber(c.param(1)), -INT32_MAX, INT32_MAX);
  if (n > 0) waitProcessing(c.rt.runState(), int(n));
  if (n < 0) waitBlocking(c.rt.runState(), int(-n));
}

// SystemInfo name result
void cmdSystemInfo(CommandCall& c) {
  const std::string& name = c.param(1);
  if (name.find('%') != std::string::npos) {
    std::string env;
    for (char ch : name)
      if (ch != '%') env += ch;
    return setResult(c, 2, environmentValue(env));
  }
  setResult(c, 2, c.rt.vars().valueOf(name));
}

// Suspend switch: stops or resumes event processing between script lines. The running
// script counts its own raises, which are given back when it ends.
void cmdSuspend(CommandCall& c) {
  RunState& st = c.rt.runState();
  if (cmd::switchOn(c.param(1))) {
    if (c.ev)
      c.ev->suspendEvents(true);
    else
      st.raiseSync();
    return;
  }
  // Both counts fall by one; the script's own only when it holds a raise.
  const int before = st.syncCount();
  if (c.ev) c.ev->suspendEvents(false);
  if (st.syncCount() == before) st.lowerSync(1);
  if (st.syncCount() == 0 && !cmd::hasOption(c.param(1), "NOBUFFER")) discardPendingInput();
}

// ShowErrors switch
void cmdShowErrors(CommandCall& c) { c.rt.setShowErrors(cmd::switchOn(c.param(1))); }

// The publication's tray icon, which the main window owns: found by its class among the
// objects of our windows; null when the publication has none.
QObject* trayIcon() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    QObject* top = w->focusObject();  // for a widget window, a widget inside it
    while (top && top->parent()) top = top->parent();
    if (!top) continue;
    if (top->inherits("QSystemTrayIcon")) return top;
    for (QObject* o : top->findChildren<QObject*>())
      if (o->inherits("QSystemTrayIcon")) return o;
  }
  return nullptr;
}

// The icon named by LoadIcon: an embedded file, else a file on disk; empty: the program's own.
// Nothing with [LastError] set when it cannot be read.
std::optional<QIcon> loadIcon(CommandCall& c, const std::string& name) {
  if (name.empty()) return originalIcon();
  std::string data;
  if (!c.rt.files().readEmbedded(name, data)) {
    QFile f(platform::toHostPath(resolveAgainstPublication(c.rt, name)));
    if (!f.open(QIODevice::ReadOnly)) {
      c.rt.setLastError(fileErrorText(2));
      return std::nullopt;
    }
    data = f.readAll().toStdString();
  }
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()))) {
    c.rt.setLastError(fileErrorText(106));
    return std::nullopt;
  }
  return QIcon(QPixmap::fromImage(img));
}

// LoadIcon file target: the application icon ("TRAYICON": the tray icon, when there is one).
void cmdLoadIcon(CommandCall& c) {
  c.rt.clearLastError();
  if (!guiApp()) return;
  const bool toTray = platform::equalsNoCase(c.param(2), "TRAYICON");
  QObject* tray = toTray ? trayIcon() : nullptr;
  if (toTray && !tray) return;
  (void)originalIcon();
  const std::optional<QIcon> icon = loadIcon(c, c.param(1));
  if (!icon) return;
  if (tray)
    tray->setProperty("icon", *icon);
  else
    QGuiApplication::setWindowIcon(*icon);
}

// A point moved inside the virtual desktop (all screens), so that a far target does not
// make a path of millions of steps; unchanged without screens.
QPoint clampToDesktop(QPoint p) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desk = screen ? screen->virtualGeometry() : QRect();
  if (!desk.isValid()) return p;
  return {std::clamp(p.x(), desk.left(), desk.right()), std::clamp(p.y(), desk.top(), desk.bottom())};
}

// SetMousePos x y: moves the pointer in steps of about 8 pixels, 15 ms apart.
void cmdSetMousePos(CommandCall& c) {
  if (!guiApp()) return;
  if (pointerReach() == PointerReach::OwnWindows) return c.rt.setLastError(kCannotMovePointer);
  const QPoint target =
      clampToDesktop(pubOrigin(c) + QPoint(coordinate(c.param(1)), coordinate(c.param(2))));
  const std::vector<QPoint> path = mousePath(QCursor::pos(), target);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) QThread::msleep(15);
    QCursor::setPos(path[i]);
  }
}

// GetMousePos x y: the pointer in publication-area coordinates.
void cmdGetMousePos(CommandCall& c) {
  if (!guiApp()) return;
  const QPoint p = QCursor::pos() - pubOrigin(c);
  setResult(c, 1, std::to_string(p.x()));
  setResult(c, 2, std::to_string(p.y()));
  if (pointerReach() == PointerReach::OwnWindows) c.rt.setLastError(kPointerOnlyInside);
}

// ClickMouse: left button down, and 100 ms later up, where the pointer is.
void cmdClickMouse(CommandCall& c) {
  if (!guiApp()) return;
  const QPoint at = QCursor::pos();
  QPointer<QWindow> w = QGuiApplication::topLevelAt(at);
  if (!w) {
    std::string error;
    if (!clickForeignWindow(error)) c.rt.setLastError(error);
    return;
  }
  sendButton(w, QEvent::MouseButtonPress, at);
  QThread::msleep(100);
  if (w) sendButton(w, QEvent::MouseButtonRelease, at);
}

// RegistryRead root path result
void cmdRegistryRead(CommandCall& c) {
  auto r = platform::registryScriptRead(c.rt.registryStore(), c.param(1), c.param(2));
  if (r.status == platform::RegStatus::NothingToDo) return;
  if (r.status == platform::RegStatus::BadKey) return c.rt.setLastError(message(253));
  c.rt.clearLastError();
  setResult(c, 3, r.text);
}

// RegistryWrite root path data
void cmdRegistryWrite(CommandCall& c) {
  auto r = platform::registryScriptWrite(c.rt.registryStore(), c.param(1), c.param(2), c.param(3));
  if (r.status == platform::RegStatus::NothingToDo) return;
  if (r.status == platform::RegStatus::BadKey) return c.rt.setLastError(message(253));
  if (r.status == platform::RegStatus::WriteFailed) return c.rt.setLastError(fileErrorText(5));
  c.rt.clearLastError();
}

// Exit title message: asks first when either is given, then requests the close.
void cmdExit(CommandCall& c) {
  const std::string& title = c.param(1);
  const std::string& text = c.param(2);
  if (!title.empty() || !text.empty()) {
    auto caption = [](UiString which) { return platform::fromCodePage(uiString(which)); };
    QString body = platform::fromCodePage(text);
    body.replace(u'|', u'\n');
    // The player sets its query dialog as the message box: Esc or the close box answer -1.
    const int answer = platform::messageBox(platform::fromCodePage(title), body,
                                            {caption(UiString::Yes), caption(UiString::No)}, 0,
                                            nullptr, nullptr, platform::BoxPicture::Exit);
    if (answer != 0) return;
  }
  // The host's close request carries the shutdown source "Folvane".
  c.rt.host().requestClose();
}

constexpr cmd::NamedHandler kHandlers[] = {
    {"Random", cmd::guarded<cmdRandom>},
    {"DateToNum", cmd::guarded<cmdDateToNum>},
    {"NumToDate", cmd::guarded<cmdNumToDate>},
    {"Delay", cmd::guarded<cmdDelay>},
    {"SystemInfo", cmd::guarded<cmdSystemInfo>},
    {"Suspend", cmd::guarded<cmdSuspend>},
    {"ShowErrors", cmd::guarded<cmdShowErrors>},
    {"LoadIcon", cmd::guarded<cmdLoadIcon>},
    {"SetMousePos", cmd::guarded<cmdSetMousePos>},
    {"GetMousePos", cmd::guarded<cmdGetMousePos>},
    {"ClickMouse", cmd::guarded<cmdClickMouse>},
    {"RegistryRead", cmd::guarded<cmdRegistryRead>},
    {"RegistryWrite", cmd::guarded<cmdRegistryWrite>},
    {"Exit", cmd::guarded<cmdExit>},
};

}  // namespace

std::optional<long long> dateToDayNumber(std::string_view date, std::string_view orderFormat) {
  std::optional<QDateTime> when = parseDate(date, orderFormat);
  if (!when || !when->isValid()) return std::nullopt;
  return kDayZero.daysTo(when->date());
}

std::string dayNumberToDate(long long day, std::string_view format) {
  const QDate date = kDayZero.addDays(day);
  if (!date.isValid()) return "Error";
  return formatDate(QDateTime(date, QTime(0, 0)), format);
}

long long randomUpTo(long long maximum) {
  std::uniform_int_distribution<long long> dist(std::min(0LL, maximum), std::max(0LL, maximum));
  return dist(generator());
}

void seedRandom(std::uint64_t seed) { generator().seed(seed); }

std::vector<QPoint> mousePath(QPoint from, QPoint to) {
  const long long dx = to.x() - from.x(), dy = to.y() - from.y();
  const long long steps = std::max(std::llabs(dx), std::llabs(dy)) / 8;
  std::vector<QPoint> path;
  // Each step lies on the straight line, rounded, so no axis passes its target or stalls.
  for (long long i = 1; i <= steps; ++i)
    path.emplace_back(from.x() + int(std::llround(double(dx) * double(i) / double(steps))),
                      from.y() + int(std::llround(double(dy) * double(i) / double(steps))));
  if (path.empty() || path.back() != to) path.push_back(to);
  return path;
}

std::string environmentValue(std::string_view name) {
  if (name.empty()) return {};
  const QString key = platform::fromCodePage(name);
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (env.contains(key)) return platform::toCodePage(env.value(key));
  for (const QString& k : env.keys())
    if (k.compare(key, Qt::CaseInsensitive) == 0) return platform::toCodePage(env.value(k));
  return windowsEnvironment(name);
}

void bindSystemCommands(ScriptRuntime& rt) { cmd::bindNamed(rt, kHandlers); }

}  // namespace rivaze::script
