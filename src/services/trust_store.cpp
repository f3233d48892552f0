// Extra certificate authorities from the environment, added to the system store.
#include "services/trust_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>

#include <mutex>

namespace rivaze::services {

namespace {

// The certificates of one PEM file (a bundle may hold many); none when it is not readable.
QList<QSslCertificate> certificatesOf(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// The certificates the files of SSL_CERT_FILE and SSL_CERT_DIR hold, read now.
QList<QSslCertificate> environmentAuthorities() {
  QList<QSslCertificate> found;
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  if (!file.isEmpty()) found += certificatesOf(file);
  for (const QString& d : qEnvironmentVariable("SSL_CERT_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    for (const QFileInfo& f : QDir(d).entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
      found += certificatesOf(f.filePath());
  QList<QSslCertificate> out;
  for (const QSslCertificate& c : found)
    if (!c.isNull() && !out.contains(c)) out.append(c);
  return out;
}

// The last answer, for the values of the two variables it was made for. It describes the
// machine's trust store, nothing of a publication.
struct Remembered {
  std::mutex lock;
  bool made = false;
  QString file, dirs;
  std::optional<QList<QSslCertificate>> all;
};

Remembered& remembered() {
  static Remembered r;
  return r;
}

}  // namespace

std::optional<QList<QSslCertificate>> authoritiesWithEnvironment() {
  const QString file = qEnvironmentVariable("SSL_CERT_FILE"), dirs = qEnvironmentVariable("SSL_CERT_DIR");
  if (file.isEmpty() && dirs.isEmpty()) return std::nullopt;
  Remembered& r = remembered();
  const std::lock_guard<std::mutex> hold(r.lock);
  if (r.made && r.file == file && r.dirs == dirs) return r.all;
  // The system's list in full: a configuration given its own list looks nowhere else.
  QList<QSslCertificate> all = QSslConfiguration::systemCaCertificates();
  const qsizetype system = all.size();
  for (const QSslCertificate& c : environmentAuthorities())
    if (!all.contains(c)) all.append(c);
  r.made = true;
  r.file = file;
  r.dirs = dirs;
  r.all = all.size() > system ? std::optional(all) : std::nullopt;
  return r.all;
}

}  // namespace rivaze::services
