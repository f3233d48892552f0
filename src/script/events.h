// Event scripts: run requests, a runtime's run state (abort flag, generation, nesting
// depth, synchronous count), posted actions carried as Qt custom events, the processing of
// pending events between two script lines, and the shell's event entry points.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

// Whether an event is mouse, keyboard or menu input (what a suspended run keeps out).
bool isUserInput(const QEvent* e);

class ScriptRuntime;
class ActionEvaluator;
class RunActionEvent;
struct CommandCall;
struct CommandGroup;
struct CommandRecord;

// Flags of a run request.
enum RunFlags : int { kFlagNoPageChange = 1, kFlagFromWebPage = 2, kFlagSynchronous = 4 };

// Source kinds beyond the object types 2-24.
enum SourceKind : int { kSourcePage = 25, kSourcePublication = 26, kSourceExternal = 27 };

// Event codes raised by the shell (object events 1-25 belong to the objects).
enum EventCode : int {
  kEventMainMenu = 23, kEventTrayMenu = 24,
  kEventPageEnter = 50, kEventPageExit = 51, kEventStartup = 52, kEventShutdown = 53,
  kEventActivate = 54, kEventDeactivate = 55, kEventPageChange = 56, kEventIdleReturn = 57,
  kEventSubroutine = 58, kEventDdeMacro = 59, kEventFunctionFile = 60, kEventExternal = 61,
};

// Kind of a posted action whose text is a label of the subroutine script.
inline constexpr int kPostedLabelKind = ':';

// Private message number of posted actions, and the Qt event type that carries them.
inline constexpr int kRunActionMessage = 1234;
QEvent::Type runActionEventType();

// Everything an evaluator is created with.
struct RunRequest {
  std::string script;
  int flags = 0;
  int eventCode = 0;
  int sourceKind = kSourcePublication;
  std::string sourceName;
};

// What the shell tells the language about itself; every member may stay empty in tests.
struct ShellHooks {
  std::function<void()> restartIdleTimer;        // restarts the idle timer when it runs
  std::function<bool()> escapeMayClose;          // "ALLOWESC" is Yes or a screen-saver run
  std::function<bool()> escapePending;           // an Esc key press waits for the main window
  std::function<void()> closeMainWindow;         // the debugger asked to end the publication
  std::function<void(bool)> suspendObjects;      // true: suspend all objects, false: resume
  QObject* actionReceiver = nullptr;             // the main window: posted actions and label calls
};

// State of one runtime's script runs (the runtime owns it; reset at every start of the main
// window).
class RunState {
 public:

  // Abort flag: set when a close is allowed; evaluators stop before their next line.
  bool aborted() const { return aborted_; }
  void setAborted(bool on) { aborted_ = on; }

  // Generation: moves on when a new publication replaces the running one.
  unsigned generation() const { return generation_; }
  // Starts a new generation: clears the abort flag and the synchronous count.
  void newGeneration();
  // Moves the generation on alone: every running script stops before its next line.
  void stopRunningScripts() { ++generation_; }

  // Nesting depth (evaluators alive) and the deepest nesting allowed.
  int depth() const { return depth_; }
  static constexpr int kMaxDepth = 400;

  // Scripts running without event processing between lines (flag 4, Suspend, deferred
  // page changes); lowering never goes below zero.
  int syncCount() const { return syncCount_; }
  void raiseSync() { ++syncCount_; }
  void lowerSync(int n = 1) { syncCount_ = syncCount_ > n ? syncCount_ - n : 0; }

  // Test-run mode of the publication (0 normal run; 1, 2 or 3 test runs).
  int testRunMode() const { return testRunMode_; }
  void setTestRunMode(int mode) { testRunMode_ = mode; }

  // The publication's subroutine script and its labels.
  const std::string& subroutineScript() const { return subroutineScript_; }
  void setSubroutineScript(std::string_view text);
  bool hasLabel(std::string_view label) const;

  ShellHooks& hooks() { return hooks_; }

  // Runs a plug-in command (installed by the plug-in loader); without it such commands set
  // [LastError] to a text saying they are not available.
  using PluginRunner = std::function<void(CommandCall&, const CommandGroup&, const CommandRecord&)>;
  PluginRunner& pluginCommand() { return pluginCommand_; }

  // Posted actions not yet delivered (between-lines processing looks at it).
  int pendingPosted() const { return pendingPosted_; }

  // Processing between two lines: cheap when nothing is pending (see events.cpp). A quick
  // line is one that did no work that could take long (a block keyword, an empty, comment or
  // skipped line): after it the clock is read only every few lines.
  void betweenLines(bool afterQuickLine = false);

  // An event that a script must see handled before its next line was posted outside the
  // posted-action queue (a window message of an object): the next line pumps the events.
  void eventPosted() { eventWaiting_ = true; }

  // Forgets all state (tests, shutdown).
  void reset();

  // Takes a posted action off the pending count (at delivery, or when it is discarded).
  void lowerPosted(RunActionEvent* e);

 private:
  friend class ActionEvaluator;
  friend class RunActionEvent;
  bool aborted_ = false;
  unsigned generation_ = 1;
  int depth_ = 0;
  int syncCount_ = 0;
  int testRunMode_ = 0;
  int pendingPosted_ = 0;
  long long lastPumpNs_ = 0;
  unsigned quickLines_ = 0;  // quick lines since the clock was last read
  bool eventWaiting_ = false;
  std::string subroutineScript_;
  std::vector<std::string> labels_;
  ShellHooks hooks_;
  PluginRunner pluginCommand_;
};

// A posted action: the text, its kind (an event code, or ':' for a label) and flags, plus the
// source the receiving object gives its scripts. It counts in the pending actions of the
// runtime it was posted for until it is delivered or discarded (a runtime gone by then is left
// alone).
class RunActionEvent : public QEvent {
 public:
  RunActionEvent(ScriptRuntime& rt, std::string text, int kind, int flags, int sourceKind = kSourcePublication,
                 std::string sourceName = {});
  ~RunActionEvent() override;

  const std::string& text() const { return text_; }
  int kind() const { return kind_; }
  int flags() const { return flags_; }
  int sourceKind() const { return sourceKind_; }
  const std::string& sourceName() const { return sourceName_; }

 private:
  std::string text_;
  int kind_;
  int flags_;
  int sourceKind_;
  std::string sourceName_;
  RunState* state_;                 // whose pending count it is in
  std::weak_ptr<const void> alive_; // expires with that runtime
  bool counted_ = true;             // still in that pending count
  friend class RunState;
  friend void discardRunAction(QEvent* event);
};

// Runs a script to its end unless the abort flag is set: source kind 25 for event codes 50
// and 51, else the given kind. Returns false when nothing ran.
bool runScript(ScriptRuntime& rt, const RunRequest& request);
// The main window's "Run script": source kind from the event code, as above.
bool runScript(ScriptRuntime& rt, std::string_view script, std::string_view sourceName, int flags,
               int eventCode);
// Runs the subroutine script from the line after a label; false when there is no such label.
bool callLabel(ScriptRuntime& rt, std::string_view label, int flags);
// Posts an action of a runtime to a receiver (nothing for an empty text); it runs in posting
// order when the interface thread handles events.
void postAction(ScriptRuntime& rt, QObject* target, std::string_view text, int kind, int flags,
                int sourceKind = kSourcePublication, std::string_view sourceName = {});
// Handles a posted action at its receiver: a label kind calls the label, any other kind runs
// the text with that event code. Returns false for other events.
bool handleRunAction(ScriptRuntime& rt, QEvent* event);
// Takes a posted action off its runtime's pending count without running it (a receiver that
// drops it).
void discardRunAction(QEvent* event);

// A receiver that runs the posted actions sent to it (the main window's role, and tests').
class ActionReceiver : public QObject {
 public:
  explicit ActionReceiver(ScriptRuntime& rt, QObject* parent = nullptr) : QObject(parent), rt_(rt) {}
  bool event(QEvent* e) override;

 private:
  ScriptRuntime& rt_;
};

// The shell's event entry points, each a Run script with the context of its event.
namespace shell_events {
void startup(ScriptRuntime& rt, std::string_view startupAction);
// Runs the shutdown action with [ShutdownStatus] "True" and [ShutdownSource] set; returns whether
// the close may go on ([ShutdownStatus] still reads as true afterwards).
bool shutdown(ScriptRuntime& rt, std::string_view shutdownAction, std::string_view source);
void pageEnter(ScriptRuntime& rt, std::string_view enterAction, std::string_view pageName);
void pageExit(ScriptRuntime& rt, std::string_view exitAction, std::string_view pageName);
void pageChange(ScriptRuntime& rt, std::string_view pageChangeAction);
// Stores "Checked" or "" in the item's variable, then runs its action (event 23 or 24).
void menuItem(ScriptRuntime& rt, std::string_view action, std::string_view itemName,
              std::string_view menuVar, bool checked, bool trayMenu);
void activation(ScriptRuntime& rt, std::string_view action, bool activated);
void idleReturn(ScriptRuntime& rt, std::string_view returnAction);
void ddeMacro(ScriptRuntime& rt, std::string_view line);
void external(ScriptRuntime& rt, std::string_view text);
// Posts the call of "CommandLine_OnChange" to the main window's receiver.
void commandLineHandOver(ScriptRuntime& rt, QObject* mainReceiver);
}  // namespace shell_events

}  // namespace rivaze::script
