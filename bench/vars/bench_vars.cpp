// Variable store speed: SetVar-style sets and substitutions over 10,000 names, against a
// bare std::unordered_map doing the same sets and lookups in the same run.
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze::script;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOps = 1000000;
constexpr int kNames = 10000;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Result {
  double setSecs = 0, getSecs = 0;
  std::size_t checksum = 0;
};

// Sets through the store's set operation (name in brackets, as SetVar's first parameter) and
// reads through substitution of "[name]".
Result runStore(const std::vector<std::string>& bracketed, const std::vector<std::string>& values) {
  ScriptRuntime rt;
  VariableStore& v = rt.vars();
  Result r;
  auto t0 = Clock::now();
  for (int i = 0; i < kOps; ++i) v.set(bracketed[i % kNames], values[(i / kNames) % values.size()]);
  auto t1 = Clock::now();
  for (int i = 0; i < kOps; ++i) r.checksum += v.substitute(bracketed[i % kNames], SubstMode::Text).size();
  auto t2 = Clock::now();
  r.setSecs = seconds(t0, t1);
  r.getSecs = seconds(t1, t2);
  return r;
}

// The same work on a bare map of plain names.
Result runMap(const std::vector<std::string>& names, const std::vector<std::string>& values) {
  std::unordered_map<std::string, std::string> m;
  Result r;
  auto t0 = Clock::now();
  for (int i = 0; i < kOps; ++i) m[names[i % kNames]] = values[(i / kNames) % values.size()];
  auto t1 = Clock::now();
  for (int i = 0; i < kOps; ++i) {
    auto it = m.find(names[i % kNames]);
    std::string out = it == m.end() ? std::string() : it->second;
    r.checksum += out.size();
  }
  auto t2 = Clock::now();
  r.setSecs = seconds(t0, t1);
  r.getSecs = seconds(t1, t2);
  return r;
}

}  // namespace

int main() {
  std::vector<std::string> names, bracketed;
  for (int i = 0; i < kNames; ++i) {
    names.push_back("Variable" + std::to_string(i));
    bracketed.push_back("[" + names.back() + "]");
  }
  const std::vector<std::string> values = {"first value", "2", "a somewhat longer third value"};
  // Warm-up, then the measured runs.
  runStore(bracketed, values);
  runMap(names, values);
  Result s = runStore(bracketed, values);
  Result m = runMap(names, values);
  if (s.checksum != m.checksum) {
    std::printf("checksums differ: %zu vs %zu\n", s.checksum, m.checksum);
    return 1;
  }
  std::printf("%d operations over %d names\n", kOps, kNames);
  std::printf("store sets:            %12.0f ops/s\n", kOps / s.setSecs);
  std::printf("map sets:              %12.0f ops/s\n", kOps / m.setSecs);
  std::printf("store substitutions:   %12.0f ops/s\n", kOps / s.getSecs);
  std::printf("map lookups:           %12.0f ops/s\n", kOps / m.getSecs);
  std::printf("ratio set (store time / map time):    %.2f\n", s.setSecs / m.setSecs);
  std::printf("ratio read (store time / map time):   %.2f\n", s.getSecs / m.getSecs);
  std::printf("ratio total (store time / map time):  %.2f\n", (s.setSecs + s.getSecs) / (m.setSecs + m.getSecs));
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT vars.store_vs_unordered_map %.3f <=1.25\n", (s.setSecs + s.getSecs) / (m.setSecs + m.getSecs));
  return 0;
}
