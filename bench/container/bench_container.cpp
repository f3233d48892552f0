// Container speed against peers run in the same process: name lookup through the index against a
// walk of the entry list (the newest entry first), and reading a compressed entry against zlib's
// one-shot inflate of the same bytes already in memory.
#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "platform/codepage.h"
#include "publication/container.h"
#include "publication/container_writer.h"

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Lookup by walking the list from its newest entry, as a plain list would be searched.
const LibRec* walkFind(const std::vector<LibRec>& entries, std::string_view name) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (platform::equalsNoCase(it->name, name)) return &*it;
  return nullptr;
}

// Nanoseconds per call of fn over rounds calls.
template <typename Fn>
double timePer(int rounds, Fn fn) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < rounds; ++i) fn(i);
  return double(t.nsecsElapsed()) / rounds;
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const int kEntries = 3000;
  std::vector<PackEntry> entries;
  std::vector<std::string> names;
  for (int i = 0; i < kEntries; ++i) {
    PackEntry e;
    e.name = "C:\\Authoring\\Pictures\\Folder" + std::to_string(i % 37) + "\\picture" + std::to_string(i) + ".png";
    e.data = QByteArray("x");
    e.compress = false;
    names.push_back(platform::toLower(e.name));
    entries.push_back(std::move(e));
  }
  QByteArray text = QByteArray("Line of a publication text with keys=values\r\n").repeated(40000);
  PackEntry big;
  big.name = "RUNTIME.PUB";
  big.data = text;
  entries.push_back(big);
  ContainerHeader h;
  h.isPackage = true;
  QString path = dir.filePath("bench.pkg");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(buildContainer(h, entries));
  f.close();
  Container c;
  if (c.open(path) != kResultOk) {
    std::printf("cannot open: %s\n", qPrintable(c.lastErrorText()));
    return 1;
  }

  volatile std::size_t sink = 0;
  double indexed = timePer(200000, [&](int i) { sink = sink + (c.find(names[std::size_t(i) % names.size()]) != nullptr); });
  double walked = timePer(2000, [&](int i) { sink = sink + (walkFind(c.entries(), names[std::size_t(i) % names.size()]) != nullptr); });
  std::printf("lookup among %d entries: index %.0f ns, list walk %.0f ns, ratio walk/index %.1f\n", kEntries,
              indexed, walked, walked / indexed);

  QByteArray z = deflateBytes(text);
  double ours = timePer(30, [&](int) {
    QByteArray got;
    c.readEntry("RUNTIME.PUB", got);
    sink = sink + std::size_t(got.size());
  });
  double peer = timePer(30, [&](int) {
    QByteArray got(text.size(), 0);
    uLongf len = uLongf(got.size());
    uncompress(reinterpret_cast<Bytef*>(got.data()), &len, reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size()));
    sink = sink + len;
  });
  std::printf("read %lld-byte compressed entry: container %.2f ms, in-memory uncompress %.2f ms, ratio %.2f\n",
              static_cast<long long>(text.size()), ours / 1e6, peer / 1e6, ours / peer);
  return 0;
}
