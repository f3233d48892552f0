// Fuzzes the container reader: the bytes are opened as an executable and as a package, and every
// entry of a directory that opens is looked up, walked, read, ranged and extracted into a scratch
// folder that nothing may leave. An input beginning "DIR:" is instead taken as a uint16 length, that
// many directory bytes and then the file data: the directory is compressed and framed here, so that
// mutations reach the header and entry parser instead of breaking the zlib stream. The entry
// records may carry their picture facts in every record or only in kind 3 records; whichever layout
// the reader takes, every entry's data must lie inside the file and records without facts must
// leave them at zero.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "publication/container.h"
#include "publication/container_stream.h"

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

// Little-endian int32 appended to out.
void put32(QByteArray& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}

// A container framed around fuzzed directory bytes: "DIR:", uint16 length, directory, file data.
QByteArray frameDirectory(const uint8_t* data, size_t size) {
  size_t len = size >= 6 ? size_t(data[4] | data[5] << 8) : 0;
  const uint8_t* dir = data + std::min<size_t>(size, 6);
  len = std::min(len, size - std::min<size_t>(size, 6));
  QByteArray file(reinterpret_cast<const char*>(dir + len), static_cast<qsizetype>(size - std::min<size_t>(size, 6) - len));
  uLongf cap = compressBound(uLong(len));
  QByteArray z(static_cast<qsizetype>(cap), 0);
  compress(reinterpret_cast<Bytef*>(z.data()), &cap, dir, uLong(len));
  z.resize(static_cast<qsizetype>(cap));
  std::int32_t start = std::int32_t(file.size());
  put32(file, std::int32_t(len));
  file += z;
  put32(file, start - 213);
  return file;
}

// Aborts unless every entry's data lies before the trailer and, in the kind-3-only layout, entries
// of other kinds carry no picture facts.
void checkEntries(const Container& c, qint64 fileSize) {
  for (const LibRec& e : c.entries()) {
    if (e.offset < 0 || e.storedSize < 0 || qint64(e.offset) + e.storedSize > fileSize - 4) std::abort();
    if (c.entryLayout() == EntryLayout::FactsInPictureEntries && e.kind != kKindPicture &&
        (e.width != 0 || e.height != 0 || e.hasAlpha))
      std::abort();
  }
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
    if (auto dev = openEntryDevice(c, e.name)) {
      QByteArray streamed = dev->readAll();
      if (streamed.size() > dev->size() || (rc == kResultOk && streamed != data)) std::abort();
    }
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
  QByteArray framed;
  if (size >= 4 && std::memcmp(data, "DIR:", 4) == 0) {
    framed = frameDirectory(data, size);
    data = reinterpret_cast<const uint8_t*>(framed.constData());
    size = static_cast<size_t>(framed.size());
  }
  for (const char* name : {"input.exe", "input.pkg"}) {
    QString path = writeInput(name, data, size);
    Container c;
    if (c.open(path) == kResultOk) {
      checkEntries(c, static_cast<qint64>(size));
      walk(c);
    } else if (c.lastErrorText().isEmpty() || c.isOpen() || !c.entries().empty()) {
      std::abort();  // a refusal always explains itself and leaves nothing behind
    }
  }
  return 0;
}
