// Plug-in commands and JavaScript function files: 100,000 runs of a sample plug-in command
// next to as many StrLen runs with the same parameters, and JavaScript Calls next to bare
// QJSEngine runs (a fresh engine each, as Call makes) of the same body; each figure is the best
// of five runs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "plugins/pluginhost.h"
#include "script/events.h"
#include "script/functions.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "scriptengine/jsfunctions.h"

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCommandRuns = 100000;
constexpr int kCalls = 300;
const char* kBody = "var s = 0; for (var i = 0; i < 2000; ++i) s += i % 7; Publication.fvSetVar('[r]', String(s));";

constexpr int kRepeats = 5;   // the best of these runs counts (the machine is shared)

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The shortest of kRepeats runs of a measurement.
template <typename Fn>
double best(Fn fn) {
  double b = fn();
  for (int i = 1; i < kRepeats; ++i) b = std::min(b, fn());
  return b;
}

// A loop running one command line kCommandRuns times; seconds taken.
double loopOf(script::ScriptRuntime& rt, const std::string& line) {
  script::RunRequest r;
  r.script = "Loop \"1\" \"" + std::to_string(kCommandRuns) + "\" \"[i]\"\r\n" + line + "\r\nENDLOOP";
  r.flags = script::kFlagSynchronous;
  auto t0 = Clock::now();
  script::runScript(rt, r);
  return seconds(t0, Clock::now());
}

// kCalls Calls of a JavaScript function file; seconds taken.
double jsCalls(script::ScriptRuntime& rt) {
  script::RunRequest r;
  r.script = "Call \"bench.js\"";
  auto t0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) script::runScript(rt, r);
  return seconds(t0, Clock::now());
}

// The same body on bare engines with a plain Publication object; seconds taken.
double bareRuns() {
  auto t0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    QJSEngine engine;
    QJSValue pub = engine.newObject();
    pub.setProperty(QStringLiteral("fvSetVar"), engine.evaluate(QStringLiteral("(function (n, v) {})")));
    engine.globalObject().setProperty(QStringLiteral("Publication"), pub);
    engine.evaluate(QString::fromLatin1(kBody));
  }
  return seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  plugins::PluginHost host(rt);
  if (host.load(FV_SAMPLE_NATIVE) != plugins::kLoaded) {
    std::fprintf(stderr, "bench_plugins: the sample plug-in did not load\n");
    return 1;
  }
  double plugin = best([&] { return loopOf(rt, "SampleLen \"text [i]\" \"[n]\""); });
  std::string viaPlugin = rt.vars().valueOf("[n]");
  double builtin = best([&] { return loopOf(rt, "StrLen \"text [i]\" \"[n]\""); });
  std::printf("plug-in command: %d runs %.3f s, StrLen %.3f s, ratio %.2f (goal <= 1.5) [%s/%s]\n", kCommandRuns,
              plugin, builtin, plugin / builtin, viaPlugin.c_str(), rt.vars().valueOf("[n]").c_str());

  QTemporaryDir dir;
  QDir::setCurrent(dir.path());
  QFile f(dir.filePath("bench.js"));
  if (!f.open(QIODevice::WriteOnly)) return 1;
  f.write(QByteArray("{Folvane Function}\r\nLanguage=JScript\r\n{End}\r\n") + kBody);
  f.close();
  scriptengine::installScriptEngine();
  double call = best([&] { return jsCalls(rt); });
  double bare = best(bareRuns);
  std::printf("JavaScript Call: %d calls %.3f s, bare QJSEngine %.3f s, ratio %.2f (goal <= 1.5) [r=%s]\n", kCalls,
              call, bare, call / bare, rt.vars().valueOf("[r]").c_str());
  host.unloadAll();
  return 0;
}
