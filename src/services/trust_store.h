// The certificate authorities TLS connections trust: the system's, plus those that
// SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR (folders of PEM files, separated by ":") name,
// the usual way to add a company's own authority. Verification itself is never relaxed.
#pragma once

#include <QList>
#include <QSslCertificate>

#include <optional>

namespace rivaze::services {

// The system's authorities with those of SSL_CERT_FILE and SSL_CERT_DIR added; nothing when
// neither is set or they add nothing the system does not trust already. Read once for each
// pair of values (a whole store takes a good part of a second to read); safe on any thread.
std::optional<QList<QSslCertificate>> authoritiesWithEnvironment();

}  // namespace rivaze::services
