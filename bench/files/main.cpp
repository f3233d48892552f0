// Reads lines 1..N of an N-line data file with FileRead, one command per line as a script
// loop does, and prints the time next to reading the same file once with std::getline.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/cmd_files.h"
#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze;
using namespace rivaze::script;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Every line through the FileRead handler; returns the bytes seen (so nothing is optimised out).
std::size_t readWithFileRead(ScriptRuntime& rt, const std::string& name, int lines) {
  const int id = cmd::builtinId("FileRead");
  CommandHandler fn = rt.handler(id);
  std::size_t bytes = 0;
  for (int i = 1; i <= lines; ++i) {
    CommandCall c{rt, nullptr};
    c.id = id;
    c.count = 3;
    c.p[0] = name;
    c.p[1] = std::to_string(i);
    c.p[2] = "line";
    fn(c);
    bytes += rt.vars().get("line").size();
  }
  return bytes;
}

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
    bytes += rt.vars().get("line").size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = 5;
  QTemporaryDir dir;
  platform::setPublicationDir(dir.path());
  const std::string path = QDir(dir.path()).filePath("data.txt").toStdString();
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= lines; ++i) out << "record " << i << ";Nombre " << i << ";valor " << i * 7 << "\r\n";
  }
  ScriptRuntime rt;
  bindFileCommands(rt);

  double best[3] = {1e300, 1e300, 1e300};
  std::size_t check[3] = {0, 0, 0};
  for (int r = 0; r < rounds; ++r) {
    resetLineCache();
    auto t = Clock::now();
    check[0] = readWithFileRead(rt, "data.txt", lines);
    best[0] = std::min(best[0], msSince(t));
    t = Clock::now();
    check[1] = readWithGetline(path);
    best[1] = std::min(best[1], msSince(t));
    t = Clock::now();
    check[2] = readWithGetlineAndSet(rt, path);
    best[2] = std::min(best[2], msSince(t));
  }
  if (check[0] != check[1] || check[2] != check[1]) {
    std::fprintf(stderr, "mismatch: FileRead saw %zu bytes, getline %zu\n", check[0], check[1]);
    return 1;
  }
  std::printf("FileRead lines 1..%d in order: %.2f ms\n", lines, best[0]);
  std::printf("std::getline over the file once: %.2f ms\n", best[1]);
  std::printf("std::getline with each line Set into a variable: %.2f ms\n", best[2]);
  std::printf("ratio FileRead/getline: %.2fx (goal <= 3x)\n", best[0] / best[1]);
  std::printf("ratio FileRead/(getline + Set): %.2fx\n", best[0] / best[2]);
  return 0;
}
