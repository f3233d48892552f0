// Times a While loop of Math, If and SetVar on substituted values, in normal and synchronous
// mode, next to the same loop run by tclsh in this run, and prints the ratios.
// Usage: bench_script [iterations [rounds]]   (defaults 1000000 and 3)
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rs = rivaze::script;

namespace {

// The loop in the action language.
std::string actionScript(long n) {
  return "SetVar \"[i]\" \"0\"\r\n"
         "SetVar \"[half]\" \"" + std::to_string(n / 2) + "\"\r\n"
         "While \"[i]\" \"<\" \"" + std::to_string(n) + "\"\r\n"
         "  Math \"[i]+1\" \"\" \"[i]\"\r\n"
         "  If \"[i]\" \">\" \"[half]\"\r\n"
         "    SetVar \"[last]\" \"[i]\"\r\n"
         "  ENDIF\r\n"
         "ENDWHILE\r\n";
}

// The same loop in Tcl; prints the loop's own time in microseconds, then the result.
std::string tclScript(long n) {
  return "set i 0\nset half " + std::to_string(n / 2) + "\nset last 0\n"
         "set t [time {\n"
         "  while {$i < " + std::to_string(n) + "} {\n"
         "    set i [expr {$i + 1}]\n"
         "    if {$i > $half} { set last $i }\n"
         "  }\n"
         "} 1]\n"
         "puts [lindex $t 0]\nputs $last\n";
}

// Seconds the action script takes with the given flags; checks its result.
double runAction(long n, int flags) {
  rs::ScriptRuntime rt;
  rs::bindAllFamilies(rt);
  rt.setDecimalSymbol(".");
  auto t0 = std::chrono::steady_clock::now();
  rs::RunRequest r;
  r.script = actionScript(n);
  r.flags = flags;
  r.eventCode = rs::kEventExternal;
  rs::runScript(rt, r);
  auto t1 = std::chrono::steady_clock::now();
  std::string last = rt.vars().valueOf("[last]");
  if (last != std::to_string(n)) {
    std::fprintf(stderr, "action loop gave [last] = %s, expected %ld\n", last.c_str(), n);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

// Seconds of the Tcl loop as tclsh measures it, or a negative value when tclsh is missing.
double runTcl(long n) {
  QTemporaryFile f;
  if (!f.open()) return -1;
  f.write(QByteArray::fromStdString(tclScript(n)));
  f.flush();
  QProcess p;
  p.start("tclsh", {f.fileName()});
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  QList<QByteArray> out = p.readAllStandardOutput().split('\n');
  if (out.size() < 2 || out[1].trimmed() != QByteArray::number(static_cast<qlonglong>(n))) return -1;
  return out[0].trimmed().toDouble() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // The machine is shared: each figure is the best of a few rounds, interleaved.
  double normal = 1e30, sync = 1e30, tcl = 1e30;
  for (int i = 0; i < rounds; ++i) {
    normal = std::min(normal, runAction(n, 0));
    sync = std::min(sync, runAction(n, rs::kFlagSynchronous));
    double t = runTcl(n);
    tcl = t < 0 ? t : std::min(tcl, t);
  }
  std::printf("While loop of %ld iterations (Math, If, SetVar on substituted values), best of %d\n", n, rounds);
  std::printf("  action language, normal:      %8.3f s  (%.0f ns per iteration)\n", normal, normal * 1e9 / n);
  std::printf("  action language, synchronous: %8.3f s  (%.0f ns per iteration)\n", sync, sync * 1e9 / n);
  if (tcl <= 0) {
    std::printf("  tclsh: not available, no ratio\n");
    return 0;
  }
  std::printf("  tclsh (same loop):            %8.3f s  (%.0f ns per iteration)\n", tcl, tcl * 1e9 / n);
  std::printf("  ratio normal/tclsh:      %.2f  (goal <= 2)\n", normal / tcl);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT script.loop_vs_tclsh %.3f <=1.0\n", normal / tcl);
  std::printf("  ratio synchronous/tclsh: %.2f  (goal <= 2)\n", sync / tcl);
  std::printf("  ratio normal/synchronous: %.2f (cost of letting events in between lines)\n", normal / sync);
  return 0;
}
