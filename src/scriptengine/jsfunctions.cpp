// Function files in JavaScript on QJSEngine: bridge, watchdog and the Call runner.
#include "scriptengine/jsfunctions.h"

#include <QJSEngine>
#include <QJSValue>
#include <QStringList>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "script/events.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::scriptengine {

using script::ForeignCall;
using script::ForeignOutcome;

namespace {

// Names a body may use that stand for the Windows script host: creating an ActiveXObject and
// calling any member of WScript throw.
constexpr const char* kHostStandIns = R"JS(
(function (g) {
  g.ActiveXObject = function (name) {
    throw new Error("ActiveXObject(" + name + ") is not available on Linux");
  };
  g.WScript = new Proxy({}, { get: function (t, key) {
    return function () { throw new Error("WScript." + String(key) + " is not available on Linux"); };
  }});
})(this);
)JS";

// Interrupts an engine once a time has passed, unless it is stopped before.
class Watchdog {
 public:
  // A negative time starts no thread, so the body runs without limit. Zero lets the thread
  // interrupt at once unless the destructor has already stopped it.
  Watchdog(QJSEngine& engine, int ms) : engine_(engine) {
    if (ms >= 0) thread_ = std::thread([this, ms] { watch(ms); });
  }
  // Setting done_ under the lock and then notifying wakes the waiting thread, which returns
  // without interrupting. The join ensures the thread no longer touches the engine once the
  // watchdog is gone.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  // Waits for the stop or the time; on time the engine is interrupted.
  void watch(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes the wait return true when the stop came first, even if done_ was set
    // before the wait began or the thread woke spuriously. Only a real expiry with done_ still
    // false goes on to interrupt the engine.
    if (cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) return;
    fired_ = true;
    engine_.setInterrupted(true);
  }
  QJSEngine& engine_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  // Atomic because the watching thread writes it while the evaluating thread may read it through
  // fired().
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// Text of a time-out, naming the time allowed.
std::string timeoutText(int ms) {
  return platform::toCodePage(
      QStringLiteral("El script ha superado su tiempo de ejecuci\u00f3n (%1 ms).").arg(ms));
}

// The description and line of an uncaught exception value.
ForeignOutcome failureOf(const QJSValue& error) {
  ForeignOutcome out{ForeignOutcome::Failed, {}, 0};
  out.error = platform::toCodePage(error.toString());
  // Only Error objects carry lineNumber; a thrown plain value leaves the line at 0.
  if (error.isError()) out.line = error.property(QStringLiteral("lineNumber")).toInt();
  return out;
}

}  // namespace

PublicationBridge::PublicationBridge(script::ScriptRuntime& rt, QJSEngine& engine, int flags, QString language)
    : rt_(rt), engine_(engine), flags_(flags), language_(std::move(language)) {}

void PublicationBridge::fvExecAction(const QString& action) {
  try {
    script::RunRequest r;
    r.script = platform::toCodePage(action);
    r.flags = flags_;
    r.eventCode = script::kEventFunctionFile;
    r.sourceKind = script::kSourcePublication;
    r.sourceName = platform::toCodePage(language_);
    // The action runs synchronously on the caller's runtime before the body continues, with the
    // flags of the Call that started the body.
    script::runScript(rt_, r);
  } catch (const std::exception& e) {
    // throwError turns the C++ failure into a JavaScript error at the call site, so the body can
    // catch it or let it end the run.
    engine_.throwError(QString::fromLocal8Bit(e.what()));
  }
}

QString PublicationBridge::fvGetVar(const QString& varName) {
  try {
    // Names and values are converted between the engine's Unicode and the runtime's code page in
    // both directions.
    return platform::fromCodePage(rt_.vars().valueOf(platform::toCodePage(varName)));
  } catch (const std::exception& e) {
    engine_.throwError(QString::fromLocal8Bit(e.what()));
    return {};
  }
}

void PublicationBridge::fvSetVar(const QString& varName, const QString& value) {
  try {
    rt_.vars().set(platform::toCodePage(varName), platform::toCodePage(value));
  } catch (const std::exception& e) {
    engine_.throwError(QString::fromLocal8Bit(e.what()));
  }
}

bool isJavaScriptLanguage(std::string_view language) {
  language = script::trimBlanks(language);
  return platform::equalsNoCase(language, "JScript") || platform::equalsNoCase(language, "JavaScript");
}

int scriptTimeoutMs(std::string_view text) {
  text = script::trimBlanks(text);
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Empty, non-numeric or trailing text gives the default: "" and "12ms" give 10000, while " 2500
  // " gives 2500.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return kDefaultScriptTimeoutMs;
  // Any negative number means no limit: "-5" gives -1, just like "-1".
  if (v < 0) return -1;
  // Values above the int range are capped at 2147483647.
  return v > 0x7fffffff ? 0x7fffffff : static_cast<int>(v);
}

ForeignOutcome runJavaScript(script::ScriptRuntime& rt, const ForeignCall& call) {
  // A fresh engine per call, so globals that one body defines never reach the next call.
  QJSEngine engine;
  engine.installExtensions(QJSEngine::ConsoleExtension);
  // Evaluated before the body so that ActiveXObject and WScript are already replaced when the body
  // starts.
  engine.evaluate(QString::fromLatin1(kHostStandIns));
  QString language = platform::fromCodePage(call.language);
  PublicationBridge bridge(rt, engine, call.flags, language);
  // The bridge lives on this stack frame; C++ ownership keeps the engine's garbage collector from
  // deleting it.
  QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
  engine.globalObject().setProperty(QStringLiteral("Publication"), engine.newQObject(&bridge));
  // Read on every call, so a script may change [WSHTimeOut] between calls.
  const int ms = scriptTimeoutMs(rt.vars().valueOf("[WSHTimeOut]"));
  QJSValue result;
  QStringList stack;
  bool timedOut = false;
  {
    // The block ends the watchdog before the outcome is judged: fired() is read first, then the
    // destructor stops and joins the thread.
    Watchdog dog(engine, ms);
    result = engine.evaluate(platform::fromCodePage(call.body), platform::fromCodePage(call.fileName), 1, &stack);
    timedOut = dog.fired();
  }
  // A time-out is reported only when the watchdog fired and the engine is still marked
  // interrupted; the message names the limit in ms.
  if (timedOut && engine.isInterrupted()) return {ForeignOutcome::Failed, timeoutText(ms), 0};
  // The stack list is filled when an exception goes uncaught, so a thrown value that is not an
  // Error also counts as a failure.
  if (result.isError() || !stack.isEmpty()) return failureOf(result);
  return {ForeignOutcome::Done, {}, 0};
}

ForeignOutcome runForeignFunction(script::ScriptRuntime& rt, const ForeignCall& call) {
  if (!isJavaScriptLanguage(call.language)) return {ForeignOutcome::Unsupported, {}, 0};
  return runJavaScript(rt, call);
}

// Assigns through the reference foreignRunner() returns, replacing any runner set before it.
void installScriptEngine() { script::foreignRunner() = runForeignFunction; }

}  // namespace rivaze::scriptengine
