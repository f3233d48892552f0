// Opening a container: trailer, directory block, header fields and entries; the name index and
// every read of entry data (raw, inflated, byte ranges, picture facts).
#include "publication/container.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "platform/winpath.h"
#include "publication/container_writer.h"

namespace rivaze::shell {
namespace {

constexpr qint64 kChunk = 64 * 1024;

// Little-endian int32 from four bytes.
std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// Reads exactly n bytes at pos of f into buf.
bool readAt(QFile& f, qint64 pos, char* buf, qint64 n) {
  if (!f.seek(pos)) return false;
  qint64 got = 0;
  while (got < n) {
    qint64 r = f.read(buf + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// Bounded reader over the inflated directory; any overrun clears ok.
struct Cursor {
  const unsigned char* p;
  std::size_t n;
  std::size_t pos = 0;
  bool ok = true;

  // True when count more bytes are available (else marks the cursor broken).
  bool need(std::size_t count) {
    if (!ok || count > n - pos) ok = false;
    return ok;
  }
  int u8() { return need(1) ? p[pos++] : 0; }
  int u16() {
    if (!need(2)) return 0;
    int v = p[pos] | p[pos + 1] << 8;
    pos += 2;
    return v;
  }
  std::int32_t i32() {
    if (!need(4)) return 0;
    std::int32_t v = le32(p + pos);
    pos += 4;
    return v;
  }
  std::string str() {
    std::size_t len = static_cast<std::size_t>(u16());
    if (!need(len)) return {};
    std::string s(reinterpret_cast<const char*>(p + pos), len);
    pos += len;
    return s;
  }
};

// Parses the header fields in file order; false when the bytes run out.
bool parseHeader(Cursor& c, bool package, ContainerHeader& h) {
  h.stamp = c.i32();
  h.testRunMode = c.u8();
  if (h.testRunMode == 3) h.startPage = c.i32();
  if (h.testRunMode != 0) {
    h.debuggerFolder = c.str();
    h.functionFolder = c.str();
    h.buttonLibraryFolder = c.str();
    h.iconFile = c.str();
  }
  h.isPackage = package;
  if (package) {
    h.applicationMode = kAppPackage;
    return c.ok;
  }
  h.applicationMode = c.u8();
  h.singleInstance = c.u8() == 1;
  if (h.applicationMode == kAppWindow) {
    h.changeDisplay = c.u8() == 1;
    if (h.changeDisplay) {
      h.displayWidth = c.i32();
      h.displayHeight = c.i32();
      h.displayDepth = c.u8();
    }
  }
  h.splashImage = c.str();
  if (h.applicationMode == kAppScreenSaver) h.previewImage = c.str();
  return c.ok;
}

// Parses one entry record in the given layout; false when the bytes run out. Records without
// picture facts leave them at zero.
bool parseEntry(Cursor& c, LibRec& e, EntryLayout layout) {
  e.name = c.str();
  e.kind = c.u8();
  e.unpackedSize = c.i32();
  e.offset = c.i32();
  e.storedSize = c.i32();
  if (layout == EntryLayout::FactsInEveryEntry || e.kind == kKindPicture) {
    e.width = c.i32();
    e.height = c.i32();
    e.hasAlpha = c.u8() == 1;
  }
  return c.ok;
}

// Why an entry cannot be right for a file whose data area ends at dataEnd; empty when sound.
QString entryFault(const LibRec& e, qint64 dataEnd) {
  if (e.storedSize < 0) return QStringLiteral("negative stored size");
  if (e.offset < 0) return QStringLiteral("negative offset");
  if (qint64(e.offset) + e.storedSize > dataEnd) return QStringLiteral("data lies outside the file");
  if (e.compressed() && qint64(e.unpackedSize) > maxInflatedSize(e.storedSize))
    return QStringLiteral("unpacked size larger than its stored data can hold");
  return {};
}

// Reads every entry record from c to the end of the directory in one layout; each entry's data
// must lie before dataEnd (the directory block). False with why on the first record that fails.
bool parseEntries(Cursor c, EntryLayout layout, qint64 dataEnd, std::vector<LibRec>& out, QString& why) {
  out.clear();
  while (c.pos < c.n) {
    LibRec e;
    if (!parseEntry(c, e, layout))
      return why = QStringLiteral("directory ends inside entry %1").arg(out.size() + 1), false;
    QString fault = entryFault(e, dataEnd);
    if (!fault.isEmpty())
      return why = QStringLiteral("entry %1 \"%2\": %3")
                       .arg(out.size() + 1)
                       .arg(platform::fromCodePage(e.name), fault),
             false;
    out.push_back(std::move(e));
  }
  return true;
}

// Reads the entries from c in the layout that fits: every record whole, the directory used up
// exactly, every entry's data before dataEnd. When both layouts fit, facts in every entry wins.
// False with why naming how each layout failed.
bool parseEitherLayout(const Cursor& c, qint64 dataEnd, std::vector<LibRec>& out, EntryLayout& layout,
                       QString& why) {
  QString whyEvery, whyPictures;
  for (EntryLayout l : {EntryLayout::FactsInEveryEntry, EntryLayout::FactsInPictureEntries}) {
    if (parseEntries(c, l, dataEnd, out, l == EntryLayout::FactsInEveryEntry ? whyEvery : whyPictures)) {
      layout = l;
      return true;
    }
  }
  out.clear();
  why = QStringLiteral("the entries fit neither layout (%1: %2; %3: %4)")
            .arg(QLatin1String(entryLayoutText(EntryLayout::FactsInEveryEntry)), whyEvery,
                 QLatin1String(entryLayoutText(EntryLayout::FactsInPictureEntries)), whyPictures);
  return false;
}

// Inflates the zlib stream at pos (at most inLen bytes) into out, which must end up exactly
// want bytes long; out grows with the real output, never beyond want.
bool inflateExact(QFile& f, qint64 pos, qint64 inLen, qint64 want, QByteArray& out, bool needEnd) {
  if (!f.seek(pos)) return false;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  QByteArray in(static_cast<qsizetype>(std::min<qint64>(kChunk, std::max<qint64>(inLen, 1))), 0);
  out.clear();
  out.reserve(static_cast<qsizetype>(std::min<qint64>(want, 16 << 20)));
  char buf[16384];
  qint64 left = inLen;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      if (left <= 0) break;
      qint64 r = f.read(in.data(), std::min<qint64>(in.size(), left));
      if (r <= 0) break;
      left -= r;
      zs.next_in = reinterpret_cast<Bytef*>(in.data());
      zs.avail_in = static_cast<uInt>(r);
    }
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    qint64 produced = qint64(sizeof buf) - zs.avail_out;
    if (qint64(out.size()) + produced > want) {  // more than declared: damaged
      inflateEnd(&zs);
      return false;
    }
    out.append(buf, static_cast<qsizetype>(produced));
    if (!needEnd && qint64(out.size()) == want) rc = Z_STREAM_END;
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END && qint64(out.size()) == want;
}

// True when f's extension is ".pkg" (any case).
bool isPackagePath(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("pkg"), Qt::CaseInsensitive) == 0;
}

}  // namespace

qint64 maxInflatedSize(qint64 storedSize) {
  // zlib's best case is about 1032:1; anything beyond cannot come from storedSize bytes.
  return storedSize * 1040 + 1024;
}

Container::Container() = default;

Container::~Container() {
  if (isOpen() || !entries_.empty()) close(true);
}

// Records why the current operation failed; always false.
bool Container::fail(const QString& why) {
  error_ = why;
  return false;
}

int Container::open(const QString& path, const OpenOptions& options) {
  if (isOpen() || !entries_.empty()) close(true);
  error_.clear();
  path_ = path;
  file_.setFileName(path);
  if (!file_.open(QIODevice::ReadOnly)) {
    fail(QStringLiteral("cannot open %1: %2").arg(path, file_.errorString()));
    return kResultContainer;
  }
  bool package = isPackagePath(path);
  if (!readDirectory(file_.size(), package)) {
    file_.close();
    entries_.clear();
    index_.clear();
    shortIndex_.clear();
    header_ = {};
    return kResultContainer;
  }
  return kResultOk;
}

// Reads trailer, directory block, header and entries of the open file.
bool Container::readDirectory(std::int64_t fileSize, bool package) {
  unsigned char b4[4];
  if (fileSize < 8 + 4) return fail(QStringLiteral("file too short to hold a container"));
  if (!readAt(file_, fileSize - 4, reinterpret_cast<char*>(b4), 4))
    return fail(QStringLiteral("cannot read the trailer"));
  qint64 dirStart = qint64(le32(b4)) + kTrailerBias;
  qint64 dirEnd = fileSize - 4;
  if (dirStart < 0 || dirStart + 4 > dirEnd)
    return fail(QStringLiteral("the trailer points outside the file (directory at %1)").arg(dirStart));
  if (!readAt(file_, dirStart, reinterpret_cast<char*>(b4), 4))
    return fail(QStringLiteral("cannot read the directory size"));
  qint64 u = le32(b4);
  qint64 zlen = dirEnd - dirStart - 4;
  if (u < 5) return fail(QStringLiteral("directory size %1 too small").arg(u));
  if (u > maxInflatedSize(zlen))
    return fail(QStringLiteral("directory size %1 larger than the file allows").arg(u));
  QByteArray dir;
  if (!inflateExact(file_, dirStart + 4, zlen, u, dir, true))
    return fail(QStringLiteral("damaged directory stream"));
  Cursor c{reinterpret_cast<const unsigned char*>(dir.constData()), std::size_t(dir.size())};
  if (!parseHeader(c, package, header_))
    return fail(QStringLiteral("directory ends inside its header"));
  QString why;
  if (!parseEitherLayout(c, dirStart, entries_, header_.entryLayout, why)) return fail(why);
  rebuildIndex();
  return true;
}

// Rebuilds both name indexes; later entries overwrite earlier ones, so the newest wins.
void Container::rebuildIndex() {
  index_.clear();
  shortIndex_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_[platform::toUpper(entries_[i].name)] = i;
    shortIndex_[platform::toUpper(fileNamePart(entries_[i].name))] = i;
  }
}

// Gives an entry a new stored name (fonts and plug-ins take their extracted path).
void Container::renameEntry(LibRec& entry, const std::string& newName) {
  entry.name = newName;
  rebuildIndex();
}

QString Container::folder() const {
  return path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
}

QString Container::hostPath(const std::string& windowsPath) const {
  if (hostPath_) return hostPath_(windowsPath);
  return platform::toHostPath(windowsPath);
}

// Exact (case-insensitive) lookup through the index.
const LibRec* Container::findExact(std::string_view name) const {
  auto it = index_.find(platform::toUpper(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

const LibRec* Container::find(std::string_view name) const {
  if (isTestRun() && !embedded_.empty() && platform::startsWithNoCase(name, kEmbeddedPrefix)) {
    auto it = embedded_.find(platform::toUpper(fileNamePart(name)));
    if (it != embedded_.end()) return it->second.get();
  }
  const LibRec* e = findExact(name);
  if (!e && name.find('/') != std::string_view::npos) {
    std::string back(name);
    std::replace(back.begin(), back.end(), '/', '\\');
    e = findExact(back);
  }
  if (e && publicationLoaded_ && platform::equalsNoCase(e->name, kPublicationName)) return nullptr;
  return e;
}

std::string Container::resolveShortName(std::string_view name) const {
  // The newest entry that matches either way: stored as ":" + name (the name may carry folders),
  // or with name as its file-name part.
  const std::string upper = platform::toUpper(name);
  std::size_t best = entries_.size();
  if (auto it = shortIndex_.find(upper); it != shortIndex_.end()) best = it->second;
  if (auto it = index_.find(":" + upper); it != index_.end() && (best == entries_.size() || it->second > best))
    best = it->second;
  return best < entries_.size() ? entries_[best].name : std::string(name);
}

// The container's own record for a pointer handed out by find().
LibRec* Container::mutableEntry(const LibRec* entry) {
  if (!entry) return nullptr;
  for (auto& e : entries_)
    if (&e == entry) return &e;
  for (auto& [key, e] : embedded_)
    if (e.get() == entry) return e.get();
  return nullptr;
}

bool Container::copyEntry(const LibRec& entry, QIODevice& out) {
  if (!entry.sourcePath.isEmpty()) return copyDisk(entry, out);
  if (!file_.isOpen()) return fail(QStringLiteral("the container is not open"));
  return entry.compressed() ? copyInflated(entry, &out, false) : copyRaw(entry, out);
}

// Copies stored bytes unchanged.
bool Container::copyRaw(const LibRec& entry, QIODevice& out) {
  if (!file_.seek(entry.offset)) return fail(QStringLiteral("cannot seek to the entry's data"));
  QByteArray buf(static_cast<qsizetype>(kChunk), 0);
  qint64 left = entry.storedSize;
  while (left > 0) {
    qint64 r = file_.read(buf.data(), std::min<qint64>(left, kChunk));
    if (r <= 0) return fail(QStringLiteral("short read of entry data"));
    if (out.write(buf.constData(), r) != r) return fail(QStringLiteral("write failed: %1").arg(out.errorString()));
    left -= r;
  }
  return true;
}

// Gives the inflater the next piece of the entry's stored data (no more than `left` bytes
// remain); false when nothing more can be read.
bool Container::refillInput(z_stream_s& zs, QByteArray& in, qint64& left) {
  const qint64 r = left > 0 ? file_.read(in.data(), std::min<qint64>(left, kChunk)) : 0;
  if (r <= 0) return false;
  left -= r;
  zs.next_in = reinterpret_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(r);
  return true;
}

// Inflates the entry's zlib stream, reading no further than its stored size, into out (when
// given). Strict: the stream must also end, with a good checksum, exactly at the unpacked size.
bool Container::copyInflated(const LibRec& entry, QIODevice* out, bool strict) {
  if (!file_.seek(entry.offset)) return fail(QStringLiteral("cannot seek to the entry's data"));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail(QStringLiteral("zlib unavailable"));
  QByteArray in(static_cast<qsizetype>(kChunk), 0);
  char buf[16384];
  qint64 left = entry.storedSize, want = entry.unpackedSize, done = 0;
  bool writeOk = true;
  int rc = Z_OK;
  while (writeOk && (strict || done < want)) {
    if (zs.avail_in == 0 && !refillInput(zs, in, left)) break;
    qint64 room = strict ? qint64(sizeof buf) : std::min<qint64>(sizeof buf, want - done);
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    qint64 produced = room - zs.avail_out;
    qint64 keep = std::min(produced, std::max<qint64>(want - done, 0));
    if (out && keep > 0 && out->write(buf, keep) != keep) writeOk = false;
    done += produced;
    if (rc == Z_STREAM_END || (strict && done > want)) break;
  }
  inflateEnd(&zs);
  if (!writeOk) return fail(QStringLiteral("write failed: %1").arg(out->errorString()));
  if (done < want)
    return fail(QStringLiteral("damaged compressed data (%1 of %2 bytes)").arg(done).arg(want));
  if (strict && done > want)
    return fail(QStringLiteral("compressed data longer than declared (%1 bytes)").arg(want));
  if (strict && rc != Z_STREAM_END)
    return fail(QStringLiteral("compressed data does not end properly (damaged or cut)"));
  return true;
}

bool Container::verifyEntry(const LibRec& entry) {
  error_.clear();
  if (!entry.sourcePath.isEmpty()) return QFileInfo(entry.sourcePath).isReadable() ? true : fail(QStringLiteral("cannot read %1").arg(entry.sourcePath));
  if (!file_.isOpen()) return fail(QStringLiteral("the container is not open"));
  if (entry.compressed()) return copyInflated(entry, nullptr, true);
  // Raw data is read in chunks and dropped, so memory stays small.
  if (!file_.seek(entry.offset)) return fail(QStringLiteral("cannot seek to the entry's data"));
  QByteArray buf(static_cast<qsizetype>(kChunk), 0);
  for (qint64 left = entry.storedSize; left > 0;) {
    qint64 r = file_.read(buf.data(), std::min<qint64>(left, kChunk));
    if (r <= 0) return fail(QStringLiteral("short read of entry data"));
    left -= r;
  }
  return true;
}

// Copies the disk file that stands for an entry in a test run.
bool Container::copyDisk(const LibRec& entry, QIODevice& out) {
  QFile src(entry.sourcePath);
  if (!src.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("cannot open %1: %2").arg(entry.sourcePath, src.errorString()));
  QByteArray buf(static_cast<qsizetype>(kChunk), 0);
  qint64 r;
  while ((r = src.read(buf.data(), kChunk)) > 0)
    if (out.write(buf.constData(), r) != r) return fail(QStringLiteral("write failed: %1").arg(out.errorString()));
  return r == 0 ? true : fail(QStringLiteral("read failed: %1").arg(src.errorString()));
}

// Inflates the entry's zlib stream, reading no further than its stored size, into out. out
// grows with the data that really arrives (doubling, never beyond the unpacked size), so a
// declared size the stream does not fill costs nothing.
bool Container::inflateGrowing(const LibRec& entry, QByteArray& out) {
  if (!file_.isOpen()) return fail(QStringLiteral("the container is not open"));
  if (!file_.seek(entry.offset)) return fail(QStringLiteral("cannot seek to the entry's data"));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail(QStringLiteral("zlib unavailable"));
  // No checksum: the read ends at the declared size, which decides success (verifyEntry checks it).
  inflateValidate(&zs, 0);
  QByteArray in(static_cast<qsizetype>(kChunk), 0);
  const qint64 want = entry.unpackedSize;
  qint64 left = entry.storedSize, done = 0;
  out.resize(static_cast<qsizetype>(std::min<qint64>(want, std::max<qint64>(kChunk, 4 * left))));
  int rc = Z_OK;
  while (done < want) {
    if (zs.avail_in == 0 && !refillInput(zs, in, left)) break;
    if (done == out.size()) out.resize(static_cast<qsizetype>(std::min<qint64>(want, 2 * done)));
    // At most 1 GB a call: avail_out is 32 bits wide.
    const qint64 room = std::min<qint64>(out.size() - done, qint64(1) << 30);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    done += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
  }
  inflateEnd(&zs);
  if (done < want)
    return fail(QStringLiteral("damaged compressed data (%1 of %2 bytes)").arg(done).arg(want));
  return true;
}

// Why an entry's data cannot be read into memory as declared; empty when it can.
QString Container::readFault(const LibRec& entry) const {
  if (!entry.sourcePath.isEmpty()) return {};
  if (entry.storedSize < 0 || entry.unpackedSize < 0) return QStringLiteral("negative size");
  if (entry.compressed() && qint64(entry.unpackedSize) > maxInflatedSize(entry.storedSize))
    return QStringLiteral("unpacked size %1 larger than %2 stored bytes can hold")
        .arg(entry.unpackedSize)
        .arg(entry.storedSize);
  return {};
}

int Container::readEntry(std::string_view name, QByteArray& data) {
  const LibRec* e = find(name);
  if (!e) return kResultNotFound;
  data.clear();
  error_.clear();
  const QString fault = readFault(*e);
  if (!fault.isEmpty()) {
    fail(fault);
    return kResultFailed;
  }
  try {
    if (readInto(*e, data)) return kResultOk;
  } catch (const std::bad_alloc&) {
    fail(QStringLiteral("not enough memory to read the entry (%1 bytes)").arg(e->expectedSize()));
  }
  data = QByteArray();
  return kResultFailed;
}

// Reads a checked entry into data: inflated when compressed, else copied as stored.
bool Container::readInto(const LibRec& entry, QByteArray& data) {
  if (entry.sourcePath.isEmpty() && entry.compressed()) {
    if (!inflateGrowing(entry, data)) return false;
    data.squeeze();
    return true;
  }
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  if (entry.sourcePath.isEmpty()) data.reserve(static_cast<qsizetype>(std::min<qint64>(entry.storedSize, 16 << 20)));
  const bool ok = copyEntry(entry, buf);
  buf.close();
  return ok;
}

std::int64_t Container::readRange(std::string_view name, std::int64_t pos, std::int64_t length, char* buffer) {
  const LibRec* e = find(name);
  if (!e) return kRangeNotFound;
  if (pos < 0 || length < 0) return kRangeFailed;
  if (!e->sourcePath.isEmpty()) {
    QFile src(e->sourcePath);
    if (!src.open(QIODevice::ReadOnly)) return kRangeFailed;
    if (pos >= src.size()) return 0;
    if (!src.seek(pos)) return kRangeFailed;
    qint64 r = src.read(buffer, std::min<qint64>(length, src.size() - pos));
    return r < 0 ? kRangeFailed : r;
  }
  if (pos >= e->storedSize) return 0;
  qint64 n = std::min<qint64>(length, e->storedSize - pos);
  if (!file_.isOpen() || !readAt(file_, e->offset + pos, buffer, n)) return kRangeFailed;
  return n;
}

namespace {
// Picture facts from a reader's header, without decoding pixels.
std::optional<PictureFacts> factsFrom(QImageReader& r) {
  QSize s = r.size();
  if (!s.isValid()) return std::nullopt;
  QImage::Format f = r.imageFormat();
  bool alpha = f != QImage::Format_Invalid &&
               QImage::toPixelFormat(f).alphaUsage() == QPixelFormat::UsesAlpha;
  return PictureFacts{s.width(), s.height(), alpha};
}
}  // namespace

std::optional<PictureFacts> Container::pictureFacts(std::string_view name) {
  if (const LibRec* e = find(name)) {
    if (e->kind == kKindPicture && e->sourcePath.isEmpty())
      return PictureFacts{e->width, e->height, e->hasAlpha};
    QByteArray data;
    if (readEntry(name, data) != kResultOk) return std::nullopt;
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    return factsFrom(r);
  }
  QString p = hostPath(std::string(name));
  if (p.isEmpty() || !QFileInfo(p).isFile()) return std::nullopt;
  QImageReader r(p);
  return factsFrom(r);
}

const char* entryLayoutText(EntryLayout layout) {
  return layout == EntryLayout::FactsInPictureEntries ? "facts in kind-3 entries only" : "facts in every entry";
}

// Name helpers -------------------------------------------------------------------------------

std::string fileNamePart(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string extensionOf(std::string_view name) {
  std::string part = fileNamePart(name);
  std::size_t dot = part.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext = part.substr(dot + 1);
  ext.erase(std::remove(ext.begin(), ext.end(), '.'), ext.end());
  return ext;
}

bool safeFileName(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (unsigned char c : part)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

std::string joinWindows(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '\\') out += '\\';
  out += name;
  return out;
}

}  // namespace rivaze::shell
