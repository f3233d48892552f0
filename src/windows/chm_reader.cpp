// The .chm reader over chmlib, with our own checks in front of it.
#include "windows/chm_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstring>

#ifdef RIVAZE_HAVE_CHM
#include <chm_lib.h>
#endif

namespace rivaze::windows {

namespace {

// A little-endian 32-bit value at offset, or 0 beyond the end.
quint32 le32(const QByteArray& b, int at) {
  if (at < 0 || at + 4 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& b, int at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
  return quint16(p[0] | p[1] << 8);
}

// An object path as chmlib names it: with a leading "/".
QByteArray objectName(const QString& path) {
  QString p = path;
  if (!p.startsWith(u'/')) p.prepend(u'/');
  return p.toUtf8();
}

}  // namespace

bool plausibleChmHeader(const QByteArray& head, qint64 size) {
  if (head.size() < 0x58 || !head.startsWith("ITSF") || size > ChmFile::kMaxFileSize) return false;
  const quint32 version = le32(head, 4), headerLength = le32(head, 8);
  if (version < 2 || version > 3 || headerLength < 0x58 || headerLength > 0x1000 || size < qint64(headerLength))
    return false;
  // The two header sections (64-bit offset and length each, from 0x38) and, in version 3, the
  // content's offset must all lie inside the file.
  auto le64 = [&](int at) { return quint64(le32(head, at)) | quint64(le32(head, at + 4)) << 32; };
  for (int at : {0x38, 0x48}) {
    const quint64 offset = le64(at), length = le64(at + 8);
    if (offset > quint64(size) || length > quint64(size) - offset) return false;
  }
  return version < 3 || (head.size() >= 0x60 && le64(0x58) <= quint64(size));
}

std::pair<quint64, quint64> chmDirectorySection(const QByteArray& head) {
  if (head.size() < 0x58) return {0, 0};
  const quint64 offset = quint64(le32(head, 0x48)) | quint64(le32(head, 0x4c)) << 32;
  const quint64 length = quint64(le32(head, 0x50)) | quint64(le32(head, 0x54)) << 32;
  return {offset, length};
}

bool plausibleChmDirectory(const QByteArray& itsp, quint64 sectionLength) {
  if (itsp.size() < 0x54 || !itsp.startsWith("ITSP")) return false;
  const quint32 headerLength = le32(itsp, 8), blockLength = le32(itsp, 0x10), blocks = le32(itsp, 0x28);
  if (headerLength < 0x54 || headerLength > sectionLength) return false;
  if (blockLength < 0x20 || blockLength > 0x10000 || blocks == 0) return false;
  return quint64(headerLength) + quint64(blockLength) * blocks <= sectionLength;
}

QString systemDefaultTopic(const QByteArray& s) {
  int at = 4;  // after the version
  while (at + 4 <= s.size()) {
    const int code = le16(s, at), length = le16(s, at + 2);
    at += 4;
    if (length < 0 || at + length > s.size()) break;
    if (code == 2) {
      const QByteArray value = s.mid(at, length);
      const int nul = int(value.indexOf('\0'));
      return QString::fromLatin1(nul >= 0 ? value.left(nul) : value);
    }
    at += length;
  }
  return {};
}

#ifdef RIVAZE_HAVE_CHM

struct ChmFile::Handle {
  chmFile* file = nullptr;
  ~Handle() {
    if (file) chm_close(file);
  }
};

bool chmSupported() { return true; }

ChmFile::ChmFile() = default;
ChmFile::~ChmFile() = default;

bool ChmFile::open(const QString& path, QString& error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("No se puede abrir el archivo de ayuda.");
    return false;
  }
  const QByteArray head = f.read(0x60);
  const auto [dirOffset, dirLength] = chmDirectorySection(head);
  bool sound = plausibleChmHeader(head, f.size()) && f.seek(qint64(dirOffset));
  if (sound) sound = plausibleChmDirectory(f.read(0x54), dirLength);
  if (!sound) {
    error = QStringLiteral("El archivo de ayuda est\u00e1 da\u00f1ado o no es un archivo de ayuda HTML.");
    return false;
  }
  f.close();
  auto h = std::make_unique<Handle>();
  h->file = chm_open(QFile::encodeName(path).constData());
  if (!h->file) {
    error = QStringLiteral("El archivo de ayuda est\u00e1 da\u00f1ado o no es un archivo de ayuda HTML.");
    return false;
  }
  h_ = std::move(h);
  return true;
}

bool ChmFile::read(const QString& objectPath, QByteArray& out) const {
  if (!h_) return false;
  chmUnitInfo ui{};
  const QByteArray name = objectName(objectPath);
  if (name.size() > CHM_MAX_PATHLEN || chm_resolve_object(h_->file, name.constData(), &ui) != CHM_RESOLVE_SUCCESS)
    return false;
  if (ui.length > LONGUINT64(kMaxObjectSize)) return false;
  out.resize(qsizetype(ui.length));
  const LONGINT64 got = ui.length ? chm_retrieve_object(h_->file, &ui, reinterpret_cast<unsigned char*>(out.data()), 0,
                                                        LONGINT64(ui.length))
                                  : 0;
  if (got < 0 || LONGUINT64(got) != ui.length) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// Collects the first page file of an archive.
int firstPage(chmFile*, chmUnitInfo* ui, void* context) {
  auto* found = static_cast<QString*>(context);
  const QString path = QString::fromUtf8(ui->path);
  if (path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
      path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
    *found = path;
    return CHM_ENUMERATOR_SUCCESS;
  }
  return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

QString ChmFile::startPage() const {
  QByteArray system;
  if (read(QStringLiteral("/#SYSTEM"), system)) {
    const QString topic = systemDefaultTopic(system);
    QByteArray probe;
    if (!topic.isEmpty() && read(topic, probe)) return topic.startsWith(u'/') ? topic : u'/' + topic;
  }
  for (const char* index : {"/index.html", "/index.htm", "/default.html", "/default.htm"}) {
    QByteArray probe;
    if (read(QString::fromLatin1(index), probe)) return QString::fromLatin1(index);
  }
  QString first;
  if (h_) chm_enumerate(h_->file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, firstPage, &first);
  return first;
}

#else  // no chmlib in this build

struct ChmFile::Handle {};
bool chmSupported() { return false; }
ChmFile::ChmFile() = default;
ChmFile::~ChmFile() = default;
bool ChmFile::open(const QString&, QString& error) {
  error = QStringLiteral("Este reproductor no lee archivos de ayuda HTML (.chm).");
  return false;
}
bool ChmFile::read(const QString&, QByteArray&) const { return false; }
QString ChmFile::startPage() const { return {}; }

#endif

}  // namespace rivaze::windows
