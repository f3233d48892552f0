// Helpers shared by the container tests: temporary files, hand-made byte strings, raw zlib.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

#include "publication/container.h"
#include "publication/container_writer.h"

namespace fixture {

// Little-endian int32 bytes.
inline QByteArray i32(std::int32_t v) {
  QByteArray b;
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.append(char((u >> (8 * i)) & 0xFF));
  return b;
}
// Short string bytes: uint16 length then the text.
inline QByteArray sstr(const std::string& s) {
  QByteArray b;
  b.append(char(s.size() & 0xFF));
  b.append(char(s.size() >> 8));
  b.append(s.data(), qsizetype(s.size()));
  return b;
}
inline QByteArray u8(int v) { return QByteArray(1, char(v)); }

// zlib stream of data straight from zlib (independent of the writer).
inline QByteArray zlibOf(const QByteArray& data) {
  uLongf cap = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(cap), 0);
  compress(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.constData()),
           uLong(data.size()));
  out.resize(qsizetype(cap));
  return out;
}

// A whole container by hand: file data, U + zlib(directory), trailer.
inline QByteArray assemble(const QByteArray& fileData, const QByteArray& directory) {
  QByteArray out = fileData;
  std::int32_t dirStart = std::int32_t(out.size());
  out += i32(std::int32_t(directory.size()));
  out += zlibOf(directory);
  out += i32(dirStart - 213);
  return out;
}

// Entry record bytes.
inline QByteArray entry(const std::string& name, int kind, std::int32_t unpacked, std::int32_t offset,
                        std::int32_t stored, std::int32_t w = 0, std::int32_t h = 0, int alpha = 0) {
  return sstr(name) + u8(kind) + i32(unpacked) + i32(offset) + i32(stored) + i32(w) + i32(h) + u8(alpha);
}

// Entry record bytes with the picture facts only in a kind 3 record.
inline QByteArray leanEntry(const std::string& name, int kind, std::int32_t unpacked, std::int32_t offset,
                            std::int32_t stored, std::int32_t w = 0, std::int32_t h = 0, int alpha = 0) {
  QByteArray b = sstr(name) + u8(kind) + i32(unpacked) + i32(offset) + i32(stored);
  return kind == rivaze::shell::kKindPicture ? b + i32(w) + i32(h) + u8(alpha) : b;
}

// A temporary folder holding files written by the tests.
struct Dir {
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.filePath(name); }
  QString write(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path(name);
  }
};

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// A pack entry from bytes.
inline rivaze::shell::PackEntry pack(const std::string& name, const QByteArray& data, bool compress = true,
                                     int kind = rivaze::shell::kKindOther) {
  rivaze::shell::PackEntry p;
  p.name = name;
  p.kind = kind;
  p.data = data;
  p.compress = compress;
  return p;
}

}  // namespace fixture
