// Run and its relatives: the launcher's plan carried out, waited for or watched, and the
// result variables and end label of a program that ended.
#include "services/programs.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/x11_windows.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/launcher.h"
#include "services/own_window.h"
#include "services/process.h"
#include "services/process_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

namespace rivaze::services {

using script::CommandCall;
using script::ScriptRuntime;

namespace {

// One registered program: what its end must write and call.
struct Started {
  ScriptRuntime* rt = nullptr;  // the runtime whose command started it
  std::weak_ptr<const void> rtAlive;  // expired once that runtime is gone
  std::string programName;  // file name part as requested
  std::string resultVar;    // V, without brackets; empty when none
  std::string endLabel;
  std::unique_ptr<ChildProcess> process;
  std::string embeddedIn;         // RunInRectangle: the object holding its window
  QPointer<QWidget> frame;        // the frame its window is embedded in
};

EmbedHooks& embedHooks() {
  static EmbedHooks hooks;
  return hooks;
}


struct Register {
  std::map<int, Started> programs;
  int counter = 0;
  std::vector<std::unique_ptr<ChildProcess>> unwatched;  // reaped when they end
  QString interpreter;
};

Register& reg() {
  static Register r;
  return r;
}

// A variable name without the brackets it may be written with.
std::string bareName(std::string_view v) {
  std::string_view t = script::trimBlanks(v);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  return std::string(t);
}

// The file name part of a program text.
std::string fileNamePart(const std::string& p) {
  std::size_t cut = p.find_last_of("/\\");
  std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  std::string out;
  for (char c : name)
    if (c != '"') out.push_back(c);
  return out;
}

// V and its four companions while the program runs.
void writeRunning(ScriptRuntime& rt, const std::string& v, int number, const ChildProcess& p) {
  if (v.empty()) return;
  script::VariableStore& vars = rt.vars();
  vars.set(v, std::to_string(number));
  vars.set(v + ".ExitCode", "");
  vars.set(v + ".WinHandle", "");
  vars.set(v + ".ProcessHandle", std::to_string(p.pidfd()));
  vars.set(v + ".ProcessID", std::to_string(p.pid()));
}

// V.ExitCode set, V and the handles emptied: the program has ended (or never started).
void writeEnded(ScriptRuntime& rt, const std::string& v, int exitCode) {
  if (v.empty()) return;
  script::VariableStore& vars = rt.vars();
  vars.set(v + ".ExitCode", std::to_string(exitCode));
  for (const char* s : {".WinHandle", ".ProcessHandle", ".ProcessID", ""}) vars.set(v + s, "");
}

// The show state an options text asks for.
platform::x11::Show showStateOf(const std::string& options) {
  if (script::cmd::hasOption(options, "MINIMIZED")) return platform::x11::Show::Minimized;
  if (script::cmd::hasOption(options, "HIDDEN")) return platform::x11::Show::Hidden;
  return platform::x11::Show::Normal;
}

// Brings a running program forward with a show state: ours through Qt, others through X11.
// False with error when its window cannot be reached.
bool activateProgram(ScriptRuntime& rt, pid_t pid, platform::x11::Show show, std::string& error) {
  using platform::x11::Show;
  if (pid == ::getpid()) {
    QWidget* w = ownMainWindow(rt);
    if (!w) return true;
    if (show == Show::Minimized) w->showMinimized();
    else if (show == Show::Hidden) w->hide();
    else {
      w->showNormal();
      w->raise();
      w->activateWindow();
    }
    return true;
  }
  const platform::x11::WindowId win = platform::x11::mainWindowOf(pid, error);
  if (!win) return error.empty();  // running without a window of its own: nothing to bring forward
  if (show == Show::Normal) return platform::x11::activate(win, error);
  return platform::x11::applyShow(win, show, error);
}

// Looks for a started program's main window for a while (it may take time to appear); when it
// shows, V.WinHandle gets its number and the show state is applied.
void searchWindowLater(ChildProcess* p, ScriptRuntime* rt, int number, const std::string& v,
                       platform::x11::Show show) {
  auto* timer = new QTimer(p);
  auto tries = std::make_shared<int>(0);
  const std::weak_ptr<const void> rtAlive = rt->lifetime();
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    std::string error;
    const platform::x11::WindowId win = p->running() ? platform::x11::mainWindowOf(p->pid(), error) : 0;
    if (win) {
      if (!v.empty() && number > 0 && reg().programs.count(number) && !rtAlive.expired())
        rt->vars().set(v + ".WinHandle", std::to_string(win));
      if (show != platform::x11::Show::Normal) platform::x11::applyShow(win, show, error);
    }
    if (win || !error.empty() || !p->running() || ++*tries >= 150) timer->deleteLater();  // 30 s
  });
  timer->start(200);
}

// The end label's call, posted to the main window.
void postEndLabel(ScriptRuntime& rt, const std::string& label) {
  std::string_view t = script::trimBlanks(label);
  if (!t.empty() && t.front() == ':') t.remove_prefix(1);
  QObject* receiver = rt.runState().hooks().actionReceiver;
  if (!t.empty() && receiver) script::postAction(rt, receiver, t, script::kPostedLabelKind, 0);
}

// A registered program ended: variables, end label, registration gone. A program whose
// runtime is gone meanwhile has nobody to tell.
void finishRegistered(int number, int exitCode) {
  auto it = reg().programs.find(number);
  if (it == reg().programs.end()) return;
  Started s = std::move(it->second);
  reg().programs.erase(it);
  if (s.frame) s.frame->deleteLater();
  if (!s.rtAlive.expired()) {
    writeEnded(*s.rt, s.resultVar, exitCode);
    postEndLabel(*s.rt, s.endLabel);
  }
  if (s.process) s.process.release()->deleteLater();
}

// A program nobody watches is still reaped when it ends.
void keepUnwatched(std::unique_ptr<ChildProcess> p) {
  ChildProcess* raw = p.get();
  QObject::connect(raw, &ChildProcess::finished, raw, [raw] {
    auto& list = reg().unwatched;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == raw) {
        it->release()->deleteLater();
        list.erase(it);
        break;
      }
  });
  reg().unwatched.push_back(std::move(p));
}

// Programs registered by a runtime that is gone are let go as at the end of the player (they
// keep running, unless embedded, and are reaped when they end): nobody can ask for them any more.
void forgetOrphans() {
  auto& programs = reg().programs;
  for (auto it = programs.begin(); it != programs.end();) {
    if (!it->second.rtAlive.expired()) {
      ++it;
      continue;
    }
    Started s = std::move(it->second);
    it = programs.erase(it);
    s.process->disconnect();
    if (!s.embeddedIn.empty()) s.process->terminate();
    if (s.frame) s.frame->deleteLater();
    keepUnwatched(std::move(s.process));
  }
}

// The launcher's view of this publication.
LaunchContext contextOf(CommandCall& c) {
  LaunchContext ctx;
  const QString pub = platform::toHostPath(c.rt.host().pubInfo(script::PubInfo::PublicationPath));
  if (!pub.isEmpty()) ctx.containerFolder = QFileInfo(pub).absolutePath();
  if (c.rt.currentDirOk()) ctx.currentDir = QDir::currentPath();
  ctx.interpreter = reg().interpreter;
  ctx.hostPath = [](const std::string& w) { return platform::toHostPath(w); };
  return ctx;
}

// The text of a refused plan.
std::string refusalText(const LaunchPlan& plan) {
  return plan.message ? script::message(plan.message) : plan.error;
}

// Waits for the end while the interface keeps drawing but takes no input.
int waitForEnd(ChildProcess& p) {
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  if (p.running()) {
    QEventLoop loop;
    QObject::connect(&p, &ChildProcess::finished, &loop, &QEventLoop::quit);
    if (!p.poll()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (gui) QGuiApplication::restoreOverrideCursor();
  return p.exitCode();
}

// Starts program/parameters with the options, end label and result variable of a command.
// The main window of a just started process, looked for up to 10 s while events go on.
platform::x11::WindowId waitForMainWindow(ChildProcess& p, std::string& error) {
  QElapsedTimer t;
  t.start();
  while (p.running() && t.elapsed() < 10000) {
    const platform::x11::WindowId win = platform::x11::mainWindowOf(p.pid(), error);
    if (win || !error.empty()) return win;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QThread::msleep(50);
  }
  return 0;
}

void startProgram(CommandCall& c, const std::string& program, const std::string& params, const std::string& options,
                  const std::string& endLabel, const std::string& resultVarText, QWidget* embedHost = nullptr,
                  const std::string& embedName = {}) {
  c.rt.clearLastError();
  forgetOrphans();
  const std::string v = bareName(resultVarText);
  const std::string name = fileNamePart(program);
  const bool runOnce = script::cmd::hasOption(options, "RUNONCE");
  const platform::x11::Show show = showStateOf(options);
  auto fail = [&](const std::string& text) {
    c.rt.setLastError(text);
    writeEnded(c.rt, v, 0);
  };
  // A confined publication starts no programs: it is told so as a program it may not run.
  if (platform::confinedRun()) return fail(script::errnoText(EACCES));
  std::unique_ptr<ChildProcess> proc;
  bool adopted = false;
  if (runOnce && !isInterpreterCommand(program)) {
    for (const auto& [number, s] : reg().programs)
      if (platform::equalsNoCase(s.programName, name)) {  // ours already: brought forward, nothing starts
        std::string error;
        if (!activateProgram(c.rt, s.process->pid(), show, error)) c.rt.setLastError(error);
        return;
      }
    // Another copy runs: that process is adopted (watched, waited for, registered) instead
    // of starting a new one, and brought forward.
    if (const pid_t runningPid = findProcess(listProcesses(), name).pid; runningPid > 0) {
      proc = std::make_unique<ChildProcess>();
      if (!proc->adopt(runningPid)) return fail(script::errnoText(errno));
      adopted = true;
      std::string error;
      if (!activateProgram(c.rt, runningPid, show, error)) c.rt.setLastError(error);
    }
  }
  LaunchPlan plan;
  if (!adopted) {
    plan = planLaunch(program, params, contextOf(c));
    if (!plan.ok()) return fail(refusalText(plan));
    proc = std::make_unique<ChildProcess>();
    int error = 0;
    if (!proc->start(plan.argv, QFile::encodeName(plan.workDir).toStdString(), error))
      return fail(script::errnoText(error));
    if (script::cmd::hasOption(options, "LOADCOMPLETE") || embedHost) waitUntilReady(proc->pid());
  }
  QPointer<QWidget> frame;
  if (embedHost) {
    // The program's main window goes into a frame on the object; without one it cannot stay.
    std::string error;
    const platform::x11::WindowId win = waitForMainWindow(*proc, error);
    QWidget* made = win && embedHooks().embed
                        ? embedHooks().embed(embedHost, win, script::cmd::hasOption(options, "HIDESIZEBOX"), error)
                        : nullptr;
    if (!made) {
      proc->terminate();
      return fail(error.empty() ? script::message(331) : error);
    }
    frame = made;
  }
  const bool searchWindow = !adopted && !plan.interpreterCommand && (!v.empty() || show != platform::x11::Show::Normal);
  std::string x11Error;
  if (show != platform::x11::Show::Normal && !platform::x11::displayAvailable(x11Error)) c.rt.setLastError(x11Error);
  if (script::cmd::hasOption(options, "WAIT")) {
    if (searchWindow) searchWindowLater(proc.get(), &c.rt, 0, {}, show);
    const int code = waitForEnd(*proc);
    writeEnded(c.rt, v, code);
    postEndLabel(c.rt, endLabel);
    return;
  }
  if (v.empty() && script::trimBlanks(endLabel).empty() && !embedHost) {
    if (searchWindow) searchWindowLater(proc.get(), &c.rt, 0, {}, show);
    return keepUnwatched(std::move(proc));
  }
  const int number = ++reg().counter;
  writeRunning(c.rt, v, number, *proc);
  ChildProcess* raw = proc.get();
  QObject::connect(raw, &ChildProcess::finished, raw, [number](int code) { finishRegistered(number, code); });
  reg().programs[number] = Started{&c.rt, c.rt.lifetime(), name, v, endLabel, std::move(proc), embedName, frame};
  if (searchWindow) searchWindowLater(raw, &c.rt, number, v, show);
}

// Run program parameters options [end label] [result variable]
void cmdRun(CommandCall& c) { startProgram(c, c.param(1), c.param(2), c.param(3), c.param(4), c.param(5)); }

// RunInRectangle object program parameters options [end label] [result variable]: the program's
// main window is embedded in the object (X11 only).
void cmdRunInRectangle(CommandCall& c) {
  c.rt.clearLastError();
  forgetOrphans();
  const std::string object(script::trimBlanks(c.param(1)));
  for (const auto& [number, s] : reg().programs)
    if (!s.embeddedIn.empty() && platform::equalsNoCase(s.embeddedIn, object))
      return c.rt.setLastError("Una aplicaci\xf3n ya ha sido adjunta a " + object + ".");
  QWidget* host = embedHooks().findHost ? embedHooks().findHost(object) : nullptr;
  if (!host) return c.rt.setLastError(script::objectNotFoundText(c.param(1)));
  std::string error;
  // Without X11 no window can be found to embed: message 331.
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || !platform::x11::displayAvailable(error))
    return c.rt.setLastError(script::message(331));
  startProgram(c, c.param(2), c.param(3), c.param(4), c.param(5), c.param(6), host, object);
}

// DOSCommand program parameters options
void cmdDOSCommand(CommandCall& c) { startProgram(c, c.param(1), c.param(2), c.param(3), {}, {}); }

// ExecuteAddOn program parameters: the container's name in single quotes goes first; waits.
void cmdExecuteAddOn(CommandCall& c) {
  const QString pub = platform::toHostPath(c.rt.host().pubInfo(script::PubInfo::PublicationPath));
  const std::string base = platform::toCodePage(QFileInfo(pub).completeBaseName());
  startProgram(c, c.param(1), "'" + base + "' " + c.param(2), "Wait", {}, {});
}

// A registered program by number or by program name (the last registered of that name).
std::map<int, Started>::iterator findRegistered(const std::string& target) {
  forgetOrphans();
  auto& programs = reg().programs;
  const std::string t(script::trimBlanks(target));
  bool digits = !t.empty();
  for (char ch : t) digits = digits && ch >= '0' && ch <= '9';
  if (digits && t.size() < 10) {
    auto it = programs.find(std::stoi(t));
    if (it != programs.end()) return it;
  }
  const std::string name = fileNamePart(t);
  auto found = programs.end();
  for (auto it = programs.begin(); it != programs.end(); ++it)
    if (platform::equalsNoCase(it->second.programName, name) ||
        processNameMatches(it->second.programName, name))
      found = it;
  return found;
}

// Whether the target is a registered program or, unless it is only digits, a running process.
bool targetRuns(const std::string& target, ProcessEntry* foreign) {
  if (findRegistered(target) != reg().programs.end()) return true;
  const std::string t(script::trimBlanks(target));
  bool digits = !t.empty();
  for (char ch : t) digits = digits && ch >= '0' && ch <= '9';
  if (digits || t.empty()) return false;
  ProcessEntry e = findProcess(listProcesses(), t);
  if (foreign) *foreign = e;
  return e.pid > 0;
}

// IsAppRunning program variable ([LastError] kept)
void cmdIsAppRunning(CommandCall& c) {
  c.rt.vars().set(c.param(2), targetRuns(c.param(1), nullptr) ? "True" : "False");
}

// CloseApp program options
void cmdCloseApp(CommandCall& c) {
  c.rt.clearLastError();
  ProcessEntry foreign;
  auto it = findRegistered(c.param(1));
  const bool registered = it != reg().programs.end();
  if (!registered && !targetRuns(c.param(1), &foreign)) return c.rt.setLastError(script::message(332));
  if (script::cmd::hasOption(c.param(2), "REQUESTCLOSE")) {
    const pid_t pid = registered ? it->second.process->pid() : foreign.pid;
    if (pid == ::getpid()) {
      if (QWidget* w = ownMainWindow(c.rt)) w->close();
      return;
    }
    if (platform::confinedRun()) return c.rt.setLastError(script::message(332));
    std::string error;
    const platform::x11::WindowId win = platform::x11::mainWindowOf(pid, error);
    if (!win) return c.rt.setLastError(error.empty() ? script::message(331) : error);
    if (!platform::x11::raise(win, error) || !platform::x11::requestClose(win, error)) c.rt.setLastError(error);
    return;
  }
  if (registered) {
    // The registration goes at once: the variables are written and the end label called
    // (exit code 0) now, while the process, asked to end, is killed later if it ignores that.
    const int number = it->first;
    std::unique_ptr<ChildProcess> p = std::move(it->second.process);
    QObject::disconnect(p.get(), &ChildProcess::finished, nullptr, nullptr);
    p->terminate();
    if (p->running()) keepUnwatched(std::move(p));
    finishRegistered(number, 0);
    return;
  }
  // A confined publication ends only the programs it started (none): others are not found.
  if (platform::confinedRun()) return c.rt.setLastError(script::message(332));
  auto p = std::make_unique<ChildProcess>();
  if (!p->adopt(foreign.pid)) return c.rt.setLastError(script::message(332));
  p->terminate();
  keepUnwatched(std::move(p));
}

// InternetLink target: the desktop's opener, the target as one argument. A failure reports the
// publication's L_INTERNETERROR text, which stays empty when the publication gives none.
void cmdInternetLink(CommandCall& c) {
  const std::string target(script::trimBlanks(c.param(1)));
  const std::string& failure = script::uiString(script::UiString::InternetError);
  // A confined publication hands nothing to the desktop's opener: that would start a program.
  if (platform::confinedRun()) return c.rt.setLastError(failure);
  auto p = std::make_unique<ChildProcess>();
  int error = 0;
  const std::string arg = QFile::encodeName(platform::fromCodePage(target)).toStdString();
  if (target.empty() || !p->start({"xdg-open", arg}, {}, error)) return c.rt.setLastError(failure);
  // The opener hands the target over and ends; one that keeps running counts as done.
  QEventLoop loop;
  QObject::connect(p.get(), &ChildProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!p->poll()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (p->running()) keepUnwatched(std::move(p));
  else if (p->exitCode() != 0) return c.rt.setLastError(failure);
  c.rt.clearLastError();
}

// RunFolvane file options: another publication replaces the running one.
void cmdRunFolvane(CommandCall& c) {
  const std::string& options = c.param(2);
  c.rt.host().replacePublication(c.param(1), script::cmd::hasOption(options, "CLEARVARS"),
                                 script::cmd::hasOption(options, "CLOSEWINDOWS"));
}

const script::cmd::NamedHandler kHandlers[] = {
    {"RunFolvane", script::cmd::guarded<cmdRunFolvane>},
    {"Run", script::cmd::guarded<cmdRun>},
    {"RunInRectangle", script::cmd::guarded<cmdRunInRectangle>},
    {"DOSCommand", script::cmd::guarded<cmdDOSCommand>},
    {"ExecuteAddOn", script::cmd::guarded<cmdExecuteAddOn>},
    {"IsAppRunning", script::cmd::guarded<cmdIsAppRunning>},
    {"CloseApp", script::cmd::guarded<cmdCloseApp>},
    {"InternetLink", script::cmd::guarded<cmdInternetLink>},
};

}  // namespace

ProgramTarget identifyProgram(CommandCall& c, const std::string& target, bool mayStart) {
  ProgramTarget t;
  const std::string text(script::trimBlanks(target));
  if (text.empty()) {
    t.found = t.ours = true;
    return t;
  }
  auto it = findRegistered(text);
  if (it != reg().programs.end()) {
    t.found = true;
    t.number = it->first;
    t.pid = it->second.process->pid();
  } else if (text.find_first_not_of("0123456789") != std::string::npos) {
    t.pid = findProcess(listProcesses(), text).pid;
    if (t.pid <= 0 && mayStart) {
      startProgram(c, text, {}, "LOADCOMPLETE", {}, {});
      t.pid = findProcess(listProcesses(), text).pid;
    }
    t.found = t.pid > 0;
  }
  t.ours = t.found && t.pid == ::getpid();
  return t;
}

void waitUntilReady(pid_t pid, int maxMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto since = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  };
  long long ticks = cpuTicksOf(pid);
  auto quietSince = Clock::now();
  std::string error;
  while (ticks >= 0 && since(start) < maxMs) {
    error.clear();
    if (platform::x11::mainWindowOf(pid, error)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long long now = cpuTicksOf(pid);
    if (now != ticks) quietSince = Clock::now();
    ticks = now;
    if (since(quietSince) >= 300) break;  // idle: waiting for input
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void bindProgramCommands(ScriptRuntime& rt) { script::cmd::bindNamed(rt, kHandlers); }

void setInterpreterHelper(const QString& path) { reg().interpreter = path; }

void setEmbedHooks(EmbedHooks hooks) { embedHooks() = std::move(hooks); }

void releaseStartedPrograms() {
  for (auto& [number, s] : reg().programs) {
    s.process->disconnect();
    // Embedded programs end with the player; the others keep running.
    if (!s.embeddedIn.empty()) s.process->terminate();
    if (s.frame) s.frame->deleteLater();
    s.process.release()->deleteLater();
  }
  reg().programs.clear();
}

int startedProgramCount() {
  forgetOrphans();
  return static_cast<int>(reg().programs.size());
}

}  // namespace rivaze::services
