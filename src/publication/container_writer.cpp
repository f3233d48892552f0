// Container writer: file data first, then int32 U and the zlib directory, then the trailer whose
// value plus 213 is the directory's offset.
#include "publication/container_writer.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <limits>
#include <zlib.h>

namespace rivaze::shell {

// Bytes go out least significant first, so 0x01020304 becomes 04 03 02 01; negative values are
// written as their two's-complement uint32.
void appendInt32(QByteArray& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// The length goes out low byte first, so a 300-byte string starts 2C 01. When the string is too
// long, out is left untouched.
bool appendShortString(QByteArray& out, std::string_view s) {
  if (s.size() > 0xFFFF) return false;
  out.append(static_cast<char>(s.size() & 0xFF));
  out.append(static_cast<char>(s.size() >> 8));
  out.append(s.data(), static_cast<qsizetype>(s.size()));
  return true;
}

// The field order and its conditions must match the reader byte for byte. The start page is
// present only in test-run mode 3, and the four folder strings appear in any non-zero mode.
// Lengths are not checked here; writeContainer checks them first.
QByteArray encodeDirectory(const ContainerHeader& h, const std::vector<LibRec>& entries) {
  QByteArray d;
  appendInt32(d, h.stamp);
  d.append(static_cast<char>(h.testRunMode));
  if (h.testRunMode == 3) appendInt32(d, h.startPage);
  if (h.testRunMode != 0) {
    appendShortString(d, h.debuggerFolder);
    appendShortString(d, h.functionFolder);
    appendShortString(d, h.buttonLibraryFolder);
    appendShortString(d, h.iconFile);
  }
  if (!h.isPackage) {
    d.append(static_cast<char>(h.applicationMode));
    d.append(static_cast<char>(h.singleInstance ? 1 : 0));
    if (h.applicationMode == kAppWindow) {
      d.append(static_cast<char>(h.changeDisplay ? 1 : 0));
      if (h.changeDisplay) {
        appendInt32(d, h.displayWidth);
        appendInt32(d, h.displayHeight);
        d.append(static_cast<char>(h.displayDepth));
      }
    }
    appendShortString(d, h.splashImage);
    if (h.applicationMode == kAppScreenSaver) appendShortString(d, h.previewImage);
  }
  for (const LibRec& e : entries) {
    appendShortString(d, e.name);
    d.append(static_cast<char>(e.kind));
    appendInt32(d, e.unpackedSize);
    appendInt32(d, e.offset);
    appendInt32(d, e.storedSize);
    // With the other layout, only kind-picture records carry width, height and alpha, so the
    // reader must know the layout from the header.
    if (h.entryLayout == EntryLayout::FactsInEveryEntry || e.kind == kKindPicture) {
      appendInt32(d, e.width);
      appendInt32(d, e.height);
      d.append(static_cast<char>(e.hasAlpha ? 1 : 0));
    }
  }
  return d;
}

// compressBound gives the worst-case room; compress2 then sets cap to the real length, and the
// resize trims to it. Even empty input yields a non-empty stream, so an empty result means
// failure.
QByteArray deflateBytes(const QByteArray& data) {
  uLongf cap = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(cap), 0);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap,
                reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(static_cast<qsizetype>(cap));
  return out;
}

namespace {

// Offsets and sizes are stored as int32, so every position and length must stay within this bound.
constexpr qint64 kInt32Max = std::numeric_limits<std::int32_t>::max();

// Why a header cannot be written; empty when it can.
QString headerFault(const ContainerHeader& h) {
  for (const std::string* s : {&h.debuggerFolder, &h.functionFolder, &h.buttonLibraryFolder,
                               &h.iconFile, &h.splashImage, &h.previewImage})
    if (s->size() > 0xFFFF) return QStringLiteral("a header text is longer than 65535 bytes");
  // These fields are stored as single bytes, so values outside 0..255 would be truncated.
  if (h.testRunMode < 0 || h.testRunMode > 255 || h.applicationMode < 0 || h.applicationMode > 255 ||
      h.displayDepth < 0 || h.displayDepth > 255)
    return QStringLiteral("a header byte is out of range");
  return {};
}

// Writes all of data to out.
bool writeAll(QIODevice& out, const QByteArray& data) {
  return out.write(data) == data.size();
}

}  // namespace

// Writes in one pass: checks the header, then loads, compresses and writes each entry's data in
// order, then the directory block. It stops at the first failure, so out may already hold part of
// the container; written is filled only on success.
bool writeContainer(QIODevice& out, const ContainerHeader& header, const std::vector<PackEntry>& entries,
                    QString* error, std::vector<LibRec>* written) {
  auto failWith = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (QString f = headerFault(header); !f.isEmpty()) return failWith(f);
  std::vector<LibRec> recs;
  recs.reserve(entries.size());
  for (const PackEntry& p : entries) {
    if (p.name.size() > 0xFFFF) return failWith(QStringLiteral("stored name longer than 65535 bytes"));
    if (p.kind < 0 || p.kind > 255) return failWith(QStringLiteral("kind out of range"));
    QByteArray data = p.data;
    // Only a null data array falls back to sourcePath; an empty but non-null one is stored as an
    // empty entry.
    if (data.isNull() && !p.sourcePath.isEmpty()) {
      QFile f(p.sourcePath);
      if (!f.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read %1: %2").arg(p.sourcePath, f.errorString()));
      data = f.readAll();
    }
    LibRec r;
    r.name = p.name;
    r.kind = p.kind;
    r.width = p.width;
    r.height = p.height;
    r.hasAlpha = p.hasAlpha;
    // The position is taken before writing, so offsets include any bytes already in out, such as a
    // prefix.
    qint64 pos = out.pos();
    if (data.size() > kInt32Max) return failWith(QStringLiteral("file too large: %1").arg(p.sourcePath));
    // Empty files stay raw: a zlib stream of nothing would claim an unpacked size of 0 anyway.
    if (p.compress && !data.isEmpty()) {
      QByteArray z = deflateBytes(data);
      if (z.isEmpty()) return failWith(QStringLiteral("compression failed"));
      // Only compressed entries get unpackedSize; raw entries keep the LibRec default.
      r.unpackedSize = static_cast<std::int32_t>(data.size());
      data = z;
    }
    // The check uses the stored size, after compression, since that is what occupies the file.
    if (pos + data.size() > kInt32Max) return failWith(QStringLiteral("container larger than 2 GiB"));
    r.offset = static_cast<std::int32_t>(pos);
    r.storedSize = static_cast<std::int32_t>(data.size());
    if (!writeAll(out, data)) return failWith(QStringLiteral("write failed: %1").arg(out.errorString()));
    recs.push_back(std::move(r));
  }
  QByteArray dir = encodeDirectory(header, recs);
  QByteArray z = deflateBytes(dir);
  qint64 dirStart = out.pos();
  // The 8 covers the int32 directory size before the stream and the int32 trailer after it.
  if (z.isEmpty() || dirStart + 8 + z.size() > kInt32Max) return failWith(QStringLiteral("directory too large"));
  QByteArray block;
  appendInt32(block, static_cast<std::int32_t>(dir.size()));
  block.append(z);
  // The reader adds kTrailerBias back to find the directory. With a directory at 5000 and the bias
  // of 213, the trailer holds 4787.
  appendInt32(block, static_cast<std::int32_t>(dirStart - kTrailerBias));
  if (!writeAll(out, block)) return failWith(QStringLiteral("write failed: %1").arg(out.errorString()));
  if (written) *written = std::move(recs);
  return true;
}

QByteArray buildContainer(const ContainerHeader& header, const std::vector<PackEntry>& entries,
                          const QByteArray& prefix) {
  // The prefix is written first, so with a 1024-byte prefix the first entry's offset is 1024. On
  // failure an empty array comes back and the error text is discarded.
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  buf.write(prefix);
  QString err;
  if (!writeContainer(buf, header, entries, &err)) return {};
  return bytes;
}

}  // namespace rivaze::shell
