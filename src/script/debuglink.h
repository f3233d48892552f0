// The debugger link: a shared library with the Debug_* entry points, told about script
// starts, lines, variable changes and errors. Test runs load the authoring tool's stand-in;
// any run loads the trace library when FOLVANE_TRACE names a trace file.
#pragma once

#include <QString>
#include <memory>
#include <string_view>

namespace rivaze::script {

// Kinds of Debug_AddAction entries.
enum TraceKind : int { kTraceSkipped = 0, kTraceExecuted = 1, kTraceLastError = 2, kTraceNote = 3,
                       kTraceNewScript = 4 };

// Change codes of Debug_SetVar: one variable changed (or was deleted), or all were cleared.
enum TraceVarCode : int { kTraceVarChanged = 1, kTraceVarsCleared = 3 };

// Codes of Debug_Message notices.
enum DebugMessageCode : int { kDebugMsgPage = 0, kDebugMsgWindowOrder = 3, kDebugMsgExclusiveWindow = 4 };

// Answers of Debug_ErrorReport the runtime obeys.
enum DebugAnswer : int { kDebugContinue = 0, kDebugStopScript = 1, kDebugAbort = 3 };

// One per script runtime (the runtime owns it); a link still loaded when it goes is stopped.
class DebugLink {
 public:
  DebugLink();
  ~DebugLink();
  DebugLink(const DebugLink&) = delete;
  DebugLink& operator=(const DebugLink&) = delete;

  // Loads a debugger library and calls Debug_Start; testRunMode 0 makes it a trace only
  // (errors are traced but not handed to Debug_ErrorReport). False when it fails.
  bool load(const QString& path, int testRunMode);
  // Once per link: loads the trace library when FOLVANE_TRACE is set (library from
  // FOLVANE_TRACE_LIB, else next to the program or in its lib folder, else the linker's search).
  void autoload();
  // Test runs: loads the debugger library from the same places (or the given file first);
  // false when none starts, which the shell reports with message 322.
  bool loadForTestRun(int testRunMode, const QString& preferred = {});
  // Calls Debug_Stop and unloads.
  void unload();

  bool active() const { return active_; }
  // Whether script errors go to Debug_ErrorReport (a test run) instead of the error box.
  bool handlesErrors() const { return active_ && testRunMode_ != 0; }
  bool reporting() const { return reporting_; }

  void actionStart(int scriptNumber, std::string_view sourceName, int sourceKind, int eventCode);
  void addAction(int scriptNumber, std::string_view text, int kind);
  void actionComplete(const void* handle);
  void setVar(int code, std::string_view name, std::string_view value, bool global, char typeLetter);
  void message(int code, long long param);
  // Reports an error or breakpoint; returns the debugger's answer (kDebugContinue without a link).
  int errorReport(std::string_view script, std::string_view text, std::string_view sourceName,
                  bool breakpoint, int line, int eventCode);

 private:
  struct Api;
  std::unique_ptr<Api> api_;
  bool active_ = false;
  bool autoloaded_ = false;
  bool reporting_ = false;
  int testRunMode_ = 0;
};

}  // namespace rivaze::script
