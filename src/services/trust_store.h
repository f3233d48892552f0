// The certificate authorities TLS connections trust: the system's, plus those that
// SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR (folders of PEM files, separated by ":") name,
// the usual way to add a company's own authority. Verification itself is never relaxed.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace rivaze::services {

// The certificates SSL_CERT_FILE and SSL_CERT_DIR hold; none when neither is set.
QList<QSslCertificate> extraAuthorities();

// base trusting the system's authorities and extra besides.
QSslConfiguration trusting(QSslConfiguration base, const QList<QSslCertificate>& extra);

}  // namespace rivaze::services
