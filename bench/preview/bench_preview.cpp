// Previewing a large publication without playing it: the texts of 2,000 pages x 25 objects and
// their pictures (at a quarter of the screen size), each timed from opening the package, next to
// the load alone and to encoding as many blank pictures of the same size (the peers). The goal
// is a second for the whole publication.
#include "large_publication.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/preview.h"
#include "shell/read_publication.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace rivaze::shell;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 2000;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool writePackage(const QString& path) {
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry e;
  e.name = std::string(kPublicationName);
  e.kind = kKindPublication;
  e.data = QByteArray::fromStdString(rivaze::bench::largePublicationText(kPages, 25));
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && writeContainer(f, h, {e}, nullptr);
}

// Seconds to open and load the package only; -1 on failure.
double loadOnly(const QString& path) {
  const auto t = Clock::now();
  ReadPublication read;
  std::string error;
  return openPublication(path, read, error) ? since(t) : -1;
}

// Seconds to open the package and write every text to /dev/null.
double texts(const QString& path) {
  const auto t = Clock::now();
  ReadPublication read;
  std::string error;
  if (!openPublication(path, read, error)) return -1;
  std::FILE* out = std::fopen("/dev/null", "wb");
  writeTexts(read, out, true);
  std::fclose(out);
  return since(t);
}

// Seconds to open the package and write every page's picture at a quarter size.
double pictures(const QString& path, const QString& dir) {
  const auto t = Clock::now();
  ReadPublication read;
  std::string error;
  if (!openPublication(path, read, error)) return -1;
  return snapshotPages(read, dir, SnapshotOptions{0.25}, error) == kPages ? since(t) : -1;
}

// Seconds to encode as many blank pictures of the preview's size as PNG files, compressed as
// lightly as the preview's.
double encodeOnly(const QString& dir) {
  const auto t = Clock::now();
  QImage img(256, 192, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int i = 0; i < kPages; ++i)
    if (!img.save(dir + QStringLiteral("/blank%1.png").arg(i), "PNG", kPreviewPngQuality)) return -1;
  return since(t);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir dir;
  const QString pkg = dir.filePath("large.pkg");
  if (!writePackage(pkg)) {
    std::printf("cannot write the package\n");
    return 1;
  }
  double load = 1e9, text = 1e9, pics = 1e9, encode = 1e9;
  for (int r = 0; r < rounds; ++r) {
    load = std::min(load, loadOnly(pkg));
    text = std::min(text, texts(pkg));
    pics = std::min(pics, pictures(pkg, dir.filePath("pages")));
    encode = std::min(encode, encodeOnly(dir.path()));
  }
  if (load < 0 || text < 0 || pics < 0 || encode < 0) {
    std::printf("a run failed\n");
    return 1;
  }
  std::printf("%d pages x 25 objects, best of %d:\n", kPages, rounds);
  std::printf("  open + load only:         %8.1f ms\n", load * 1e3);
  std::printf("  texts (JSON lines):       %8.1f ms   ratio to the load %.2f   (goal <= 1000 ms)\n", text * 1e3,
              text / load);
  std::printf("  pictures at 0.25 scale:   %8.1f ms   ratio to PNG encoding alone %.2f   (goal <= 1000 ms)\n",
              pics * 1e3, pics / encode);
  std::printf("  PNG encoding alone:       %8.1f ms\n", encode * 1e3);
  // The lines bench/run.sh reads: figure, value, goal.
  std::printf("RESULT preview.text_2000_pages_ms %.1f <=1000\n", text * 1e3);
  std::printf("RESULT preview.snapshot_2000_pages_ms %.1f <=1000\n", pics * 1e3);
  return 0;
}
