// The .chm reader over chmlib, with our own checks in front of it.
#include "windows/chm_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const quint32 headerLength = le32(itsp, 8), blockLength = le32(itsp, 0x10), blocks = le32(itsp, 0x2c);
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

namespace {

// How a read in a child process ended.
enum class ChildEnd { Done, Failed, Faulted };

// Runs work in a child process and takes back the bytes it produces: chmlib reads untrusted
// files and can fault or loop on damaged ones, which then ends only the child (after seconds
// at most). Faulted when the child was ended by a signal (its time ran out, it crashed);
// Failed when it reported failure or produced more than cap bytes.
ChildEnd inChild(const std::function<bool(std::string&)>& work, QByteArray& out, qint64 cap, unsigned seconds) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ChildEnd::Failed;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return ChildEnd::Failed;
  }
  if (pid == 0) {
    close(fds[0]);
    // A damaged file that keeps chmlib busy ends the child: the alarm must kill, whatever
    // handler or mask the parent had set for it (a fuzzer's own timer uses the same signal).
    signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(seconds);
    std::string data;
    const bool ok = work(data);
    const char* p = data.data();
    std::size_t left = ok ? data.size() : 0;
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) _exit(3);
      p += n;
      left -= std::size_t(n);
    }
    _exit(ok ? 0 : 2);
  }
  close(fds[1]);
  out.clear();
  char buf[65536];
  bool tooBig = false;
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() + n > cap) {
      tooBig = true;
      break;
    }
    out.append(buf, n);
  }
  close(fds[0]);
  if (tooBig) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (tooBig || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.clear();
    return !tooBig && WIFSIGNALED(status) ? ChildEnd::Faulted : ChildEnd::Failed;
  }
  return ChildEnd::Done;
}

// The bytes of one object of an open archive, at most ChmFile::kMaxObjectSize.
bool retrieve(chmFile* h, const QByteArray& name, std::string& out) {
  chmUnitInfo ui{};
  if (name.size() > CHM_MAX_PATHLEN || chm_resolve_object(h, name.constData(), &ui) != CHM_RESOLVE_SUCCESS) return false;
  if (ui.length > LONGUINT64(ChmFile::kMaxObjectSize)) return false;
  out.resize(std::size_t(ui.length));
  if (ui.length == 0) return true;
  const LONGINT64 got =
      chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(out.data()), 0, LONGINT64(ui.length));
  return got >= 0 && LONGUINT64(got) == ui.length;
}

// Collects the first page file of an archive.
int firstPage(chmFile*, chmUnitInfo* ui, void* context) {
  auto* found = static_cast<std::string*>(context);
  const std::string path = ui->path;
  auto endsWith = [&](const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;
    return true;
  };
  if (endsWith(".htm") || endsWith(".html")) {
    *found = path;
    return CHM_ENUMERATOR_SUCCESS;
  }
  return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

struct ChmFile::Handle {
  QByteArray path;  // in the file system's encoding
};

bool chmSupported() { return true; }

ChmFile::ChmFile() = default;
ChmFile::~ChmFile() = default;

bool ChmFile::open(const QString& path, QString& error) {
  const QString damaged = QStringLiteral("El archivo de ayuda est\u00e1 da\u00f1ado o no es un archivo de ayuda HTML.");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("No se puede abrir el archivo de ayuda.");
    return false;
  }
  const QByteArray head = f.read(0x60);
  const auto [dirOffset, dirLength] = chmDirectorySection(head);
  bool sound = plausibleChmHeader(head, f.size()) && f.seek(qint64(dirOffset));
  if (sound) sound = plausibleChmDirectory(f.read(0x54), dirLength);
  f.close();
  const QByteArray name = QFile::encodeName(path);
  QByteArray unused;
  // chmlib itself must open it (in a child, as every read).
  if (sound) sound = inChild([&](std::string&) {
      chmFile* h = chm_open(name.constData());
      if (!h) return false;
      chm_close(h);
      return true;
    }, unused, 16, seconds_) == ChildEnd::Done;
  if (!sound) {
    error = damaged;
    return false;
  }
  h_ = std::make_unique<Handle>();
  h_->path = name;
  return true;
}

bool ChmFile::read(const QString& objectPath, QByteArray& out) const {
  out.clear();
  if (!h_ || damaged_) return false;
  const QByteArray object = objectName(objectPath), file = h_->path;
  const ChildEnd end = inChild([&](std::string& data) {
    chmFile* h = chm_open(file.constData());
    if (!h) return false;
    const bool ok = retrieve(h, object, data);
    chm_close(h);
    return ok;
  }, out, kMaxObjectSize, seconds_);
  damaged_ = end == ChildEnd::Faulted;
  return end == ChildEnd::Done;
}

QString ChmFile::startPage() const {
  if (!h_ || damaged_) return {};
  QByteArray page;
  const QByteArray file = h_->path;
  const ChildEnd end = inChild([&](std::string& data) {
    chmFile* h = chm_open(file.constData());
    if (!h) return false;
    std::string system, probe;
    if (retrieve(h, "/#SYSTEM", system)) {
      QString topic = systemDefaultTopic(QByteArray::fromStdString(system));
      if (!topic.isEmpty() && !topic.startsWith(u'/')) topic.prepend(u'/');
      if (!topic.isEmpty() && retrieve(h, topic.toUtf8(), probe)) data = topic.toStdString();
    }
    for (const char* index : {"/index.html", "/index.htm", "/default.html", "/default.htm"})
      if (data.empty() && retrieve(h, index, probe)) data = index;
    if (data.empty()) chm_enumerate(h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, firstPage, &data);
    chm_close(h);
    return true;
  }, page, CHM_MAX_PATHLEN + 1, seconds_);
  damaged_ = end == ChildEnd::Faulted;
  return QString::fromUtf8(page);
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
