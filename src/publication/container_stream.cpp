// Entry devices: a window on raw data, or a zlib decompressor limited to the entry's stored bytes.
#include "publication/container_stream.h"

#include <QFileInfo>
#include <algorithm>
#include <zlib.h>

namespace rivaze::shell {

struct EntryDevice::Inflater {
  z_stream zs{};
  QByteArray in = QByteArray(64 * 1024, 0);
  qint64 left = 0;     // stored bytes not yet read from the file
  bool ended = false;  // stream end, damage or a short file: nothing more comes
  // The stream's checksum is neither computed nor checked: reading stops at the declared size,
  // before the checksum at the stream's end could tell anything (verifyEntry checks it).
  Inflater() {
    if (inflateInit(&zs) == Z_OK) inflateValidate(&zs, 0);
  }
  ~Inflater() { inflateEnd(&zs); }
};

EntryDevice::EntryDevice(const QString& containerPath, const LibRec& entry)
    : file_(entry.sourcePath.isEmpty() ? containerPath : entry.sourcePath), entry_(entry) {}

EntryDevice::~EntryDevice() { close(); }

bool EntryDevice::open(OpenMode mode) {
  if ((mode & ReadWrite) != ReadOnly || !file_.open(QIODevice::ReadOnly)) return false;
  if (!entry_.sourcePath.isEmpty()) {
    base_ = 0;
    length_ = file_.size();
  } else {
    base_ = entry_.offset;
    length_ = entry_.expectedSize();
    if (base_ < 0 || entry_.storedSize < 0 || base_ + entry_.storedSize > file_.size() || !file_.seek(base_)) {
      file_.close();
      return false;
    }
    if (entry_.compressed()) {
      z_ = std::make_unique<Inflater>();
      z_->left = entry_.storedSize;
    }
  }
  produced_ = 0;
  return QIODevice::open(mode | Unbuffered);
}

void EntryDevice::close() {
  z_.reset();
  file_.close();
  QIODevice::close();
}

bool EntryDevice::isSequential() const { return z_ != nullptr; }

qint64 EntryDevice::size() const { return length_; }

bool EntryDevice::seek(qint64 pos) {
  if (z_ || pos < 0 || pos > length_ || !file_.seek(base_ + pos)) return false;
  return QIODevice::seek(pos);
}

bool EntryDevice::atEnd() const {
  if (z_) return z_->ended || produced_ >= length_;
  return pos() >= length_;
}

qint64 EntryDevice::readData(char* data, qint64 maxSize) {
  return z_ ? readInflated(data, maxSize) : readRaw(data, maxSize);
}

// Reads within the window; the shared position is re-established on every read.
qint64 EntryDevice::readRaw(char* data, qint64 maxSize) {
  qint64 n = std::min(maxSize, length_ - pos());
  if (n <= 0) return 0;
  if (!file_.seek(base_ + pos())) return -1;
  qint64 r = file_.read(data, n);
  return r < 0 ? -1 : r;
}

// Inflates up to maxSize bytes, never past the declared size nor the stored bytes.
qint64 EntryDevice::readInflated(char* data, qint64 maxSize) {
  Inflater& z = *z_;
  qint64 want = std::min(maxSize, length_ - produced_);
  qint64 got = 0;
  while (got < want && !z.ended) {
    if (z.zs.avail_in == 0) {
      qint64 r = z.left > 0 ? file_.read(z.in.data(), std::min<qint64>(z.left, z.in.size())) : 0;
      if (r <= 0) {
        z.ended = true;
        break;
      }
      z.left -= r;
      z.zs.next_in = reinterpret_cast<Bytef*>(z.in.data());
      z.zs.avail_in = static_cast<uInt>(r);
    }
    qint64 room = std::min<qint64>(want - got, 1 << 30);
    z.zs.next_out = reinterpret_cast<Bytef*>(data + got);
    z.zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z.zs, Z_NO_FLUSH);
    got += room - z.zs.avail_out;
    if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) z.ended = true;
  }
  produced_ += got;
  if (got == 0 && z.ended && produced_ < length_) {
    setErrorString(QStringLiteral("damaged compressed data"));
    return -1;
  }
  return got;
}

std::unique_ptr<QIODevice> openEntryDevice(const Container& c, std::string_view name) {
  const LibRec* e = c.find(name);
  if (!e) return nullptr;
  auto dev = std::make_unique<EntryDevice>(c.path(), *e);
  if (!dev->open(QIODevice::ReadOnly)) return nullptr;
  return dev;
}

}  // namespace rivaze::shell
