// A host that records what the language tells it and answers from plain fields.
#pragma once

#include <QLocale>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "publication/memory_files.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script::test {

struct FakeHost : ScriptHost {
  int page = 0, pages = 0;
  std::string title;
  std::map<WindowMetric, int> metrics;
  std::map<PubInfo, std::string> info;
  int order = 0;
  int orderChanges = 0;
  std::string mail;
  bool testRunMode = false;
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<std::string> errors;

  int currentPage() const override { return page; }
  int pageCount() const override { return pages; }
  std::string pageTitle() const override { return title; }
  int windowMetric(WindowMetric m) const override {
    auto it = metrics.find(m);
    return it == metrics.end() ? 0 : it->second;
  }
  void setWindowMetric(WindowMetric m, int v) override { metrics[m] = v; }
  std::string pubInfo(PubInfo i) const override {
    auto it = info.find(i);
    return it == info.end() ? std::string() : it->second;
  }
  void setPubInfo(PubInfo i, std::string_view v) override { info[i] = std::string(v); }
  int windowOrder() const override { return order; }
  void applyWindowOrder(int o) override { order = o; ++orderChanges; }
  std::string mailServer() const override { return mail; }
  void setMailServer(std::string_view s) override { mail = std::string(s); }
  bool testRun() const override { return testRunMode; }
  void variableChanged(std::string_view ref, std::string_view value) override {
    changes.emplace_back(std::string(ref), std::string(value));
  }
  void showError(std::string_view text) override { errors.emplace_back(text); }
  // Whether a notification for that reference was sent.
  bool notified(std::string_view ref) const {
    for (const auto& c : changes)
      if (c.first == ref) return true;
    return false;
  }
};

// A UTF-8 literal of a test in the code page the runtime speaks.
inline std::string cp(const char* utf8) { return platform::toCodePage(QString::fromUtf8(utf8)); }

// A runtime over a fake host and in-memory files, with every family bound and a fixed US
// English locale.
struct Fixture {
  FakeHost host;
  std::shared_ptr<shell::MemoryFiles> files = std::make_shared<shell::MemoryFiles>();
  ScriptRuntime rt{&host};
  Fixture() {
    rt.setFiles(files);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    rt.setDecimalSymbol(".");
    bindAllFamilies(rt);
  }
  VariableStore& vars() { return rt.vars(); }
  std::string get(std::string_view name) { return rt.vars().get(name); }
};

}  // namespace rivaze::script::test

#include "script/parser.h"
#include "script/registry.h"

namespace rivaze::script::test {

// Runs one command line the way the run loop does (find, count check, preparation,
// dispatch); returns the script-stopping message, or empty when the line ran.
inline std::string runLine(ScriptRuntime& rt, std::string_view line) {
  ParsedLine pl = parseLine(line);
  if (pl.kind != LineKind::Command) return {};
  FoundCommand f = rt.registry().findCommand(pl.word);
  if (!f) return "unknown command";
  if (pl.split.missingQuote) return "missing quote";
  if (!Registry::countAccepted(*f.group, *f.record, pl.split.count)) return countErrorText(*f.record);
  CommandCall call{rt, nullptr};
  call.id = f.record->id;
  call.count = pl.split.count;
  call.p = pl.split.p;
  if (!isRawParameterCommand(call.id)) prepareParameters(rt, call, *f.record);
  rt.dispatch(call);
  return {};
}

}  // namespace rivaze::script::test
