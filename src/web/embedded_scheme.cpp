// The "folvane-ie:" scheme handler.
#include "web/embedded_scheme.h"

#include "platform/codepage.h"
#include "web/links.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace rivaze::web {

void registerEmbeddedScheme() {
  if (QWebEngineUrlScheme::schemeByName(QByteArray(kEmbeddedScheme.data(), kEmbeddedScheme.size())).name() ==
      QByteArray(kEmbeddedScheme.data(), kEmbeddedScheme.size()))
    return;
  // Path syntax keeps "folvane-ie:page.html" as written; the files are local, may load each
  // other and may be fetched by scripts of the same pages.
  QWebEngineUrlScheme scheme(QByteArray(kEmbeddedScheme.data(), kEmbeddedScheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
  // Script links written "FOLVANE:…" reach the page's navigation check as addresses of a scheme
  // the engine knows; they are never loaded.
  QWebEngineUrlScheme links("folvane");
  links.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(links);
}

EmbeddedSchemeHandler::EmbeddedSchemeHandler(EmbeddedReader reader, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), reader_(std::move(reader)) {}

QByteArray embeddedContentType(const std::string& name, const QByteArray& data) {
  static const QMimeDatabase db;
  const QMimeType t = db.mimeTypeForFileNameAndData(platform::fromCodePage(name), data);
  return t.isValid() ? t.name().toLatin1() : QByteArrayLiteral("application/octet-stream");
}

// The file named by the request, read whole into a buffer the job owns.
void EmbeddedSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // The engine hands the address with its non-ASCII characters as UTF-8 escapes.
  const QByteArray address = job->requestUrl().toEncoded();
  const std::string utf8Name = embeddedNameOfAddress(std::string_view(address.constData(), address.size()));
  const std::string name = platform::toCodePage(QString::fromUtf8(utf8Name.data(), qsizetype(utf8Name.size())));
  QByteArray data;
  auto* buffer = new QBuffer(job);
  if (!name.empty() && reader_ && reader_(name, data)) {
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(embeddedContentType(name, data), buffer);
    return;
  }
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("text/html"), buffer);
}

}  // namespace rivaze::web
