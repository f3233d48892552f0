// Function files: header reader, loader with its one-entry cache, and the Call command.
#include "script/functions.h"

#include <QDir>
#include <QFile>
#include <QString>

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/debuglink.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/host.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

namespace {

// Declared kind names and the parameter kinds they give.
struct KindName { std::string_view name; int kind; };
constexpr KindName kKindNames[] = {
  {"Number", kKindNumber}, {"Mixed", kKindMixed}, {"FileName", kKindFileName},
  {"Variable", kKindVariable}, {"DataFile", kKindDataFile},
};

// Event code of errors raised by a script engine, as the debugger sees them.
constexpr int kEventForeignError = 62;

// The lines of a text split at LF, each without a final CR; a final line break ends the last line.
std::vector<std::string_view> splitFileLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find('\n', i);
    std::string_view ln = text.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    out.push_back(ln);
    if (e == std::string_view::npos) break;
    i = e + 1;
  }
  return out;
}

// Whether a header line ends the header: "{End}" as its value, or alone on the line.
bool endsHeader(std::string_view line) {
  std::size_t eq = line.find('=');
  std::string_view v = eq == std::string_view::npos ? line : line.substr(eq + 1);
  return platform::equalsNoCase(trimBlanks(v), "{End}");
}

// Applies one key=value header line to the file being read.
void applyHeaderLine(std::string_view line, FunctionFile& f) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = trimBlanks(line.substr(0, eq));
  std::string_view value = trimBlanks(line.substr(eq + 1));
  if (platform::equalsNoCase(key, "Language")) {
    f.language.assign(value);
  } else if (platform::equalsNoCase(key, "Param") && f.params.size() < kMaxFunctionParams) {
    std::size_t bar = value.find('|');
    std::string_view name = value.substr(0, bar);
    std::string_view kind;
    if (bar != std::string_view::npos) {
      std::string_view rest = value.substr(bar + 1);
      kind = rest.substr(0, rest.find('|'));
    }
    f.params.push_back({std::string(trimBlanks(name)), functionParamKind(trimBlanks(kind))});
  }
}

}  // namespace

int functionParamKind(std::string_view kindName) {
  for (const KindName& k : kKindNames)
    if (platform::equalsNoCase(k.name, kindName)) return k.kind;
  return kKindText;
}

FunctionFile parseFunctionFile(std::string_view text) {
  FunctionFile f;
  std::vector<std::string_view> lines = splitFileLines(text);
  if (lines.empty() || !platform::equalsNoCase(lines.front(), kFunctionHeaderLine)) {
    f.body.assign(text);
    return f;
  }
  f.hasHeader = true;
  std::size_t i = 1;
  for (; i < lines.size(); ++i) {
    if (endsHeader(lines[i])) {
      ++i;
      break;
    }
    applyHeaderLine(lines[i], f);
  }
  for (std::size_t j = i; j < lines.size(); ++j) {
    if (j > i) f.body += "\r\n";
    f.body.append(lines[j]);
  }
  return f;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::string out;
  std::size_t i = 0;
  for (std::size_t at; (at = text.find(what, i)) != std::string::npos; i = at + what.size()) {
    out.append(text, i, at - i);
    out.append(with);
  }
  if (i == 0) return;
  out.append(text, i, std::string::npos);
  text = std::move(out);
}

FunctionLoader& FunctionLoader::instance() {
  static FunctionLoader loader;
  return loader;
}

void FunctionLoader::forget() {
  loaded_ = false;
  name_.clear();
  file_ = FunctionFile{};
  owner_ = nullptr;
}

// Reads the file's bytes: the container first, else the disk; false when it cannot be read.
bool FunctionLoader::readSource(ScriptRuntime& rt, std::string_view fileName, std::string& text) const {
  shell::Files& files = rt.files();
  if (files.readEmbedded(fileName, text)) return text.size() <= kMaxFunctionFileBytes;
  QString host;
  std::string folder = rt.host().testRun() ? files.functionFolder() : std::string();
  bool hasDrive = fileName.size() >= 2 && fileName[1] == ':';
  if (!folder.empty() && !hasDrive && !platform::isAbsoluteWinPath(fileName))
    host = platform::toHostPath(fileName, platform::toHostPath(folder));
  else if (std::string found = files.locate(fileName); !found.empty())
    host = platform::toHostPath(found);  // near the publication, or in a folder below it
  else
    host = platform::toHostPath(fileName, QDir::currentPath());
  if (host.isEmpty()) return false;
  QFile file(host);
  if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kMaxFunctionFileBytes)) return false;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  text.assign(bytes.constData(), std::size_t(bytes.size()));
  return true;
}

bool FunctionLoader::load(ScriptRuntime& rt, std::string_view fileName) {
  unsigned gen = rt.runState().generation();
  if (loaded_ && owner_ == &rt && generation_ == gen && platform::equalsNoCase(name_, fileName)) return true;
  forget();
  std::string text;
  ++reads_;
  if (fileName.empty() || !readSource(rt, fileName, text)) return false;
  file_ = parseFunctionFile(text);
  name_.assign(fileName);
  owner_ = &rt;
  generation_ = gen;
  loaded_ = true;
  return true;
}

ForeignRunner& foreignRunner() {
  static ForeignRunner runner;
  return runner;
}

std::string languageUnavailableText(std::string_view language) {
  return platform::toCodePage(QStringLiteral("El lenguaje de script \"%1\" no est\u00e1 disponible.")
                                  .arg(platform::fromCodePage(language)));
}

namespace {

// Obeys the debugger's answer to a script-engine error reported in a test run.
void obeyDebugger(ActionEvaluator& ev, int answer) {
  if (answer == kDebugStopScript) {
    ev.stop();
  } else if (answer == kDebugAbort) {
    ev.stop();
    RunState& st = ev.runtime().runState();
    if (ev.eventCode() != kEventShutdown) {
      st.setAborted(true);
      if (st.hooks().closeMainWindow) st.hooks().closeMainWindow();
    }
  }
}

// Reports a failed script-engine run: the description goes to [LastError] and stops the
// caller (in a test run the debugger decides); without one the caller goes on.
void reportForeign(ActionEvaluator& ev, const ForeignCall& fc, const ForeignOutcome& out) {
  ScriptRuntime& rt = ev.runtime();
  if (out.kind == ForeignOutcome::Unsupported) {
    rt.setLastError(languageUnavailableText(fc.language));
    return;
  }
  if (out.kind != ForeignOutcome::Failed) return;
  DebugLink& dl = rt.debug();
  if (out.error.empty()) {
    rt.setLastError("Error");
    return;
  }
  if (!dl.handlesErrors()) {
    rt.setLastError(out.error);
    ev.stop();
    return;
  }
  bool shown = rt.showErrors();
  rt.setShowErrors(false);
  rt.setLastError(out.error);
  rt.setShowErrors(shown);
  obeyDebugger(ev, dl.errorReport(fc.body, out.error, fc.fileName, false, out.line, kEventForeignError));
}

// Runs a body of this language in its own evaluator, non-Variable parameters as locals.
void runFolvaneBody(ActionEvaluator& ev, const FunctionFile& f, const std::string& body,
                    const std::string& fileName, const std::vector<std::string>& args) {
  ScriptRuntime& rt = ev.runtime();
  ActionEvaluator sub(rt, body, ev.flags(), kEventFunctionFile, kSourcePublication, fileName);
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    if (f.params[i].kind == kKindVariable) continue;
    rt.vars().declare(f.params[i].name, "Undefined", "", true);
    rt.vars().set(f.params[i].name, args[i]);
  }
  sub.run();
}

// Call: loads the function file, checks the count, binds the arguments and runs the body.
void doCall(ActionEvaluator& ev, CommandCall& c) {
  bool literal = false;
  std::string fileName = ev.prepareParam(1, kKindFileName, false, literal);
  FunctionLoader& loader = FunctionLoader::instance();
  if (!loader.load(c.rt, fileName)) {
    ev.reportError(kErrNoSuchFunction, fileName);
    return;
  }
  const FunctionFile f = loader.file();
  const int n = static_cast<int>(f.params.size());
  if (n > 0 && c.count != n + 1) {
    ev.reportError(kErrParamCount, std::to_string(n));
    return;
  }
  if (ev.runtime().runState().depth() >= RunState::kMaxDepth) {
    ev.reportError(kErrTooDeep);
    return;
  }
  const bool native = platform::equalsNoCase(f.language, kFunctionLanguage);
  std::string body = f.body;
  std::vector<std::string> args(f.params.size());
  for (int i = 0; i < n; ++i) {
    const FunctionParam& p = f.params[static_cast<std::size_t>(i)];
    args[std::size_t(i)] = ev.prepareParam(i + 2, p.kind, true, literal);
    if (p.kind == kKindVariable) replaceAll(body, p.name, VariableStore::normalise(args[std::size_t(i)]));
    else if (!native) replaceAll(body, p.name, args[std::size_t(i)]);
  }
  if (native) {
    runFolvaneBody(ev, f, body, fileName, args);
    return;
  }
  ForeignCall fc{f.language, std::move(body), fileName, ev.flags()};
  ForeignRunner& runner = foreignRunner();
  ForeignOutcome out = runner ? runner(c.rt, fc) : ForeignOutcome{ForeignOutcome::Unsupported, {}, 0};
  reportForeign(ev, fc, out);
}

void cmdCall(CommandCall& c) {
  if (c.ev) doCall(*c.ev, c);
}

constexpr cmd::NamedHandler kFunctionBindings[] = {{"Call", cmdCall}};

}  // namespace

void bindFunctionCommands(ScriptRuntime& rt) { cmd::bindNamed(rt, kFunctionBindings); }

}  // namespace rivaze::script
