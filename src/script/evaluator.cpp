// The run loop: line fetch, skip states of If/While/Loop blocks, block matching, GotoLine,
// GoSub, Return, dispatch to handlers and the error routine.
#include "script/evaluator.h"

#include <QString>
#include <QStringList>
#include <charconv>
#include <exception>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "script/cmd_common.h"
#include "script/condition.h"
#include "script/debuglink.h"
#include "script/events.h"
#include "script/expression.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

namespace {

// Ids of the commands the run loop itself knows.
enum : int {
  kIdGotoLine = 22, kIdIf = 23, kIdMath = 26, kIdSetVar = 46, kIdWhile = 56, kIdCall = 70,
  kIdGoSub = 118, kIdReturn = 119, kIdLoop = 123, kIdDefineVar = 142, kIdWhileEx = 155,
  kIdIfEx = 167, kIdExitLoop = 168, kIdExitWhile = 169, kIdDebugBreakPoint = 188,
};

// Commands that receive their parameters unprepared.
constexpr int kRawIds[] = {kIdMath, kIdSetVar, kIdCall, kIdDefineVar, kIdWhileEx, kIdIfEx};

// Commands that change the page.
constexpr std::string_view kPageChanging[] = {
  "GotoPage", "GotoPageNum", "GotoPrevPage", "GotoNextPage", "GotoFirstPage", "GotoLastPage",
  "ReturnToPage", "StartSlideShow", "PauseSlideShow", "StopSlideShow",
};

// Commands refused in scripts started from a link in a web page.
constexpr std::string_view kWebRefused[] = {
  "DOSCommand", "ExecuteAddOn", "FileCopy", "FileDelLine", "FileErase", "FileInsLine", "FileRead",
  "FileWrite", "SendKeys", "SaveVariables", "CreateFolder", "RegistryRead", "RegistryWrite",
  "SendMail", "ExtractFile", "ClickMouse", "Run", "RemoveFolder", "Suspend", "RunFolvane",
  "RunInRectangle", "DownloadFile",
};

// Error codes, the message each builds, and how the argument enters it.
enum class ArgUse { None, Format, QuotedCr, QuotedCrCr, Own };
struct ErrorText { int code; int message; ArgUse use; };
constexpr ErrorText kErrorTexts[] = {
  {kErrMissingQuote, 241, ArgUse::None},      {kErrParamCount, 239, ArgUse::Format},
  {kErrLoopVariable, 254, ArgUse::None},      {kErrUnknownCommand, 247, ArgUse::None},
  {kErrPageChangeRefused, 255, ArgUse::None}, {kErrNoSuchPage, 246, ArgUse::QuotedCr},
  {kErrFromWebPage, 321, ArgUse::Format},     {kErrNoSuchLabel, 244, ArgUse::None},
  {kErrNoSuchSubroutine, 240, ArgUse::None},  {kErrMathSyntax, 323, ArgUse::None},
  {kErrNoSuchFile, 232, ArgUse::QuotedCrCr},  {kErrNoSuchFunction, 245, ArgUse::QuotedCr},
  {kErrBadKey, 336, ArgUse::None},            {kErrMissingBrace, 337, ArgUse::None},
  {kErrBadOperator, 338, ArgUse::Format},     {kErrNoOperator, 339, ArgUse::None},
  {kErrBadExpression, 340, ArgUse::None},     {kErrTestModeNavigation, 345, ArgUse::None},
  {kErrExitOutsideLoop, 346, ArgUse::None},   {kErrHandlerFailure, 0, ArgUse::Own},
};

template <std::size_t N>
bool inNames(const std::string_view (&names)[N], std::string_view name) {
  for (auto n : names)
    if (platform::equalsNoCase(n, name)) return true;
  return false;
}

// Splits a script into lines at CR, LF or CR LF (a final line break ends the last line).
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) {
      out.emplace_back(text.substr(i));
      break;
    }
    out.emplace_back(text.substr(i, e - i));
    i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return out;
}

// Reads a whole number (blanks around it, an optional sign); false when it is not one.
bool readWhole(std::string_view text, long long& out) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() &&
         out >= -2147483648LL && out <= 2147483647LL;
}

long long wholeOrZero(std::string_view text) {
  long long v = 0;
  return readWhole(text, v) ? v : 0;
}

ActionEvaluator* evaluatorOf(CommandCall& call) { return call.ev; }

}  // namespace

std::string scriptErrorText(int code, std::string_view arg) {
  for (const auto& e : kErrorTexts) {
    if (e.code != code) continue;
    switch (e.use) {
      case ArgUse::None: return message(e.message);
      case ArgUse::Format: return messageWith(e.message, arg);
      case ArgUse::QuotedCr: return "\"" + std::string(arg) + "\"\r" + message(e.message);
      case ArgUse::QuotedCrCr: return "\"" + std::string(arg) + "\"\r\r" + message(e.message);
      case ArgUse::Own: return std::string(arg);
    }
  }
  if (code == kErrTooDeep) return "Demasiados niveles de acciones anidadas.";
  return message(242);
}

// What the run loop keeps of a line once it has been classified.
struct ActionEvaluator::Line {
  enum class Role { None, If, While, Loop };
  ParsedLine parsed;
  std::array<ParamPlan, 10> plans;   // of the split parameters (command lines)
  std::string upperWord;   // command word folded to capitals, for block matching
  FoundCommand found;
  Role role = Role::None;
  bool raw = false;
  bool pageChanging = false;
  bool webRefused = false;
  int matchUp = -1;        // block matching result of an ENDWHILE/ENDLOOP line, once searched
};

ActionEvaluator::ActionEvaluator(ScriptRuntime& rt, std::string_view script, int flags, int eventCode,
                                 int sourceKind, std::string_view sourceName)
    : rt_(rt), debug_(rt.debug()), script_(script), lines_(splitLines(script)), flags_(flags), eventCode_(eventCode),
      sourceKind_(sourceKind), sourceName_(sourceName), call_{rt, this} {
  RunState& st = rt_.runState();
  cache_.resize(lines_.size());
  scriptNumber_ = ++st.depth_;
  generation_ = st.generation();
  if (eventCode >= 1 && eventCode <= 25 && rt_.self() != sourceName_) {
    selfBefore_ = rt_.self();
    rt_.setSelf(sourceName_);
    setSelf_ = true;
  }
  setAsideScope_ = rt_.vars().beginLocalFrame();
  if (flags & kFlagSynchronous) {
    st.raiseSync();
    ownSync_ = 1;
  }
  DebugLink& dl = debug_;
  dl.autoload();
  if (dl.active() && !platform::startsWithNoCase(script_, "DebugOff")) {
    if (scriptNumber_ == 1) dl.addAction(scriptNumber_, {}, kTraceNewScript);
    dl.actionStart(scriptNumber_, sourceName_, sourceKind_, eventCode_);
  }
}

ActionEvaluator::~ActionEvaluator() {
  RunState& st = rt_.runState();
  // An object's script that ran nested inside another object's script (an event handled
  // during its Delay or between its lines) gives that script its [Self] back; at the top
  // level this empties it.
  if (setSelf_) rt_.setSelf(selfBefore_);
  rt_.vars().endLocalFrame(std::move(setAsideScope_));
  st.lowerSync(ownSync_);
  if (st.depth_ > 0) --st.depth_;
}

void ActionEvaluator::suspendEvents(bool on) {
  RunState& st = rt_.runState();
  if (on) {
    st.raiseSync();
    ++ownSync_;
  } else if (ownSync_ > 0) {
    st.lowerSync();
    --ownSync_;
  }
}

const std::string& ActionEvaluator::lineText(int n) const {
  static const std::string empty;
  return n >= 1 && n <= lineCount() ? lines_[static_cast<std::size_t>(n - 1)] : empty;
}

// The classified form of line n, built on its first visit (line() finds it afterwards).
ActionEvaluator::Line& ActionEvaluator::buildLine(int n) {
  auto& slot = cache_[static_cast<std::size_t>(n - 1)];
  slot = std::make_unique<Line>();
  Line& ln = *slot;
  ln.parsed = parseLine(lines_[static_cast<std::size_t>(n - 1)]);
  ln.upperWord = platform::toUpper(commandWord(currentLineText(lines_[static_cast<std::size_t>(n - 1)])));
  // A line that begins with a double quote has no command word and does nothing.
  if (ln.parsed.kind == LineKind::Command && ln.parsed.word.empty()) ln.parsed.kind = LineKind::Empty;
  if (ln.parsed.kind == LineKind::Command) {
    for (int i = 0; i < ln.parsed.split.count; ++i)
      ln.plans[static_cast<std::size_t>(i)] = planParameter(ln.parsed.split.p[static_cast<std::size_t>(i)]);
    ln.found = rt_.registry().findCommand(ln.parsed.word);
    if (ln.found && ln.found.group->builtin()) {
      int id = ln.found.record->id;
      if (id == kIdIf || id == kIdIfEx) ln.role = Line::Role::If;
      else if (id == kIdWhile || id == kIdWhileEx) ln.role = Line::Role::While;
      else if (id == kIdLoop) ln.role = Line::Role::Loop;
      for (int r : kRawIds) ln.raw = ln.raw || r == id;
      ln.pageChanging = inNames(kPageChanging, ln.found.record->name);
      ln.webRefused = inNames(kWebRefused, ln.found.record->name);
    }
  }
  return ln;
}

void ActionEvaluator::run() {
  RunState& st = rt_.runState();
  bool first = true;
  bool quick = true;  // the line just run ran no command
  while (!tooDeep_) {
    if (!first) st.betweenLines(quick);
    else if (st.hooks().restartIdleTimer) st.hooks().restartIdleTimer();
    first = false;
    // The line is fetched first; a pending skip then moves the line number past the lines
    // that follow it.
    int fetched = ++line_;
    if (pendingSkip_) {
      line_ += pendingSkip_;
      pendingSkip_ = 0;
    }
    quick = fetched < 1 || fetched > lineCount() || runLine(fetched);
    // A script that runs off its last line still lets pending events in once before it ends
    // (the fetch after the last line is empty); Return, an error, an abort or a jump past
    // the end end it at once.
    if (line_ > lineCount() || returnFlag_ || stopCode_ || st.aborted() || st.generation() != generation_)
      break;
  }
}

// Acts on one line according to its class and the skip state.
bool ActionEvaluator::runLine(int n) {
  Line& ln = line(n);
  current_ = &ln;
  int traceKind = state_ == kRunning ? kTraceExecuted : kTraceSkipped;
  bool quick = true;
  switch (ln.parsed.kind) {
    case LineKind::Empty:
      return true;
    case LineKind::Comment:
    case LineKind::Label:
      traceKind = kTraceNote;
      break;
    case LineKind::Keyword:
      switch (ln.parsed.keyword) {
        case Keyword::DebugOff: ++debugOff_; break;
        case Keyword::DebugOn: if (debugOff_ > 0) --debugOff_; break;
        case Keyword::Else:
          if (state_ == kRunning) enterSkip(kSkipElse);
          else if (state_ == kSkipIf && ifCount_ == 0) state_ = kRunning;
          break;
        case Keyword::EndIf:
          if (state_ == kSkipIf || state_ == kSkipElse) {
            if (ifCount_ > 0) --ifCount_;
            else state_ = kRunning;
          }
          break;
        case Keyword::EndWhile:
          if (state_ == kRunning) {
            if (int m = cachedMatch(ln, n, false)) line_ = m - 1;
          } else if (state_ == kSkipWhile) {
            if (whileCount_ > 0) --whileCount_;
            else state_ = kRunning;
          }
          break;
        case Keyword::EndLoop:
          if (state_ == kRunning) {
            if (int m = cachedMatch(ln, n, true)) {
              line_ = m - 1;
              loopContinue_ = true;
            }
          } else if (state_ == kSkipLoop) {
            if (loopCount_ > 0) --loopCount_;
            else state_ = kRunning;
          }
          break;
        case Keyword::None: break;
      }
      break;
    case LineKind::Command:
      if (!ln.found) {
        quick = false;
        reportError(kErrUnknownCommand);
      } else if (state_ == kRunning) {
        quick = false;
        dispatch(ln);
      } else if ((state_ == kSkipIf || state_ == kSkipElse) && ln.role == Line::Role::If) {
        ++ifCount_;
      } else if (state_ == kSkipWhile && ln.role == Line::Role::While) {
        ++whileCount_;
      } else if (state_ == kSkipLoop && ln.role == Line::Role::Loop) {
        ++loopCount_;
      }
      break;
  }
  if (debugOff_ == 0 && debug_.active()) {
    traceLine(n, traceKind);
    quick = false;  // the debugger may have held the line
  }
  return quick;
}

// Tells the debugger link about a line and that it is done.
void ActionEvaluator::traceLine(int n, int kind) {
  debug_.addAction(scriptNumber_, line(n).parsed.text, kind);
  debug_.actionComplete(this);
}

// Web-page and page-change refusals; true when the command may run.
bool ActionEvaluator::checkRefusals(Line& ln) {
  bool plugin = !ln.found.group->builtin();
  if ((flags_ & kFlagFromWebPage) && (plugin || ln.webRefused)) {
    reportError(kErrFromWebPage, ln.found.record->name);
    return false;
  }
  return true;
}

// Splits, checks and prepares a command line, then runs its handler.
void ActionEvaluator::dispatch(Line& ln) {
  if (!checkRefusals(ln)) return;
  const CommandRecord& rec = *ln.found.record;
  const SplitLine& sp = ln.parsed.split;
  if (sp.missingQuote) {
    reportError(kErrMissingQuote);
    return;
  }
  bool plugin = !ln.found.group->builtin();
  bool countOk = (!plugin && rec.id == kIdCall) ? sp.count >= 1 : (sp.count >= rec.min && sp.count <= rec.max);
  if (!countOk) {
    reportError(kErrParamCount, std::to_string(rec.min));
    return;
  }
  if (ln.pageChanging) {
    if (rt_.runState().testRunMode() == 1) {
      reportError(kErrTestModeNavigation);
      return;
    }
    if (flags_ & kFlagNoPageChange) {
      reportError(kErrPageChangeRefused);
      return;
    }
  }
  CommandCall& call = call_;
  call.id = rec.id;
  call.count = sp.count;
  call.literal.fill(false);
  const auto given = static_cast<std::size_t>(sp.count);
  for (std::size_t i = given; i < call.p.size(); ++i)
    if (!call.p[i].empty()) call.p[i].clear();
  if (ln.raw)
    for (std::size_t i = 0; i < given; ++i) call.p[i].assign(sp.p[i]);
  // Commands that prepare their own parameters get the plans of the raw texts.
  struct PlansFor {
    CommandCall& call;
    PlansFor(CommandCall& c, const ParamPlan* plans) : call(c) { call.plans = plans; }
    ~PlansFor() { call.plans = nullptr; }
  } plansFor(call, ln.raw ? ln.plans.data() : nullptr);
  try {
    // Prepared straight from the line's texts into the call's (their storage is reused).
    if (!ln.raw)
      for (std::size_t i = 0; i < given; ++i)
        call.literal[i] =
            prepareParameterFrom(rt_, sp.p[i], call.p[i], rec.kind(static_cast<int>(i) + 1), true, ln.plans[i]);
    if (plugin) {
      auto& hook = rt_.runState().pluginCommand();
      if (hook) hook(call, *ln.found.group, rec);
      else rt_.setLastError(rec.name + ": plug-in commands are not available in this player.");
    } else {
      if (!rt_.handler(rec.id) && debug_.active())
        debug_.addAction(scriptNumber_, rec.name + ": not available in this player", kTraceNote);
      rt_.dispatch(call);
    }
    // Commands other than the plain ones (variables, expressions, strings, files, control)
    // may have posted window messages (a menu command, a window closing): like every pending
    // event they are handled before the next line.
    if (plugin || !rt_.objectFree(rec.id)) rt_.runState().eventPosted();
  } catch (const std::exception& e) {
    reportError(kErrHandlerFailure, failureText(e));
  } catch (...) {
    reportError(kErrHandlerFailure, message(228));
  }
}

void ActionEvaluator::reportError(int code, std::string_view arg) {
  std::string msg = scriptErrorText(code, arg);
  DebugLink& dl = debug_;
  RunState& st = rt_.runState();
  if (dl.handlesErrors()) {
    bool shown = rt_.showErrors();
    rt_.setShowErrors(false);
    rt_.setLastError(msg);
    rt_.setShowErrors(shown);
    if (st.hooks().suspendObjects) st.hooks().suspendObjects(true);
    int answer = dl.errorReport(script_, msg, sourceName_, false, line_, eventCode_);
    if (st.hooks().suspendObjects) st.hooks().suspendObjects(false);
    if (answer == kDebugStopScript) {
      stopCode_ = 1;
    } else if (answer == kDebugAbort) {
      stopCode_ = 1;
      if (eventCode_ != kEventShutdown) {
        st.setAborted(true);
        if (st.hooks().closeMainWindow) st.hooks().closeMainWindow();
      }
    }
    return;
  }
  std::string word = current_ ? std::string(commandWord(current_->parsed.text)) : std::string();
  std::string text = word + "\r\r" + msg;
  rt_.setLastError(text);
  stopCode_ = 1;
}

int ActionEvaluator::findLabel(std::string_view label) const {
  std::string want = labelLine(label);
  for (int i = 1; i <= lineCount(); ++i)
    if (platform::equalsNoCase(trimBlanks(lines_[static_cast<std::size_t>(i - 1)]), want)) return i;
  return 0;
}

bool ActionEvaluator::positionAfterLabel(std::string_view label) {
  int n = findLabel(label);
  if (n == 0) return false;
  line_ = n;
  return true;
}

// Block match of an ENDWHILE/ENDLOOP line n: searched once, since lines never change (a line
// reached through a pending skip is searched from the moved line number, without caching).
int ActionEvaluator::cachedMatch(Line& ln, int n, bool loop) {
  if (line_ != n) return matchBlockUp(loop);
  if (ln.matchUp < 0) ln.matchUp = matchBlockUp(loop);
  return ln.matchUp;
}

// Searches upward for the While/WhileEx (or Loop) enclosing the current line; 0 when none.
int ActionEvaluator::matchBlockUp(bool loop) const {
  auto* self = const_cast<ActionEvaluator*>(this);
  int depth = 0;
  for (int i = line_ - 1; i >= 1; --i) {
    const std::string& w = self->line(i).upperWord;
    bool end = loop ? w == "ENDLOOP" : (w == "ENDWHILE" || w == "ENDWHILEEX");
    bool open = loop ? w == "LOOP" : (w == "WHILE" || w == "WHILEEX");
    if (end) ++depth;
    else if (open) {
      if (depth > 0) --depth;
      else return i;
    }
  }
  return 0;
}

void ActionEvaluator::enterSkip(SkipState s) {
  state_ = s;
  if (s == kSkipIf || s == kSkipElse) ifCount_ = 0;
  else if (s == kSkipWhile) whileCount_ = 0;
  else if (s == kSkipLoop) loopCount_ = 0;
}

const std::string& ActionEvaluator::rawParam(int i) const {
  static const std::string empty;
  if (!current_ || i < 1 || i > current_->parsed.split.count) return empty;
  return current_->parsed.split.p[static_cast<std::size_t>(i - 1)];
}

std::string ActionEvaluator::prepareParam(int i, int kind, bool evaluate, bool& literal) {
  std::string s = rawParam(i);
  literal = prepareParameter(rt_, s, kind, evaluate);
  return s;
}

// Evaluates the condition of If/While (prepared operands) or IfEx/WhileEx (raw text).
bool ActionEvaluator::evaluateCondition(bool extended, CommandCall& call) {
  const auto extendedCondition = [&] {
    OperandPreparer prep = [this](std::string_view raw, bool& literal) {
      std::string s(raw);
      literal = prepareParameter(rt_, s, kKindMixed, true);
      return s;
    };
    return script::evaluateCondition(call.param(1), prep, rt_.decimalSymbol());
  };
  // The result is built in place (no default result assigned over).
  const ConditionResult r =
      extended ? extendedCondition()
               : evaluateComparison(call.param(1), call.isLiteral(1), call.param(2), call.param(3),
                                    call.isLiteral(3), rt_.decimalSymbol());
  if (r.error) {
    reportError(r.error, r.errorArg);
    return true;
  }
  return r.value;
}

void ActionEvaluator::doIf(CommandCall& call) {
  if (!evaluateCondition(false, call)) enterSkip(kSkipIf);
}

void ActionEvaluator::doIfEx(CommandCall& call) {
  if (!evaluateCondition(true, call)) enterSkip(kSkipIf);
}

void ActionEvaluator::doWhile(CommandCall& call) {
  if (!evaluateCondition(false, call)) enterSkip(kSkipWhile);
}

void ActionEvaluator::doWhileEx(CommandCall& call) {
  if (!evaluateCondition(true, call)) enterSkip(kSkipWhile);
}

void ActionEvaluator::doLoop(CommandCall& call) {
  const std::string& var = call.param(3);
  if (!loopContinue_) {
    if (var.empty()) {
      reportError(kErrLoopVariable);
      return;
    }
    rt_.vars().set(var, std::to_string(wholeOrZero(call.param(1))));
    return;
  }
  loopContinue_ = false;
  long long from = wholeOrZero(call.param(1));
  long long to = wholeOrZero(call.param(2));
  long long value = var.empty() ? 0 : wholeOrZero(rt_.vars().valueOf(var));
  if (from < to ? value < to : value > to) {
    rt_.vars().set(var, std::to_string(from < to ? value + 1 : value - 1));
  } else {
    enterSkip(kSkipLoop);
  }
}

void ActionEvaluator::doExitBlock(bool loop) {
  if (matchBlockUp(loop)) enterSkip(loop ? kSkipLoop : kSkipWhile);
  else reportError(kErrExitOutsideLoop);
}

void ActionEvaluator::doGotoLine(CommandCall& call) {
  long long n = 0;
  if (readWhole(call.param(1), n)) {
    // A target past the end (two lines beyond the last at most, so the number cannot overflow)
    // ends the script; the line just after the last one is an empty fetch first.
    line_ = static_cast<int>(n < 1 ? 1 : (n > lineCount() + 2 ? lineCount() + 2 : n)) - 1;
    return;
  }
  int target = findLabel(call.param(1));
  if (target == 0) reportError(kErrNoSuchLabel);
  else line_ = target - 1;
}

void ActionEvaluator::doGoSub(CommandCall& call) {
  RunState& st = rt_.runState();
  if (st.depth() >= RunState::kMaxDepth) {
    reportError(kErrTooDeep);
    return;
  }
  bool found = false;
  {
    ActionEvaluator sub(rt_, st.subroutineScript(), flags_, kEventSubroutine, kSourcePublication,
                        trimBlanks(call.param(1)));
    found = sub.positionAfterLabel(call.param(1));
    if (found) sub.run();
  }
  if (!found) reportError(kErrNoSuchSubroutine);
}

void ActionEvaluator::doDebugBreakPoint(CommandCall& call) {
  RunState& st = rt_.runState();
  if (st.testRunMode() == 0) return;
  DebugLink& dl = debug_;
  if (!dl.handlesErrors()) {
    platform::messageBox("BreakPoint", platform::fromCodePage(call.param(1)),
                         {platform::fromCodePage(uiString(UiString::Ok))});
    return;
  }
  if (st.hooks().suspendObjects) st.hooks().suspendObjects(true);
  int answer = dl.errorReport(script_, call.param(1), sourceName_, true, line_, eventCode_);
  if (st.hooks().suspendObjects) st.hooks().suspendObjects(false);
  if (answer == kDebugStopScript) {
    stopCode_ = 1;
  } else if (answer == kDebugAbort) {
    stopCode_ = 1;
    if (eventCode_ != kEventShutdown) {
      st.setAborted(true);
      if (st.hooks().closeMainWindow) st.hooks().closeMainWindow();
    }
  }
}

namespace {

// Handlers of the control-flow commands; without a running script they do nothing.
void cmdIf(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doIf(c); }
void cmdIfEx(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doIfEx(c); }
void cmdWhile(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doWhile(c); }
void cmdWhileEx(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doWhileEx(c); }
void cmdLoop(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doLoop(c); }
void cmdExitWhile(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doExitBlock(false); }
void cmdExitLoop(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doExitBlock(true); }
void cmdGotoLine(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doGotoLine(c); }
void cmdGoSub(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doGoSub(c); }
void cmdReturn(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->requestReturn(); }
void cmdDebugBreakPoint(CommandCall& c) { if (auto* ev = evaluatorOf(c)) ev->doDebugBreakPoint(c); }

constexpr cmd::NamedHandler kControlBindings[] = {
  {"If", cmdIf}, {"IfEx", cmdIfEx}, {"While", cmdWhile}, {"WhileEx", cmdWhileEx},
  {"Loop", cmdLoop}, {"ExitWhile", cmdExitWhile}, {"ExitLoop", cmdExitLoop},
  {"GotoLine", cmdGotoLine}, {"GoSub", cmdGoSub}, {"Return", cmdReturn},
  {"DebugBreakPoint", cmdDebugBreakPoint},
};

}  // namespace

void bindControlCommands(ScriptRuntime& rt) {
  cmd::bindNamed(rt, kControlBindings);
  cmd::markObjectFree(rt, kControlBindings);
  bindExpressionCommands(rt);
}

}  // namespace rivaze::script
