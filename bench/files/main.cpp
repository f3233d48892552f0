// Reads lines 1..N of an N-line data file with FileRead and prints the time next to reading
// the same file once with std::getline. FileRead is driven the way the run loop drives a
// command line: its prepared parameters written into one reused call, then the runtime's
// dispatch to the handler (the goal's figure); then with the preparation of the raw texts by
// their plans in the timed loop too; and once more as a whole script, a Loop around FileRead.
// Then the same through the real main window playing a page of objects (the goal's figure is
// this one), and a script there reading a 200,000-line file next to tclsh reading it with gets.
// Usage: bench_files [lines [rounds]]   (defaults 10000 and 7)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/cmd_files.h"
#include "script/events.h"
#include "script/host.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/web_glue.h"
#include "shell/workform.h"

using namespace rivaze;
using namespace rivaze::script;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A raw parameter text with its plan, as the run loop caches them per line, and the text its
// preparation gives.
struct Text {
  std::string raw;
  ParamPlan plan;
  std::string prepared;
};

// The texts of the FileRead lines FileRead "<file>" "<n>" "[line]" for n = 1..lines: the file
// and the variable are the same on every line.
struct ReadLines {
  Text file, variable;
  std::vector<Text> numbers;
};

// A text planned and prepared by the kind of its position.
Text textOf(ScriptRuntime& rt, const CommandRecord& rec, int position, std::string raw) {
  Text t{std::move(raw), {}, {}};
  t.plan = planParameter(t.raw);
  prepareParameterFrom(rt, t.raw, t.prepared, rec.kind(position), true, t.plan);
  return t;
}

ReadLines readLines(ScriptRuntime& rt, const CommandRecord& rec, const std::string& file, int lines) {
  ReadLines out{textOf(rt, rec, 1, file), textOf(rt, rec, 3, "[line]"), {}};
  out.numbers.reserve(static_cast<std::size_t>(lines));
  for (int i = 1; i <= lines; ++i) out.numbers.push_back(textOf(rt, rec, 2, std::to_string(i)));
  return out;
}

// Every line through the handler: the prepared texts written into the reused call (the line
// number as a substitution would write it), then the runtime's dispatch.
void readPrepared(ScriptRuntime& rt, const CommandRecord& rec, CommandCall& call, const ReadLines& l, int lines) {
  char digits[24];
  for (int i = 1; i <= lines; ++i) {
    call.id = rec.id;
    call.count = 3;
    call.literal.fill(false);
    call.p[0].assign(l.file.prepared);
    call.p[1].assign(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
    call.p[2].assign(l.variable.prepared);
    rt.dispatch(call);
  }
}

// The same, through the process-wide runtime of the playing main window (kept apart so that
// a profiler can single it out).
[[gnu::noinline]] void readInPlayer(const CommandRecord& rec, CommandCall& call, const ReadLines& l, int lines) {
  readPrepared(call.rt, rec, call, l, lines);
}

// Line n through the run loop's entry: parameters prepared by their kinds into the reused
// call, then the runtime's dispatch to the FileRead handler.
void readOne(ScriptRuntime& rt, const CommandRecord& rec, CommandCall& call, const ReadLines& l, std::size_t n) {
  const Text* texts[3] = {&l.file, &l.numbers[n - 1], &l.variable};
  call.id = rec.id;
  call.count = 3;
  call.literal.fill(false);
  for (std::size_t k = 0; k < 3; ++k)
    call.literal[k] = prepareParameterFrom(rt, texts[k]->raw, call.p[k], rec.kind(int(k) + 1), true, texts[k]->plan);
  rt.dispatch(call);
}

// Every line in order.
void readWithFileRead(ScriptRuntime& rt, const CommandRecord& rec, CommandCall& call, const ReadLines& l) {
  for (std::size_t n = 1; n <= l.numbers.size(); ++n) readOne(rt, rec, call, l, n);
}

// A publication page as authors make them: 24 objects of the common types with captions, a
// text that shows a variable and an edit field bound to another.
std::string pageOfObjects() {
  std::string t = "Title=Files\r\nShowErrors=No\r\nScreenWidth=1024\r\nScreenHeight=768\r\nNewPage=Uno\r\n";
  for (int o = 0; o < 24; ++o)
    t += "ObjectType=" + std::to_string(3 + o % 6) + "\r\nName=Obj" + std::to_string(o) + "\r\nX=" +
         std::to_string(o * 10) + "\r\nY=" + std::to_string(o * 7) +
         "\r\nW=120\r\nH=30\r\nText=Caption " + std::to_string(o) + "\r\nObjAction=SetVar \"[x]\" \"1\"\r\n";
  t += "ObjectType=8\r\nName=Total\r\nX=300\r\nY=300\r\nW=200\r\nH=30\r\nText=Total: [contador]\r\n";
  t += "ObjectType=9\r\nName=Nombre\r\nX=300\r\nY=340\r\nW=200\r\nH=24\r\nVarName=nombre\r\n";
  return t;
}

// A publication of one page played in this process by the real main window, packed
// into the data's folder so that a bare file name is a file of that folder. The window is the
// language's host as long as it lives.
class PlayedPublication {
 public:
  explicit PlayedPublication(const QString& folder) : registry_(folder + "/registry") {
    const QString pkg = folder + "/played.pkg";
    shell::ContainerHeader h;
    h.isPackage = true;
    h.applicationMode = shell::kAppPackage;
    shell::PackEntry pub;
    pub.name = std::string(shell::kPublicationName);
    pub.kind = shell::kKindPublication;
    pub.data = QByteArray::fromStdString(pageOfObjects());
    QFile f(pkg);
    if (!f.open(QIODevice::WriteOnly) || !shell::writeContainer(f, h, {pub}, nullptr)) return;
    f.close();
    shell::StartInfo info;
    info.containerPath = pkg;
    info.registry = &registry_;
    form_ = std::make_unique<shell::TWorkForm>(info);
    bool handedOver = false;
    if (form_->create(handedOver) != 0 || handedOver) {
      form_.reset();
      return;
    }
    form_->showWindow();
    QElapsedTimer waited;
    waited.start();
    while (!form_->firstPaintDone() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
  }
  ~PlayedPublication() { form_.reset(); }
  PlayedPublication(const PlayedPublication&) = delete;
  PlayedPublication& operator=(const PlayedPublication&) = delete;
  // True once the window is up and answers for the language.
  bool playing() const {
    return form_ && form_->firstPaintDone() &&
           &ScriptRuntime::global().host() == static_cast<const ScriptHost*>(form_.get());
  }

 private:
  platform::RegistryStore registry_;
  std::unique_ptr<shell::TWorkForm> form_;
};

// The whole loop as a script runs it.
std::string loopScript(const std::string& file, int lines, bool withRead) {
  return "Loop \"1\" \"" + std::to_string(lines) + "\" \"[i]\"\r\n" +
         (withRead ? "  FileRead \"" + file + "\" \"[i]\" \"[line]\"\r\n" : std::string()) + "ENDLOOP\r\n";
}

// Runs a script in the runtime.
void runLoop(ScriptRuntime& rt, const std::string& script) {
  RunRequest r;
  r.script = script;
  r.eventCode = kEventExternal;
  runScript(rt, r);
}

// Bytes of every line as getline gives them (CR LF or LF ends a line).
std::size_t readWithGetline(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t bytes = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bytes += line.size();
  }
  return bytes;
}

// The same getline pass with every line Set into the variable, as any script loop must.
std::size_t readWithGetlineAndSet(ScriptRuntime& rt, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t bytes = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rt.vars().set("line", line);
    bytes += line.size();
  }
  return bytes;
}

// The stored value of [line] (no copy).
std::size_t lineSize(ScriptRuntime& rt) {
  const VarScope::Entry* e = rt.vars().globals().find("line");
  return e ? e->value.size() : 0;
}

// Untimed: FileRead of every line leaves each line in [line], byte for byte as getline reads it.
bool checkFileRead(ScriptRuntime& rt, const CommandRecord& rec, CommandCall& call, const ReadLines& lines,
                   std::size_t expectedBytes) {
  resetLineCache();
  std::size_t bytes = 0;
  for (std::size_t n = 1; n <= lines.numbers.size(); ++n) {
    readOne(rt, rec, call, lines, n);
    bytes += lineSize(rt);
  }
  return bytes == expectedBytes;
}

// Milliseconds tclsh takes to read every line of a file with gets (timed inside tclsh), or a
// negative value when tclsh is missing or reads another number of lines.
double tclGets(const std::string& path, int lines) {
  QTemporaryFile f;
  if (!f.open()) return -1;
  f.write("set f [open [lindex $argv 0] r]\nfconfigure $f -translation auto\nset n 0\n"
          "set t [clock microseconds]\nwhile {[gets $f line] >= 0} {incr n}\n"
          "puts [expr {[clock microseconds] - $t}]\nputs $n\n");
  f.flush();
  QProcess p;
  p.start("tclsh", {f.fileName(), QString::fromStdString(path)});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  const QList<QByteArray> out = p.readAllStandardOutput().split('\n');
  if (out.size() < 2 || out[1].trimmed().toInt() != lines) return -1;
  return out[0].trimmed().toDouble() / 1e3;
}

// Writes an N-line data file; returns its last line.
std::string writeData(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  std::string last;
  for (int i = 1; i <= lines; ++i) {
    last = "record " + std::to_string(i) + ";Nombre " + std::to_string(i) + ";valor " + std::to_string(i * 7);
    out << last << "\r\n";
  }
  return last;
}

// Best and worst of a set of times.
struct Spread {
  double best = 1e300;
  double worst = 0;
  void add(double ms) {
    best = std::min(best, ms);
    worst = std::max(worst, ms);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("FOLVANE_HEADLESS", "1");
  platform::initHeadless();  // dialogs answer at once instead of waiting
  shell::prepareWebBrowsers();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  QTemporaryDir dir;
  platform::setPublicationDir(dir.path());
  const std::string path = QDir(dir.path()).filePath("data.txt").toStdString();
  const std::string lastLine = writeData(path, lines);
  constexpr int kBigLines = 200000;
  const std::string bigLast = writeData(QDir(dir.path()).filePath("big.txt").toStdString(), kBigLines);
  const std::string bigScript = loopScript("big.txt", kBigLines, true);
  ScriptRuntime rt;
  bindAllFamilies(rt);
  rt.setDecimalSymbol(".");
  const FoundCommand found = rt.registry().findCommand("FileRead");
  if (!found) {
    std::fprintf(stderr, "FileRead is not registered\n");
    return 1;
  }
  const CommandRecord& rec = *found.record;
  const ReadLines cached = readLines(rt, rec, "data.txt", lines);
  CommandCall call{rt, nullptr};
  const std::string withRead = loopScript("data.txt", lines, true);
  const std::string emptyLoop = loopScript("data.txt", lines, false);

  const std::size_t expected = readWithGetline(path);
  if (!checkFileRead(rt, rec, call, cached, expected) || readWithGetlineAndSet(rt, path) != expected) {
    std::fprintf(stderr, "FileRead and getline disagree on the bytes of the file\n");
    return 1;
  }

  enum { kFileRead, kWithPreparation, kPlayer, kPlayerScript, kPlayerBig, kTclBig, kGetline, kGetlineSet, kScript, kEmptyLoop, kCount };
  Spread t[kCount];
  const auto lastLineKept = [&] {
    if (rt.vars().valueOf("[line]") == lastLine) return true;
    std::fprintf(stderr, "FileRead left [line] = %s\n", rt.vars().valueOf("[line]").c_str());
    return false;
  };
  for (int r = 0; r < rounds; ++r) {
    resetLineCache();
    auto t0 = Clock::now();
    readPrepared(rt, rec, call, cached, lines);
    t[kFileRead].add(msSince(t0));
    if (!lastLineKept()) return 1;
    resetLineCache();
    t0 = Clock::now();
    readWithFileRead(rt, rec, call, cached);
    t[kWithPreparation].add(msSince(t0));
    if (!lastLineKept()) return 1;
    t0 = Clock::now();
    if (readWithGetline(path) != expected) return 1;
    t[kGetline].add(msSince(t0));
    t0 = Clock::now();
    if (readWithGetlineAndSet(rt, path) != expected) return 1;
    t[kGetlineSet].add(msSince(t0));
    resetLineCache();
    rt.vars().set("line", {});
    t0 = Clock::now();
    runLoop(rt, withRead);
    t[kScript].add(msSince(t0));
    if (rt.vars().valueOf("[line]") != lastLine || !rt.lastError().empty()) {
      std::fprintf(stderr, "the script loop left [line] = %s, [LastError] = %s\n",
                   rt.vars().valueOf("[line]").c_str(), rt.lastError().c_str());
      return 1;
    }
    t0 = Clock::now();
    runLoop(rt, emptyLoop);
    t[kEmptyLoop].add(msSince(t0));
  }
  // Last, through the real main window playing a publication of the data's folder: the
  // process-wide runtime answers to it.
  {
    PlayedPublication played(dir.path());
    if (!played.playing()) {
      std::fprintf(stderr, "the player did not start its publication\n");
      return 1;
    }
    ScriptRuntime& global = ScriptRuntime::global();
    CommandCall globalCall{global, nullptr};
    for (int r = 0; r < rounds; ++r) {
      resetLineCache();
      auto t0 = Clock::now();
      readInPlayer(rec, globalCall, cached, lines);
      t[kPlayer].add(msSince(t0));
      if (global.vars().valueOf("[line]") != lastLine) {
        std::fprintf(stderr, "FileRead in the player left [line] = %s, [LastError] = %s\n",
                     global.vars().valueOf("[line]").c_str(), global.lastError().c_str());
        return 1;
      }
      resetLineCache();
      global.vars().set("line", {});
      t0 = Clock::now();
      runLoop(global, withRead);
      t[kPlayerScript].add(msSince(t0));
      if (global.vars().valueOf("[line]") != lastLine) return 1;
      resetLineCache();
      t0 = Clock::now();
      runLoop(global, bigScript);
      t[kPlayerBig].add(msSince(t0));
      if (global.vars().valueOf("[line]") != bigLast) return 1;
      const double tcl = tclGets(QDir(dir.path()).filePath("big.txt").toStdString(), kBigLines);
      if (tcl >= 0) t[kTclBig].add(tcl);
    }
  }
  const auto show = [&](const char* what, const Spread& s) {
    std::printf("%-58s %7.3f ms (slowest round %.3f)\n", what, s.best, s.worst);
  };
  std::printf("%d lines, best of %d rounds\n", lines, rounds);
  show("FileRead lines 1..N in order, prepared parameters:", t[kFileRead]);
  show("FileRead with the preparation of its raw texts:", t[kWithPreparation]);
  show("FileRead in the player's own main window:", t[kPlayer]);
  show("script in the player's main window: Loop around FileRead:", t[kPlayerScript]);
  show("script in the player: FileRead of a 200,000-line file:", t[kPlayerBig]);
  if (t[kTclBig].worst > 0) show("tclsh: gets of the same file:", t[kTclBig]);
  show("std::getline over the file once:", t[kGetline]);
  show("std::getline with each line Set into a variable:", t[kGetlineSet]);
  show("script: Loop around FileRead \"[i]\" \"[line]\":", t[kScript]);
  show("script: the same Loop without FileRead:", t[kEmptyLoop]);
  std::printf("ratio FileRead/getline: %.2fx (goal <= 3x)\n", t[kFileRead].best / t[kGetline].best);
  std::printf("ratio FileRead/(getline + Set): %.2fx\n", t[kFileRead].best / t[kGetlineSet].best);
  std::printf("ratio FileRead with preparation/getline: %.2fx\n", t[kWithPreparation].best / t[kGetline].best);
  std::printf("ratio FileRead in the player's main window/getline: %.2fx\n", t[kPlayer].best / t[kGetline].best);
  std::printf("ratio script loop/getline: %.2fx (FileRead's share: %.2fx)\n", t[kScript].best / t[kGetline].best,
              (t[kScript].best - t[kEmptyLoop].best) / t[kGetline].best);
  // The lines bench/run.sh reads: figure, value, goal.
  std::printf("RESULT files.fileread_in_player_vs_getline %.3f <=3\n", t[kPlayer].best / t[kGetline].best);
  if (t[kTclBig].worst > 0)
    std::printf("RESULT files.script_200000_lines_vs_tclsh_gets %.3f <=2\n", t[kPlayerBig].best / t[kTclBig].best);
  return 0;
}
