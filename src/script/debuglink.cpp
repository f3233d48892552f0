// Loading of the debugger library and the calls made to it; every text goes over as a
// zero-terminated copy that lives for the call.
#include "script/debuglink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <cstdlib>
#include <string>

namespace rivaze::script {

// Entry points of the library, called by name.
struct DebugLink::Api {
  using StartFn = int (*)(void*, void*, int, void*, void*, void*, void*, void*);
  using ActionStartFn = void (*)(int, const char*, int, int);
  using AddActionFn = void (*)(int, const char*, int);
  using ActionCompleteFn = void (*)(const void*);
  using SetVarFn = void (*)(int, const char*, const char*, int, char);
  using MessageFn = void (*)(int, long long);
  using ErrorReportFn = int (*)(const char*, const char*, const char*, int, int, int);
  using StopFn = void (*)();

  // The library stays loaded from a successful load until unload; the pointers below are resolved
  // from it, and every wrapper checks active_ before calling one, because unload leaves them set.
  QLibrary lib;
  StartFn start = nullptr;
  ActionStartFn actionStart = nullptr;
  AddActionFn addAction = nullptr;
  ActionCompleteFn actionComplete = nullptr;
  SetVarFn setVar = nullptr;
  MessageFn message = nullptr;
  ErrorReportFn errorReport = nullptr;
  StopFn stop = nullptr;
};

namespace {

// A zero-terminated copy of a text for one call.
std::string z(std::string_view s) { return std::string(s); }

// Candidate paths of the trace library.
QStringList traceLibraryCandidates() {
  // Candidates are tried in order: the FOLVANE_TRACE_LIB path first, then folders relative to the
  // program, and last the bare name.
  QStringList out;
  QByteArray env = qgetenv("FOLVANE_TRACE_LIB");
  if (!env.isEmpty()) out << QString::fromLocal8Bit(env);
  // applicationDirPath needs an application object, so without one only the environment path and
  // the bare name are offered.
  if (QCoreApplication::instance()) {
    QString dir = QCoreApplication::applicationDirPath();
    out << dir + "/libfolvane-trace.so" << dir + "/lib/libfolvane-trace.so"
        << dir + "/../lib/libfolvane-trace.so" << dir + "/../lib/rivaze/libfolvane-trace.so"
        << dir + "/../../lib/libfolvane-trace.so";
  }
  // Callers skip the existence check for names without a slash, so QLibrary looks this one up
  // through the system's library search.
  out << "folvane-trace";
  return out;
}

}  // namespace

// Api is created here, so api_ is never null in the methods below.
DebugLink::DebugLink() : api_(std::make_unique<Api>()) {}

DebugLink::~DebugLink() { unload(); }

bool DebugLink::load(const QString& path, int testRunMode) {
  // Unloading first means a link that is already running gets Debug_Stop before its library is
  // replaced.
  unload();
  Api& a = *api_;
  a.lib.setFileName(path);
  if (!a.lib.load()) return false;
  // Each entry point is resolved on its own; a missing one stays null and its wrapper then does
  // nothing, but Debug_Start is required.
  a.start = reinterpret_cast<Api::StartFn>(a.lib.resolve("Debug_Start"));
  a.actionStart = reinterpret_cast<Api::ActionStartFn>(a.lib.resolve("Debug_ActionStart"));
  a.addAction = reinterpret_cast<Api::AddActionFn>(a.lib.resolve("Debug_AddAction"));
  a.actionComplete = reinterpret_cast<Api::ActionCompleteFn>(a.lib.resolve("Debug_ActionComplete"));
  a.setVar = reinterpret_cast<Api::SetVarFn>(a.lib.resolve("Debug_SetVar"));
  a.message = reinterpret_cast<Api::MessageFn>(a.lib.resolve("Debug_Message"));
  a.errorReport = reinterpret_cast<Api::ErrorReportFn>(a.lib.resolve("Debug_ErrorReport"));
  a.stop = reinterpret_cast<Api::StopFn>(a.lib.resolve("Debug_Stop"));
  // NOTE(run): the five service callbacks of plug-ins are passed as null until they exist.
  if (!a.start || a.start(nullptr, nullptr, testRunMode, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
    // active_ is still false at this point, so the rejected library is unloaded without a
    // Debug_Stop call.
    a.lib.unload();
    return false;
  }
  // A nonzero mode makes handlesErrors true, so errors go to Debug_ErrorReport; 0 only traces.
  testRunMode_ = testRunMode;
  active_ = true;
  return true;
}

void DebugLink::autoload() {
  // The attempt is made once per link, even when it fails, and it is skipped when a link is
  // already active.
  if (autoloaded_ || active_) return;
  autoloaded_ = true;
  if (qgetenv("FOLVANE_TRACE").isEmpty()) return;
  for (const QString& path : traceLibraryCandidates()) {
    // The first candidate that loads and starts wins; the later candidates are not tried.
    if (path.contains('/') && !QFileInfo::exists(path)) continue;
    if (load(path, 0)) return;
  }
}

bool DebugLink::loadForTestRun(int testRunMode, const QString& preferred) {
  QStringList paths = traceLibraryCandidates();
  // The preferred file goes first. Unlike autoload, this ignores an active link, which load
  // replaces.
  if (!preferred.isEmpty()) paths.prepend(preferred);
  for (const QString& path : paths) {
    if (path.contains('/') && !QFileInfo::exists(path)) continue;
    if (load(path, testRunMode)) return true;
  }
  return false;
}

void DebugLink::unload() {
  // A second call does nothing, so the destructor after an explicit unload does not stop the
  // library twice.
  if (!active_) return;
  if (api_->stop) api_->stop();
  api_->lib.unload();
  active_ = false;
  testRunMode_ = 0;
}

void DebugLink::actionStart(int scriptNumber, std::string_view sourceName, int sourceKind, int eventCode) {
  // The temporary copy lives until the end of the full expression, so the pointer stays valid for
  // the whole call.
  if (active_ && api_->actionStart) api_->actionStart(scriptNumber, z(sourceName).c_str(), sourceKind, eventCode);
}

void DebugLink::addAction(int scriptNumber, std::string_view text, int kind) {
  if (active_ && api_->addAction) api_->addAction(scriptNumber, z(text).c_str(), kind);
}

void DebugLink::actionComplete(const void* handle) {
  if (active_ && api_->actionComplete) api_->actionComplete(handle);
}

void DebugLink::setVar(int code, std::string_view name, std::string_view value, bool global, char typeLetter) {
  if (active_ && api_->setVar) api_->setVar(code, z(name).c_str(), z(value).c_str(), global ? 1 : 0, typeLetter);
}

void DebugLink::message(int code, long long param) {
  if (active_ && api_->message) api_->message(code, param);
}

int DebugLink::errorReport(std::string_view script, std::string_view text, std::string_view sourceName,
                           bool breakpoint, int line, int eventCode) {
  // Without a link or entry point, the answer is kDebugContinue, so the script carries on.
  if (!active_ || !api_->errorReport) return kDebugContinue;
  // reporting() reads true while the debugger holds this call.
  reporting_ = true;
  int answer = api_->errorReport(z(script).c_str(), z(text).c_str(), z(sourceName).c_str(),
                                 breakpoint ? 1 : 0, line, eventCode);
  reporting_ = false;
  // The debugger's number is returned unchanged and is not checked against DebugAnswer.
  return answer;
}

}  // namespace rivaze::script
