// Shared set-up of the run-loop tests: a runtime with every family bound and helpers to run
// scripts and read variables.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script::test {

// One QCoreApplication for the whole test program.
inline QCoreApplication* app() {
  static int argc = 1;
  static char name[] = "test_script_run";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                            : new QCoreApplication(argc, argv);
  return a;
}

// Lines joined with CR LF.
inline std::string script(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) {
    if (!out.empty()) out += "\r\n";
    out.append(l);
  }
  return out;
}

// A UTF-8 text in the code page's bytes.
inline std::string cp(const char* utf8) { return platform::toCodePage(QString::fromUtf8(utf8)); }

// [LastError] text of a script error: command word, two CRs, message.
inline std::string scriptError(std::string_view word, const char* utf8Message) {
  return std::string(word) + "\r\r" + cp(utf8Message);
}

struct RunEnv {
  ScriptRuntime rt;

  RunEnv() {
    bindAllFamilies(rt);
    bindControlCommands(rt);
    rt.setDecimalSymbol(".");
  }

  void set(std::string_view name, std::string_view value) { rt.vars().set(name, value); }
  std::string get(std::string_view name) { return rt.vars().valueOf(name); }
  std::string lastError() { return rt.lastError(); }

  // Runs a script as a publication-level event script.
  bool run(std::string_view text, int flags = 0, int eventCode = kEventExternal,
           int sourceKind = kSourcePublication, std::string_view source = {}) {
    RunRequest r;
    r.script.assign(text);
    r.flags = flags;
    r.eventCode = eventCode;
    r.sourceKind = sourceKind;
    r.sourceName.assign(source);
    return runScript(rt, r);
  }
};

}  // namespace rivaze::script::test
