// The "folvane-ie:" scheme handler.
#include "web/embedded_scheme.h"

#include "platform/codepage.h"
#include "web/links.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cctype>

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
  // the engine knows (a handler refuses to load them), whether clicked or set by a script.
  registerScriptLinkScheme("folvane");
}

namespace {

// The engine reads its scheme list when it starts; later declarations are refused.
bool& engineStarted() {
  static bool started = false;  // per process, as the web engine
  return started;
}

QList<QByteArray>& linkSchemes() {
  static QList<QByteArray> schemes;
  return schemes;
}

}  // namespace

void registerScriptLinkScheme(const QByteArray& name) {
  if (linkSchemes().contains(name)) return;
  if (QWebEngineUrlScheme::schemeByName(name).name() != name) {
    if (engineStarted()) return;
    QWebEngineUrlScheme links(name);
    links.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(links);
  }
  linkSchemes().append(name);
}

bool registerTitleLinkScheme(std::string_view titlePrefix) {
  // "MYPUB:" → "mypub": a letter, then letters, digits, "+", "-" or ".".
  if (titlePrefix.size() < 3 || titlePrefix.back() != ':') return false;
  const std::string_view name = titlePrefix.substr(0, titlePrefix.size() - 1);
  if (!std::isalpha(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return false;
  QByteArray scheme = QByteArray(name.data(), qsizetype(name.size())).toLower();
  // Schemes the engine serves itself never become script links.
  if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme && !linkSchemes().contains(scheme)) return false;
  registerScriptLinkScheme(scheme);
  return linkSchemes().contains(scheme);
}

QList<QByteArray> scriptLinkSchemes() { return linkSchemes(); }

void noteWebEngineStarted() { engineStarted() = true; }

void ScriptLinkSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  job->fail(QWebEngineUrlRequestJob::RequestDenied);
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
