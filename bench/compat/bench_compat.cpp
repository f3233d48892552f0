// The compatibility report on a large publication: the 2,000-page text with 25 objects a page
// that bench_load uses, packed compressed. Prints the time of the whole report (open, load,
// survey) next to the time to open the container and load the text, as a ratio (goal <= 2).
#include "shell/compat.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/publication.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "../load/large_publication.h"

using namespace rivaze::shell;
using Clock = std::chrono::steady_clock;

namespace {

std::string generateText(int pages, int perPage) { return rivaze::bench::largePublicationText(pages, perPage); }

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Peer: open the container and load its publication text, as the player does at start-up.
bool openAndLoad(const QString& path) {
  Container c;
  OpenOptions oo;
  oo.replacing = true;
  if (c.open(path, oo) != 0) return false;
  QByteArray text;
  c.readEntry(kPublicationName, text);
  Publication pub;
  LoadResult r = loadPublicationText(pub, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  return r.ok && pub.pages.count() == 2000;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  QString path = dir.filePath("bench.pkg");
  {
    ContainerHeader h;
    h.isPackage = true;
    h.applicationMode = kAppPackage;
    PackEntry e;
    e.name = std::string(kPublicationName);
    e.kind = kKindPublication;
    e.data = QByteArray::fromStdString(generateText(2000, 25));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QString err;
    if (!writeContainer(f, h, {e}, &err)) {
      std::fprintf(stderr, "cannot write container: %s\n", qPrintable(err));
      return 1;
    }
  }
  double loadBest = 1e9, reportBest = 1e9;
  std::size_t commands = 0, objects = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    if (!openAndLoad(path)) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
    auto t1 = Clock::now();
    CompatReport rep = compatReport(path);
    auto t2 = Clock::now();
    if (rep.verdict == Verdict::WillNotStart) {
      std::fprintf(stderr, "report failed: %s\n", rep.error.c_str());
      return 1;
    }
    commands = rep.commands.size();
    objects = rep.objects.size();
    loadBest = std::min(loadBest, seconds(t0, t1));
    reportBest = std::min(reportBest, seconds(t1, t2));
  }
  std::printf("2000 pages x 25 objects: %zu command words, %zu object findings\n", commands, objects);
  std::printf("open + load:          %8.1f ms\n", loadBest * 1e3);
  std::printf("compatibility report: %8.1f ms\n", reportBest * 1e3);
  std::printf("ratio report/load:    %8.2f (goal <= 2)\n", reportBest / loadBest);
  return 0;
}
