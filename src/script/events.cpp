// Run requests, posted actions and the processing of pending events between script lines.
#include "script/events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <ctime>

#include "platform/codepage.h"
#include "script/evaluator.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

// Whether an event is mouse, keyboard or menu input.
bool isUserInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}


namespace {

// Longest time script lines run without looking at the event queue when nothing was posted:
// input, timers and paints get in at least every 4 ms.
constexpr long long kTimeSliceNs = 4'000'000;
// Quick lines run between two reads of the clock at most; a quick line takes well under a
// microsecond, so the slice is still kept to within a few microseconds.
constexpr unsigned kQuickLinesPerRead = 16;

#ifdef CLOCK_MONOTONIC_COARSE
// Whether the coarse monotonic clock ticks at least once a time slice. Reading it costs a
// fraction of a precise reading (the run loop reads it after nearly every line), and a tick
// no longer than the slice still sees every line of a slice or more: such a line crosses a
// tick, so the coarse difference reaches the slice too.
bool coarseClockFits() {
  timespec res{};
  return clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec > 0 &&
         res.tv_nsec <= kTimeSliceNs;
}
#endif

// Monotonic nanoseconds for the time slice: the coarse clock where it fits, else the steady one.
long long nowNs() {
#ifdef CLOCK_MONOTONIC_COARSE
  static const bool coarse = coarseClockFits();
  timespec t{};
  if (coarse && clock_gettime(CLOCK_MONOTONIC_COARSE, &t) == 0)
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#endif
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Trims blanks and control characters at both ends.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Processes everything pending, then handles one more event without waiting for one; only
// the interface thread does this.
void pumpEvents() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

QEvent::Type runActionEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kRunActionMessage));
  return type;
}

void RunState::newGeneration() {
  ++generation_;
  aborted_ = false;
  syncCount_ = 0;
}

void RunState::setSubroutineScript(std::string_view text) {
  subroutineScript_.assign(text);
  labels_.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::string_view ln = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view t = trimBlanks(ln);
    if (!t.empty() && t.front() == ':') labels_.emplace_back(t);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool RunState::hasLabel(std::string_view label) const {
  std::string want = labelLine(label);
  for (const auto& l : labels_)
    if (platform::equalsNoCase(l, want)) return true;
  return false;
}

void RunState::betweenLines(bool afterQuickLine) {
  if (hooks_.restartIdleTimer) hooks_.restartIdleTimer();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (syncCount_ > 0) {
    // Only a waiting Esc gets in, so that it can close the publication.
    if (hooks_.escapeMayClose && hooks_.escapePending && hooks_.escapeMayClose() && hooks_.escapePending())
      pumpEvents();
    return;
  }
  // Pending events are handled between every two lines. Asking the event loop costs far more
  // than a fast line, so it is asked when something is known to wait (a posted action) or when
  // a time slice has passed since it was last asked: input and timers that came due meanwhile
  // (a slow line is enough) get in before the next line, and a long run of fast lines still
  // lets them in every few milliseconds. A quick line adds nothing worth a clock reading, so
  // after one the clock is read only once every kQuickLinesPerRead of them.
  if (pendingPosted_ > 0 || eventWaiting_) {
    quickLines_ = 0;
  } else {
    if (afterQuickLine && ++quickLines_ < kQuickLinesPerRead) return;
    quickLines_ = 0;
    if (nowNs() - lastPumpNs_ < kTimeSliceNs) return;
  }
  eventWaiting_ = false;
  pumpEvents();
  // What that handled may have posted its own scripts (a timer's tick, a click): they run now
  // too, before the next line.
  if (pendingPosted_ > 0) pumpEvents();
  lastPumpNs_ = nowNs();
}

void RunState::reset() {
  aborted_ = false;
  ++generation_;
  syncCount_ = 0;
  eventWaiting_ = false;
  testRunMode_ = 0;
  subroutineScript_.clear();
  labels_.clear();
  hooks_ = ShellHooks{};
}

RunActionEvent::RunActionEvent(ScriptRuntime& rt, std::string text, int kind, int flags, int sourceKind,
                               std::string sourceName)
    : QEvent(runActionEventType()), text_(std::move(text)), kind_(kind), flags_(flags),
      sourceKind_(sourceKind), sourceName_(std::move(sourceName)), state_(&rt.runState()),
      alive_(rt.lifetime()) {
  ++state_->pendingPosted_;
}

RunActionEvent::~RunActionEvent() {
  if (!alive_.expired()) state_->lowerPosted(this);
}

// Only the count the event is in goes down, once.
void RunState::lowerPosted(RunActionEvent* e) {
  if (!e->counted_ || e->state_ != this) return;
  e->counted_ = false;
  if (pendingPosted_ > 0) --pendingPosted_;
}

void discardRunAction(QEvent* event) {
  if (event->type() != runActionEventType()) return;
  auto* e = static_cast<RunActionEvent*>(event);
  if (!e->alive_.expired()) e->state_->lowerPosted(e);
}

bool runScript(ScriptRuntime& rt, const RunRequest& request) {
  RunState& st = rt.runState();
  if (st.aborted() || request.script.empty()) return false;
  if (st.depth() >= RunState::kMaxDepth) return false;
  ActionEvaluator ev(rt, request.script, request.flags, request.eventCode, request.sourceKind,
                     request.sourceName);
  ev.run();
  return true;
}

bool runScript(ScriptRuntime& rt, std::string_view script, std::string_view sourceName, int flags,
               int eventCode) {
  RunRequest r;
  r.script.assign(script);
  r.sourceName.assign(sourceName);
  r.flags = flags;
  r.eventCode = eventCode;
  r.sourceKind = (eventCode == kEventPageEnter || eventCode == kEventPageExit) ? kSourcePage
                                                                              : kSourcePublication;
  return runScript(rt, r);
}

bool callLabel(ScriptRuntime& rt, std::string_view label, int flags) {
  RunState& st = rt.runState();
  if (st.aborted() || st.depth() >= RunState::kMaxDepth) return false;
  ActionEvaluator ev(rt, st.subroutineScript(), flags, kEventSubroutine, kSourcePublication,
                     trimmed(label));
  if (!ev.positionAfterLabel(label)) return false;
  ev.run();
  return true;
}

void postAction(ScriptRuntime& rt, QObject* target, std::string_view text, int kind, int flags, int sourceKind,
                std::string_view sourceName) {
  if (!target || text.empty()) return;
  QCoreApplication::postEvent(target, new RunActionEvent(rt, std::string(text), kind, flags, sourceKind,
                                                         std::string(sourceName)));
}

bool handleRunAction(ScriptRuntime& rt, QEvent* event) {
  if (event->type() != runActionEventType()) return false;
  auto* e = static_cast<RunActionEvent*>(event);
  discardRunAction(e);
  if (rt.runState().aborted()) return true;
  if (e->kind() == kPostedLabelKind) {
    callLabel(rt, e->text(), e->flags());
  } else {
    RunRequest r;
    r.script = e->text();
    r.flags = e->flags();
    r.eventCode = e->kind();
    r.sourceKind = e->sourceKind();
    r.sourceName = e->sourceName();
    runScript(rt, r);
  }
  return true;
}

bool ActionReceiver::event(QEvent* e) {
  if (handleRunAction(rt_, e)) return true;
  return QObject::event(e);
}

namespace shell_events {

void startup(ScriptRuntime& rt, std::string_view startupAction) {
  runScript(rt, startupAction, {}, 0, kEventStartup);
}

bool shutdown(ScriptRuntime& rt, std::string_view shutdownAction, std::string_view source) {
  auto& vars = rt.vars();
  vars.set("[ShutdownStatus]", "TRUE");
  vars.set("[ShutdownSource]", source);
  runScript(rt, shutdownAction, {}, 0, kEventShutdown);
  bool allowed = platform::equalsNoCase(trimmed(vars.valueOf("[ShutdownStatus]")), "TRUE");
  vars.set("[ShutdownStatus]", "");
  vars.set("[ShutdownSource]", "");
  return allowed;
}

void pageEnter(ScriptRuntime& rt, std::string_view enterAction, std::string_view pageName) {
  runScript(rt, enterAction, pageName, 0, kEventPageEnter);
}

void pageExit(ScriptRuntime& rt, std::string_view exitAction, std::string_view pageName) {
  runScript(rt, exitAction, pageName, kFlagNoPageChange, kEventPageExit);
}

void pageChange(ScriptRuntime& rt, std::string_view pageChangeAction) {
  runScript(rt, pageChangeAction, {}, kFlagNoPageChange, kEventPageChange);
}

void menuItem(ScriptRuntime& rt, std::string_view action, std::string_view itemName,
              std::string_view menuVar, bool checked, bool trayMenu) {
  if (!trimmed(menuVar).empty()) rt.vars().set(menuVar, checked ? "Checked" : "");
  if (!action.empty()) runScript(rt, action, itemName, 0, trayMenu ? kEventTrayMenu : kEventMainMenu);
}

void activation(ScriptRuntime& rt, std::string_view action, bool activated) {
  if (QCoreApplication::instance()) pumpEvents();
  runScript(rt, action, {}, 0, activated ? kEventActivate : kEventDeactivate);
}

void idleReturn(ScriptRuntime& rt, std::string_view returnAction) {
  runScript(rt, returnAction, {}, 0, kEventIdleReturn);
}

void ddeMacro(ScriptRuntime& rt, std::string_view line) {
  runScript(rt, line, {}, 0, kEventDdeMacro);
}

void external(ScriptRuntime& rt, std::string_view text) {
  RunRequest r;
  r.script.assign(text);
  r.eventCode = kEventExternal;
  r.sourceKind = kSourceExternal;
  runScript(rt, r);
}

void commandLineHandOver(ScriptRuntime& rt, QObject* mainReceiver) {
  static constexpr std::string_view kLabel = "CommandLine_OnChange";
  if (rt.runState().hasLabel(kLabel)) postAction(rt, mainReceiver, kLabel, kPostedLabelKind, 0);
}

}  // namespace shell_events

}  // namespace rivaze::script
