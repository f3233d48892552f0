// ActionEvaluator: runs one action script line by line, tracking If/While/Loop blocks by
// skip states, dispatching commands to their handlers and reporting script errors.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/command.h"

namespace rivaze::script {

class ScriptRuntime;
class VarScope;
class DebugLink;
struct CommandGroup;
struct CommandRecord;

// Script error codes of the error routine (the message each one builds is in evaluator.cpp).
enum ScriptError : int {
  kErrMissingQuote = -1, kErrParamCount = -2, kErrLoopVariable = -3, kErrUnknownCommand = -4,
  kErrPageChangeRefused = -5, kErrNoSuchPage = -6, kErrFromWebPage = -7, kErrNoSuchLabel = -8,
  kErrNoSuchSubroutine = -9, kErrMathSyntax = -10, kErrNoSuchFile = -11, kErrNoSuchFunction = -12,
  kErrBadKey = -13, kErrMissingBrace = -14, kErrBadOperator = -15, kErrNoOperator = -16,
  kErrBadExpression = -17, kErrTestModeNavigation = -18, kErrExitOutsideLoop = -19,
  kErrSyntax = -100,       // any other code: "¡Error de sintaxis!"
  kErrTooDeep = -101,      // nesting beyond RunState::kMaxDepth
  kErrHandlerFailure = -102,  // a handler let a failure escape; the text is its own
};

// The text an error code builds (without the command word); arg fills the codes that take one.
std::string scriptErrorText(int code, std::string_view arg = {});

class ActionEvaluator {
 public:
  // Skip states: running, false If branch, ELSE branch after a true If, While body, Loop body.
  enum SkipState { kRunning = 0, kSkipIf = 1, kSkipElse = 2, kSkipWhile = 3, kSkipLoop = 4 };

  ActionEvaluator(ScriptRuntime& rt, std::string_view script, int flags, int eventCode,
                  int sourceKind, std::string_view sourceName);
  ~ActionEvaluator();
  ActionEvaluator(const ActionEvaluator&) = delete;
  ActionEvaluator& operator=(const ActionEvaluator&) = delete;

  // Runs from the current line until a stop condition.
  void run();

  // Positions the script after a label line (GoSub, label calls); false when there is none.
  bool positionAfterLabel(std::string_view label);
  // Line number (1-based) of the first line equal to the label, 0 when none.
  int findLabel(std::string_view label) const;

  ScriptRuntime& runtime() { return rt_; }
  const std::string& script() const { return script_; }
  int flags() const { return flags_; }
  int eventCode() const { return eventCode_; }
  int sourceKind() const { return sourceKind_; }
  const std::string& sourceName() const { return sourceName_; }
  int scriptNumber() const { return scriptNumber_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // Text of line n (1-based), empty beyond the script.
  const std::string& lineText(int n) const;

  // Current line number; setting it makes the next line executed n + 1.
  int currentLine() const { return line_; }
  void setCurrentLine(int n) { line_ = n; }
  // Lines to jump over after the next fetch (Menu).
  void setPendingSkip(int n) { pendingSkip_ = n; }

  SkipState skipState() const { return state_; }
  bool stopped() const { return stopCode_ != 0; }
  bool returned() const { return returnFlag_; }
  void requestReturn() { returnFlag_ = true; }
  // Stops the script after this line without a message (debugger answers, Exit).
  void stop() { stopCode_ = 1; }

  // Suspend: on raises the runtime-wide synchronous count, off takes back one of this
  // script's own raises; whatever is still raised is taken back when the script ends.
  void suspendEvents(bool on);

  // The error routine: [LastError] gets the command word, two CRs and the message (in a test
  // run the message alone, reported to the debugger) and the script stops.
  void reportError(int code, std::string_view arg = {});

  // Parameter preparation for raw-parameter commands: parameter i (1-based) of the current
  // line prepared with a kind, expression evaluation on or off; sets literal.
  std::string prepareParam(int i, int kind, bool evaluate, bool& literal);
  // Raw text of parameter i of the current line.
  const std::string& rawParam(int i) const;

  // The block commands (bound as handlers of their ids).
  void doIf(CommandCall& call);
  void doIfEx(CommandCall& call);
  void doWhile(CommandCall& call);
  void doWhileEx(CommandCall& call);
  void doLoop(CommandCall& call);
  void doExitBlock(bool loop);
  void doGotoLine(CommandCall& call);
  void doGoSub(CommandCall& call);
  void doDebugBreakPoint(CommandCall& call);

 private:
  struct Line;
  Line& line(int n) {
    auto& slot = cache_[static_cast<std::size_t>(n - 1)];
    return slot ? *slot : buildLine(n);
  }
  Line& buildLine(int n);
  // Runs line n; true when it was a quick line (no command ran, see RunState::betweenLines).
  bool runLine(int n);
  void dispatch(Line& ln);
  bool checkRefusals(Line& ln);
  int matchBlockUp(bool loop) const;
  int cachedMatch(Line& ln, int n, bool loop);
  void enterSkip(SkipState s);
  bool evaluateCondition(bool extended, CommandCall& call);
  void traceLine(int n, int kind);

  ScriptRuntime& rt_;
  DebugLink& debug_;   // the runtime's debugger link, looked up once
  std::string script_;
  std::vector<std::string> lines_;
  mutable std::vector<std::unique_ptr<Line>> cache_;
  int flags_;
  int eventCode_;
  int sourceKind_;
  std::string sourceName_;
  int scriptNumber_ = 0;
  unsigned generation_ = 0;
  int line_ = 0;
  int pendingSkip_ = 0;
  SkipState state_ = kRunning;
  int ifCount_ = 0;
  int whileCount_ = 0;
  int loopCount_ = 0;
  bool loopContinue_ = false;
  bool returnFlag_ = false;
  int stopCode_ = 0;
  int debugOff_ = 0;
  bool setSelf_ = false;
  std::string selfBefore_;   // [Self] before this script set it, given back at its end
  int ownSync_ = 0;
  bool tooDeep_ = false;
  Line* current_ = nullptr;
  std::unique_ptr<VarScope> setAsideScope_;
  // The parameters of the line being dispatched, kept between lines so that their texts keep
  // their storage (an evaluator never dispatches two lines at once: nested runs have their own).
  CommandCall call_;
};

// Binds the control-flow commands (If, IfEx, While, WhileEx, Loop, ExitWhile, ExitLoop,
// GotoLine, GoSub, Return, DebugBreakPoint) and Math.
void bindControlCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
