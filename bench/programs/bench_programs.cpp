// Starting and waiting for programs: 200 Run "/bin/true" "" "Wait" through the language,
// against 200 posix_spawn + waitpid of the same program in the same run (a waiting loop that
// polled would show here as a high ratio).
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "script/events.h"
#include "script/runtime.h"
#include "services/programs.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 200;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The bare peer: spawn and wait, nothing else.
double bareRuns() {
  char prog[] = "/bin/true";
  char* argv[] = {prog, nullptr};
  auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    pid_t pid = 0;
    if (posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return ms(t0, Clock::now());
}

// The same through the Run command with "Wait".
double languageRuns(rivaze::script::ScriptRuntime& rt) {
  auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i)
    rivaze::script::runScript(rt, "Run \"/bin/true\" \"\" \"Wait\"", {}, 0, rivaze::script::kEventExternal);
  return ms(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  rivaze::script::ScriptRuntime rt;
  rivaze::script::bindAllFamilies(rt);
  rivaze::services::bindProgramCommands(rt);
  std::vector<double> ratios;
  double bestBare = 1e9, bestRun = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double b = bareRuns(), r = languageRuns(rt);
    if (b <= 0) {
      std::printf("posix_spawn failed\n");
      return 1;
    }
    bestBare = std::min(bestBare, b);
    bestRun = std::min(bestRun, r);
    ratios.push_back(r / b);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%d x posix_spawn + waitpid:   %.1f ms (best of 5)\n", kRuns, bestBare);
  std::printf("%d x Run \"/bin/true\" Wait:    %.1f ms (best of 5)\n", kRuns, bestRun);
  std::printf("ratio Run/spawn:             %.2f (goal <= 3; median of the rounds' ratios %.2f)\n", bestRun / bestBare,
              ratios[ratios.size() / 2]);
  return 0;
}
