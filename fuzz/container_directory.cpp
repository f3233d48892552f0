// Fuzzes the container reader: the bytes are opened as an executable and as a package, and every
// entry of a directory that opens is looked up, walked, read, ranged and extracted into a scratch
// folder that nothing may leave.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "shell/container.h"

using namespace rivaze::shell;

namespace {

// Scratch folder for the container files and the extracted copies, shared by all runs.
const QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// Writes the input to a file named name in the scratch folder.
QString writeInput(const QString& name, const uint8_t* data, size_t size) {
  QString path = scratch().filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
}

// Exercises every entry of an open container; aborts when an invariant breaks.
void walk(Container& c) {
  QString out = scratch().filePath("out");
  QDir().mkpath(out);
  c.setDataFolder(out, kExtractDeleteAtExit);
  char buf[64];
  for (const LibRec& e : c.entries()) {
    const LibRec* found = c.find(e.name);
    if (!found) {
      if (!c.publicationLoaded()) std::abort();  // every stored name must be found
      continue;
    }
    c.verifyEntry(e);
    QByteArray data;
    int rc = c.readEntry(e.name, data);
    if (rc == kResultOk && data.size() != found->expectedSize()) std::abort();
    std::int64_t n = c.readRange(e.name, 1, sizeof buf, buf);
    if (n > static_cast<std::int64_t>(sizeof buf)) std::abort();
    c.resolveShortName(fileNamePart(e.name));
    QString path;
    if (c.extract(*found, path, false) == kResultWritten && !path.startsWith(out + "/")) std::abort();
    c.setPublicationLoaded(e.kind == kKindPublication);
  }
  c.close(true);
  if (!QDir(out).isEmpty()) std::abort();  // bit 0x80: every copy we wrote is gone
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"input.exe", "input.pkg"}) {
    QString path = writeInput(name, data, size);
    Container c;
    if (c.open(path) == kResultOk) {
      walk(c);
    } else if (c.lastErrorText().isEmpty() || c.isOpen() || !c.entries().empty()) {
      std::abort();  // a refusal always explains itself and leaves nothing behind
    }
  }
  return 0;
}
