// The worker side of a transfer: the request set up from the split address, the status
// checked, the body read in blocks into a temporary sibling of the destination (renamed only
// on success) or into memory, progress signalled at most every 50 ms.
#include "services/http_transfer.h"

#include "platform/codepage.h"
#include "services/internet_text.h"
#include "services/trust_store.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <optional>

namespace rivaze::services {

namespace {

constexpr qint64 kBlock = 8191;

// Texts of the worker's own failures.
const std::string& notFoundText() {
  static const std::string t = platform::toCodePage(QStringLiteral("\u00a1Archivo no encontrado!"));
  return t;
}
const std::string& badAddressText() {
  static const std::string t = platform::toCodePage(QStringLiteral("La direcci\u00f3n de Internet no es v\u00e1lida."));
  return t;
}
const std::string& tooLargeText() {
  static const std::string t = platform::toCodePage(QStringLiteral("La respuesta supera los 512 MiB."));
  return t;
}
const std::string& noLengthText() {
  static const std::string t = platform::toCodePage(QStringLiteral("El servidor no indica el tama\u00f1o del archivo."));
  return t;
}
// The text of a body cut short.
std::string shortBodyText(qint64 got, qint64 length) {
  return platform::toCodePage(QStringLiteral("Transferencia incompleta: %1 de %2 bytes.").arg(got).arg(length));
}

// Whether a reply that ended on a redirect's status failed on the way to the next address
// (rather than the redirect being refused or looping, which its status reports).
bool failedAfterRedirect(QNetworkReply::NetworkError e) {
  return e != QNetworkReply::NoError && e < QNetworkReply::UnknownNetworkError &&
         e != QNetworkReply::TooManyRedirectsError && e != QNetworkReply::InsecureRedirectError;
}

// The body length the answer gives. After a redirect the reply may hold the headers of both
// answers joined ("169, 204000"): the last value is the final answer's.
std::optional<qint64> contentLength(const QNetworkReply& reply) {
  if (!reply.hasRawHeader("Content-Length")) return std::nullopt;
  const QByteArray last = reply.rawHeader("Content-Length").split(',').last().trimmed();
  bool ok = false;
  const qint64 n = last.toLongLong(&ok);
  if (!ok || n < 0) return std::nullopt;
  return n;
}

// The request for a split address with the fixed headers of every transfer.
QNetworkRequest makeRequest(const UrlParts& parts, const TFolHTTP::Request& r) {
  QNetworkRequest req(QUrl(QString::fromStdString(joinUrl(parts)), QUrl::TolerantMode));
  req.setHeader(QNetworkRequest::UserAgentHeader,
                r.agent.empty() ? QStringLiteral("RIVaze") : platform::fromCodePage(r.agent));
  req.setRawHeader("Accept", "*/*");
  // The body as the server keeps it: a compressed answer carries no length, and the size,
  // existence and progress all read the length.
  req.setRawHeader("Accept-Encoding", "identity");
  req.setRawHeader("Cache-Control", "no-cache");
  req.setRawHeader("Pragma", "no-cache");
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setMaximumRedirectsAllowed(10);
  if (r.timeoutMs > 0) req.setTransferTimeout(r.timeoutMs);
  // Also for a plain address: a redirect to https carries the request's TLS settings along.
  if (const auto authorities = authoritiesWithEnvironment()) {
    QSslConfiguration tls = req.sslConfiguration();
    tls.setCaCertificates(*authorities);
    req.setSslConfiguration(tls);
  }
  if (r.verb == "POST")
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  return req;
}

}  // namespace

TFolHTTP::TFolHTTP(Request request, QObject* parent) : QThread(parent), request_(std::move(request)) {}

TFolHTTP::~TFolHTTP() {
  requestStop();
  wait();
}

void TFolHTTP::run() {
  const UrlParts parts = splitUrl(request_.url, request_.port);
  if (!parts.ok) {
    errorText_ = badAddressText();
    return;
  }
  QNetworkAccessManager nam;
  int challenges = 0;
  QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired, &nam,
                   [&](QNetworkReply*, QAuthenticator* a) {
                     if (request_.user.empty() || ++challenges > 1) return;  // refused once: the 401 stands
                     a->setUser(platform::fromCodePage(request_.user));
                     a->setPassword(platform::fromCodePage(request_.password));
                   });
  const QNetworkRequest req = makeRequest(parts, request_);
  QNetworkReply* reply = request_.verb == "POST" ? nam.post(req, QByteArray::fromStdString(request_.postData))
                                                 : nam.get(req);
  QSaveFile file(request_.fileName);
  const bool toFile = !request_.fileName.isEmpty();
  bool headersDone = false, ended = false;
  qint64 received = 0, length = 0;
  QElapsedTimer sinceSignal;
  sinceSignal.start();
  long long lastSent = 0;
  bool anySent = false;

  // Signals progress at most every kProgressIntervalMs, and always with force.
  auto signalProgress = [&](bool force) {
    const long long value = length > 0 ? std::lround(received * 100.0 / length) : -received;
    if ((!force && sinceSignal.elapsed() < kProgressIntervalMs) || (anySent && value == lastSent)) return;
    lastSent = value;
    anySent = true;
    sinceSignal.restart();
    emit progress(value);
  };
  // Ends the request as a failure with a text (empty: no text).
  auto failWith = [&](const std::string& text) {
    failed_ = true;
    errorText_ = text;
    ended = true;
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError) reply->abort();
  };
  // Status and length, once: information mode ends here.
  auto onHeaders = [&] {
    if (headersDone) return;
    headersDone = true;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) return;  // no answer at all: the network error tells
    // A redirect whose next request got no answer (its TLS refused, its server unreachable):
    // that failure tells, not the redirect's status.
    if (code.toInt() >= 300 && code.toInt() < 400 && reply->isFinished() && failedAfterRedirect(reply->error()))
      return;
    status_ = code.toInt() < 100 ? 404 : code.toInt();
    const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().trimmed();
    if (status_ >= 300)
      return failWith(std::to_string(status_) + " " + (reason.isEmpty() ? notFoundText() : reason.toStdString()));
    const std::optional<qint64> len = contentLength(*reply);
    length = len ? *len : 0;
    size_ = length;
    if (request_.mode == Information) {
      // A length of 0 is an answer (an empty file): no size, and nothing to report.
      failed_ = length <= 0;
      if (failed_ && !len) errorText_ = noLengthText();
      ended = true;
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError) reply->abort();
      return;
    }
    if (toFile && !file.open(QIODevice::WriteOnly)) return failWith(platform::toCodePage(file.errorString()));
    if (!toFile && length > 0 && length <= request_.maxBody) received_.reserve(static_cast<std::size_t>(length));
  };
  // Reads what has arrived in blocks of at most kBlock bytes.
  auto readBody = [&] {
    onHeaders();
    if (ended || status_ == 0) return;
    char buf[kBlock];
    while (!ended) {
      const qint64 n = reply->read(buf, kBlock);
      if (n <= 0) break;
      if (toFile) {
        if (file.write(buf, n) != n) return failWith(platform::toCodePage(file.errorString()));
      } else {
        if (received + n > request_.maxBody) return failWith(tooLargeText());
        received_.append(buf, static_cast<std::size_t>(n));
      }
      received += n;
      signalProgress(false);
    }
  };

  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, readBody);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
    if (stop_ && !ended) {
      ended = true;
      failed_ = true;
      reply->abort();
    }
  });
  stopWatch.start(20);
  if (!reply->isFinished()) loop.exec();
  stopWatch.stop();
  if (!ended) readBody();
  if (ended) {
    // failed or finished by its own hand: the text (if any) is set
  } else if (reply->error() != QNetworkReply::NoError || status_ == 0) {
    failed_ = true;
    if (!stop_) {
      const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                            reply->error() == QNetworkReply::TimeoutError;
      errorText_ = timedOut ? "Operation timed out." : platform::toCodePage(reply->errorString());
    }
  } else if (length > 0 && received < length) {
    failed_ = true;
    errorText_ = shortBodyText(received, length);
  } else if (toFile && !file.commit()) {
    failed_ = true;
    errorText_ = platform::toCodePage(file.errorString());
  } else {
    failed_ = false;
    signalProgress(true);
  }
  if (toFile && failed_) file.cancelWriting();
  if (stop_ && request_.mode == Transfer) errorText_.clear();  // a cancel reports nothing
  delete reply;
}

}  // namespace rivaze::services
