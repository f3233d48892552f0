// Servers on 127.0.0.1 that the internet tests start in their own process: a scripted HTTP
// server and a scripted SMTP server, both served by the test's event loop (the commands under
// test handle events while they wait).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rivaze::services::testing {

// One request as the HTTP server read it.
struct HttpRequest {
  std::string method, path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// What the HTTP server answers: raw bytes, sent in pieces of chunk bytes every intervalMs
// (0: all at once); closeAfter cuts the connection after that many bytes; silent answers
// nothing at all.
struct HttpResponse {
  std::string bytes;
  int chunk = 0;
  int intervalMs = 0;
  long closeAfter = -1;
  bool silent = false;
};

// A response with a status line, headers and a body; withLength adds Content-Length.
inline HttpResponse httpReply(int code, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders = {}, bool withLength = true) {
  HttpResponse r;
  r.bytes = "HTTP/1.1 " + std::to_string(code) + (reason.empty() ? "" : " " + reason) + "\r\n" + extraHeaders;
  if (withLength) r.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r.bytes += "Connection: close\r\n\r\n" + body;
  return r;
}

class HttpServer : public QObject {
 public:
  explicit HttpServer(std::function<HttpResponse(const HttpRequest&)> handler) : handler_(std::move(handler)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] { onData(s, *buffer); });
      }
    });
  }
  int port() const { return server_.serverPort(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
  std::vector<HttpRequest> requests;

 private:
  // Reads one request (headers and a body of Content-Length) and answers it.
  void onData(QTcpSocket* s, QByteArray& buf) {
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    HttpRequest r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0).toStdString();
    r.path = first.value(1).toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] = lines[i].mid(colon + 1).trimmed().toStdString();
    }
    const qsizetype length = r.headers.count("content-length") ? std::stoll(r.headers["content-length"]) : 0;
    if (buf.size() < end + 4 + length) return;
    r.body = buf.mid(end + 4, length).toStdString();
    buf.clear();
    requests.push_back(r);
    send(s, handler_(r), 0);
  }
  // Sends the response from offset on, in its pieces.
  void send(QPointer<QTcpSocket> s, HttpResponse r, long offset) {
    if (!s || r.silent) return;
    const long total = r.closeAfter >= 0 ? std::min<long>(r.closeAfter, r.bytes.size()) : static_cast<long>(r.bytes.size());
    const long n = r.chunk > 0 ? std::min<long>(r.chunk, total - offset) : total - offset;
    s->write(r.bytes.data() + offset, n);
    offset += n;
    if (offset >= total) {
      s->disconnectFromHost();
      return;
    }
    QTimer::singleShot(r.intervalMs, this, [this, s, r, offset] { send(s, r, offset); });
  }

  QTcpServer server_;
  std::function<HttpResponse(const HttpRequest&)> handler_;
};

// A scripted SMTP server: it greets, answers every command line by the reply table (a
// prefix of the line in capitals picks the reply; unknown commands get "250 OK"), gathers
// message data after DATA until the lone ".", and keeps the whole dialogue.
class SmtpServer : public QObject {
 public:
  SmtpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        ++connections;
        if (!silentGreeting) s->write(greeting.c_str());
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this] { closedByClient = true; });
      }
    });
  }
  int port() const { return server_.serverPort(); }

  std::string greeting = "220 test.example ESMTP ready\r\n";
  bool silentGreeting = false;
  // Replies by command prefix ("AUTH LOGIN", "MAIL FROM", "RCPT TO", "DATA", ...). A reply
  // of "" answers nothing (the client waits).
  std::map<std::string, std::string> replies = {{"AUTH LOGIN", "502 5.5.1 not offered\r\n"},
                                                {"DATA", "354 go ahead\r\n"},
                                                {"QUIT", "221 bye\r\n"}};
  std::string dataReply = "250 2.0.0 queued\r\n";
  // When set: the replies to "AUTH LOGIN" and the lines after it, in order.
  std::vector<std::string> authReplies;
  std::vector<std::string> commands;  // every command line, without CRLF
  std::vector<std::string> messages;  // the bytes of every message, up to (not including) ".\r\n"
  int connections = 0;
  bool closedByClient = false;

 private:
  void onData(QTcpSocket* s) {
    buf_ += s->readAll().toStdString();
    while (true) {
      if (inData_) {
        const std::size_t end = buf_.find("\r\n.\r\n");
        if (end == std::string::npos) return;
        messages.push_back(buf_.substr(0, end + 2));
        buf_.erase(0, end + 5);
        inData_ = false;
        s->write(dataReply.c_str());
        continue;
      }
      const std::size_t eol = buf_.find("\r\n");
      if (eol == std::string::npos) return;
      const std::string line = buf_.substr(0, eol);
      buf_.erase(0, eol + 2);
      commands.push_back(line);
      std::string upper = line;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      std::string reply = "250 OK\r\n";
      if (!pending_.empty()) {
        s->write(pending_.front().c_str());
        pending_.erase(pending_.begin());
        continue;
      }
      if (upper == "AUTH LOGIN" && !authReplies.empty()) {
        pending_.assign(authReplies.begin() + 1, authReplies.end());
        s->write(authReplies[0].c_str());
        continue;
      }
      std::size_t best = 0;
      for (const auto& [prefix, r] : replies)
        if (upper.rfind(prefix, 0) == 0 && prefix.size() > best) {
          reply = r;
          best = prefix.size();
        }
      if (upper == "DATA" && reply.rfind("354", 0) == 0) inData_ = true;
      if (!reply.empty()) s->write(reply.c_str());
      if (upper == "QUIT") s->disconnectFromHost();
    }
  }

  QTcpServer server_;
  std::string buf_;
  bool inData_ = false;
  std::vector<std::string> pending_;
};

}  // namespace rivaze::services::testing
