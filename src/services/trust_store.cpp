// Extra certificate authorities from the environment, added to the system store.
#include "services/trust_store.h"

#include <QDir>
#include <QFileInfo>

namespace rivaze::services {

namespace {

// The certificates of one PEM file (a bundle may hold many); none when it is not readable.
QList<QSslCertificate> certificatesOf(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// The system's authorities, read once for the process: reading and parsing the whole store
// takes a good part of a second, and it does not change while the player runs.
const QList<QSslCertificate>& systemAuthorities() {
  static const QList<QSslCertificate> list = QSslConfiguration::systemCaCertificates();
  return list;
}

}  // namespace

QList<QSslCertificate> extraAuthorities() {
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

QSslConfiguration trusting(QSslConfiguration base, const QList<QSslCertificate>& extra) {
  // The system's list in full: a configuration given its own list looks nowhere else.
  QList<QSslCertificate> all = systemAuthorities();
  for (const QSslCertificate& c : extra)
    if (!all.contains(c)) all.append(c);
  base.setCaCertificates(all);
  return base;
}

}  // namespace rivaze::services
