// Loading a large publication: a 2,000-page text with 25 objects a page, packed compressed.
// Prints the time to open the container and load the text the player's way (inflating and
// parsing overlapped) next to the time to only inflate the text, as a ratio, and the resident
// memory the loaded publication adds to the process, against the text's size.
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/publication.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>
#include "large_publication.h"

using namespace rivaze::shell;
using Clock = std::chrono::steady_clock;

namespace {

std::string generateText(int pages, int perPage) { return rivaze::bench::largePublicationText(pages, perPage); }

long residentKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Opens the package and loads its publication the player's way; false (reported) on failure.
bool loadOnce(const QString& path, Publication& pub) {
  Container c;
  OpenOptions oo;
  oo.replacing = true;
  if (c.open(path, oo) != 0) {
    std::fprintf(stderr, "open failed: %s\n", qPrintable(c.lastErrorText()));
    return false;
  }
  LoadResult res = readPublication(c, kPublicationName, pub);
  if (!res.ok || pub.pages.count() != 2000) {
    std::fprintf(stderr, "load failed: %s\n", res.error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Rounds (best of each is printed): 5, or the first argument (more for profiling).
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string text = generateText(2000, 25);
  QTemporaryDir dir;
  QString path = dir.filePath("bench.pkg");
  {
    ContainerHeader h;
    h.isPackage = true;
    h.applicationMode = kAppPackage;
    PackEntry e;
    e.name = std::string(kPublicationName);
    e.kind = kKindPublication;
    e.data = QByteArray::fromStdString(text);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QString err;
    if (!writeContainer(f, h, {e}, &err)) {
      std::fprintf(stderr, "cannot write container: %s\n", qPrintable(err));
      return 1;
    }
  }
  QByteArray compressed = deflateBytes(QByteArray::fromStdString(text));

  // The resident memory a loaded publication adds, measured first, while the process holds
  // only its inputs (later rounds leave freed memory behind in the heap).
  const long rssBefore = residentKb();
  Publication kept;
  if (!loadOnce(path, kept)) return 1;
  const long rssAfter = residentKb();

  double inflateBest = 1e9, loadBest = 1e9;
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    // Peer: inflate the same stream into memory, nothing else.
    auto t0 = Clock::now();
    std::string out(text.size(), '\0');
    uLongf outLen = static_cast<uLongf>(out.size());
    uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
               reinterpret_cast<const Bytef*>(compressed.constData()), static_cast<uLong>(compressed.size()));
    auto t1 = Clock::now();
    Publication pub;
    if (!loadOnce(path, pub)) return 1;
    auto t2 = Clock::now();
    inflateBest = std::min(inflateBest, seconds(t0, t1));
    loadBest = std::min(loadBest, seconds(t1, t2));
    ratios.push_back(seconds(t1, t2) / seconds(t0, t1));
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("text: %.1f MB, compressed %.1f MB, 2000 pages x 25 objects\n", text.size() / 1e6,
              compressed.size() / 1e6);
  std::printf("inflate only:       %8.1f ms\n", inflateBest * 1e3);
  std::printf("open + load:        %8.1f ms\n", loadBest * 1e3);
  std::printf("ratio load/inflate: %8.2f (goal <= 2; of the bests; median of the rounds' ratios %.2f)\n",
              loadBest / inflateBest, ratios[ratios.size() / 2]);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT load.2000x25_vs_inflate %.3f <=2\n", loadBest / inflateBest);
  const double textMb = text.size() / 1e6, addedMb = (rssAfter - rssBefore) * 1024 / 1e6;
  std::printf("resident before load: %8.1f MB (the process with its inputs)\n", rssBefore * 1024 / 1e6);
  std::printf("resident after load:  %8.1f MB\n", rssAfter * 1024 / 1e6);
  std::printf("added by the load:    %8.1f MB, ratio to the text %.2f (goal <= 4)\n", addedMb, addedMb / textMb);
  return 0;
}
