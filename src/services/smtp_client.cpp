// The SMTP dialogue: greeting, HELO (EHLO when logging in), AUTH, MAIL FROM / RCPT TO / DATA /
// RSET per list, QUIT. Every wait runs a local event loop bounded by the reply time-out.
#include "services/smtp_client.h"

#include "platform/codepage.h"
#include "services/trust_store.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace rivaze::services {

namespace {

// Whether a text is a dotted IPv4 address of four parts 0-255.
bool isDottedIPv4(const std::string& t) {
  // A value of -1 marks a part with no digit yet, so empty parts such as "1..2.3" or a trailing
  // dot fail.
  int parts = 0, value = -1;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '.') {
      if (value < 0 || value > 255) return false;
      ++parts;
      value = -1;
    } else if (t[i] >= '0' && t[i] <= '9') {
      // Checked after each digit, so "256" fails at its third digit; leading zeros pass, "010"
      // counting as 10.
      value = (value < 0 ? 0 : value * 10) + (t[i] - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 4;
}

// Runs the event loop until one of the socket's signals or the time-out.
void waitOnSocket(QTcpSocket& s, int ms) {
  // The caller resumes after any one socket signal and checks its own condition again, so a
  // wake-up for some other reason just loops.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QTcpSocket::connected, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
  // The encrypted signal ends the wait once a TLS handshake finishes, which connectToServer waits
  // for on port 465.
  if (auto* ssl = qobject_cast<QSslSocket*>(&s)) QObject::connect(ssl, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
  timer.start(ms);
  loop.exec();
}

}  // namespace

SmtpClient::SmtpClient(std::string host, std::string port) : host_(std::move(host)) {
  bool ok = false;
  const int p = QString::fromStdString(port).trimmed().toInt(&ok);
  // Anything that is not a number from 1 to 65535, such as "" or "smtp", falls back to 25.
  port_ = ok && p > 0 && p < 65536 ? p : 25;
}

SmtpClient::~SmtpClient() { closeSocket(); }

bool SmtpClient::connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

std::string SmtpClient::heloArgument(const std::string& localName, const std::string& serverHost) {
  if (isDottedIPv4(localName)) return "[" + localName + "]";
  // A bare name gets the server's name appended, "pc" with "smtp.lan" giving "pc.smtp.lan"; with a
  // server given as an IPv4 address it stays bare.
  if (localName.find('.') == std::string::npos && !isDottedIPv4(serverHost)) return localName + "." + serverHost;
  return localName;
}

void SmtpClient::fail(const std::string& text) {
  // Nothing is reported once the send was cancelled.
  if (error && !cancelled_) error(text);
}

void SmtpClient::closeSocket() {
  if (!socket_) return;
  // abort drops unsent data and closes at once instead of waiting for writes to flush.
  socket_->abort();
  socket_.reset();
}

bool SmtpClient::readReply() {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole reply, so a server that trickles bytes still times out after
  // replyTimeoutMs in all.
  const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  while (socket_) {
    // A reply already complete in the reader is taken before reading more, so bytes left over from
    // an earlier feed are used first.
    if (auto r = reader_.next()) {
      last_ = *r;
      return true;
    }
    if (reader_.failed()) {
      // The "---" code matches no expected code, and the reader's fault text becomes what command
      // hands to error.
      last_ = {"---", reader_.fault(), {}};
      closeSocket();
      return false;
    }
    if (socket_->bytesAvailable() > 0) {
      reader_.feed(socket_->readAll().toStdString());
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A closed socket with nothing buffered ends the wait at once rather than sleeping until the
    // deadline.
    if (left <= 0 || socket_->state() != QAbstractSocket::ConnectedState) break;
    waitOnSocket(*socket_, static_cast<int>(left));
  }
  last_ = {"---", socket_ && socket_->state() == QAbstractSocket::ConnectedState ? "Reply timed out."
                                                                                     : "Connection closed.", {}};
  closeSocket();
  return false;
}

bool SmtpClient::writeRaw(const QByteArray& bytes) {
  if (!connected()) return false;
  // write only queues the bytes; the loop below waits while more than 1 MiB (1 << 20) of them is
  // still unsent.
  socket_->write(bytes);
  // Keeps what waits in the socket's buffer small; a stalled server meets the time-out.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  while (connected() && socket_->bytesToWrite() > (1 << 20)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    waitOnSocket(*socket_, static_cast<int>(left));
  }
  return connected();
}

bool SmtpClient::command(const std::string& line, const char* expect) {
  // A failed write or a missing reply both report last_.text, which readReply sets to its reason.
  if (!writeRaw(QByteArray::fromStdString(line + "\r\n")) || !readReply()) {
    fail(last_.text.empty() ? "Connection closed." : last_.text);
    return false;
  }
  // A null expect accepts any reply code.
  if (expect && last_.code != expect) {
    fail(last_.text);
    return false;
  }
  return true;
}

bool SmtpClient::connectToServer(bool extended) {
  closeSocket();
  // A fresh reader, so bytes left from an earlier connection are never taken for this server's
  // greeting.
  reader_ = SmtpReplyReader();
  if (port_ == 465) {
    auto* ssl = new QSslSocket;
    socket_.reset(ssl);
    // Custom authorities are set only when the environment adds some; the list they replace
    // already includes the system's.
    if (const auto authorities = authoritiesWithEnvironment()) {
      QSslConfiguration tls = ssl->sslConfiguration();
      tls.setCaCertificates(*authorities);
      ssl->setSslConfiguration(tls);
    }
    ssl->connectToHostEncrypted(QString::fromStdString(host_), static_cast<quint16>(port_));
  } else {
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  // Connected is not enough for TLS: the handshake must have finished before the greeting can be
  // read.
  auto ready = [&] {
    auto* ssl = qobject_cast<QSslSocket*>(socket_.get());
    return socket_->state() == QAbstractSocket::ConnectedState && (!ssl || ssl->isEncrypted());
  };
  // Stops when ready, when the socket falls back to UnconnectedState (refused or failed), or at
  // the deadline.
  while (!ready() && socket_->state() != QAbstractSocket::UnconnectedState) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    waitOnSocket(*socket_, static_cast<int>(left));
  }
  if (!ready()) {
    closeSocket();
    return false;
  }
  if (!readReply() || last_.code != "220") {
    closeSocket();
    return false;
  }
  const std::string local = QHostInfo::localHostName().toStdString();
  // An empty host name becomes "localhost", which heloArgument then extends, e.g.
  // "localhost.smtp.lan".
  const std::string argument = heloArgument(local.empty() ? "localhost" : local, host_);
  // Cleared so that extensions learnt on an earlier connection never steer authenticate or send.
  ext_ = {};
  if (extended) {
    if (!writeRaw(QByteArray::fromStdString("EHLO " + argument + "\r\n")) || !readReply()) {
      closeSocket();
      return false;
    }
    if (last_.code == "250") {
      ext_ = parseExtensions(last_.lines);
      // Set after parsing, since parseExtensions always returns it false.
      ext_.ehlo = true;
      return true;
    }
    // A code starting with 5 means EHLO is unknown, and HELO is tried on the same connection; any
    // other code ends the connection.
    if (last_.code.empty() || last_.code[0] != '5') {  // not a refusal of the command: a fault
      fail(last_.text);
      closeSocket();
      return false;
    }
  }
  if (!command("HELO " + argument, "250")) {
    closeSocket();
    return false;
  }
  return true;
}

SmtpClient::Extensions SmtpClient::parseExtensions(const std::vector<std::string>& lines) {
  Extensions e;
  // Starts at 1, skipping the greeting line.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // "KEYWORD params", keywords in any case; old servers wrote "AUTH=LOGIN PLAIN".
    std::string upper = lines[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The "=" becomes a space so that "AUTH=LOGIN PLAIN" splits as "AUTH", "LOGIN", "PLAIN".
    for (char& c : upper)
      if (c == '=' || c == '\t') c = ' ';
    std::vector<std::string> words;
    std::size_t p = 0;
    while (p < upper.size()) {
      const std::size_t q = upper.find(' ', p);
      const std::size_t end = q == std::string::npos ? upper.size() : q;
      if (end > p) words.push_back(upper.substr(p, end - p));
      // Consecutive spaces give empty words, which the length check above skips.
      p = end + 1;
    }
    if (words.empty()) continue;
    if (words[0] == "8BITMIME") e.eightBitMime = true;
    if (words[0] != "AUTH") continue;
    for (std::size_t w = 1; w < words.size(); ++w) {
      if (words[w] == "LOGIN") e.authLogin = true;
      if (words[w] == "PLAIN") e.authPlain = true;
    }
  }
  return e;
}

SmtpClient::Auth SmtpClient::authenticate(const std::string& user, const std::string& password) {
  if (!connected()) return Auth::Refused;
  const auto b64 = [](const QByteArray& t) { return t.toBase64().toStdString(); };
  // PLAIN is used only when EHLO offered it without LOGIN; LOGIN is preferred whenever offered,
  // and is tried blindly after HELO.
  if (ext_.ehlo && !ext_.authLogin) {
    if (!ext_.authPlain) return Auth::NotOffered;
    // The identities in UTF-8, as the mechanism wants them.
    const QByteArray answer = '\0' + platform::fromCodePage(user).toUtf8() + '\0' + platform::fromCodePage(password).toUtf8();
    return command("AUTH PLAIN " + b64(answer), "235") ? Auth::Done : Auth::Refused;
  }
  if (!writeRaw("AUTH LOGIN\r\n") || !readReply()) return Auth::Refused;
  // After HELO, a reply other than "334" means no AUTH, so NotOffered lets the send go on; after
  // EHLO the server advertised LOGIN, so it counts as Refused.
  if (last_.code != "334") return ext_.ehlo ? Auth::Refused : Auth::NotOffered;
  // LOGIN sends the code-page bytes as they are, unlike PLAIN's UTF-8.
  if (!command(b64(QByteArray::fromStdString(user)), "334")) return Auth::Refused;
  if (!command(b64(QByteArray::fromStdString(password)), "235")) return Auth::Refused;
  return Auth::Done;
}

bool SmtpClient::reportProgress(int p) {
  lastProgress_ = p;
  // Once cancelled, the flag stays set, and every later call returns false whatever progress
  // answers.
  if (progress && !progress(p)) cancelled_ = true;
  return !cancelled_;
}

bool SmtpClient::transaction(const std::string& sender, const std::vector<MailAddress>& list,
                             const std::vector<std::string>& raw, bool eightBit) {
  // BODY=8BITMIME is added only when send found the server offers it and the text holds such
  // bytes.
  if (!command("MAIL FROM:<" + sender + ">" + (eightBit ? " BODY=8BITMIME" : ""), "250")) return false;
  for (const MailAddress& a : list)
    if (!command("RCPT TO:<" + envelopeAddress(a.address) + ">", "250")) return false;
  if (!command("DATA", "354")) return false;
  QByteArray chunk;
  chunk.reserve(80 << 10);
  int nextStep = 10;
  // With no lines the loop does not run, so the division by raw.size() never meets zero.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    chunk.append(raw[i].data(), static_cast<qsizetype>(raw[i].size()));
    chunk.append("\r\n", 2);
    // Percentage of lines queued: with 25 lines, after the third lround(12) gives 12, which
    // reaches 10, so the chunk is flushed and 12 reported.
    const int p = static_cast<int>(std::lround((i + 1) * 100.0 / raw.size()));
    // Flushes at 64 KiB, at each progress step and at the last line, so a report follows data
    // already handed to the socket.
    if (chunk.size() >= (64 << 10) || p >= nextStep || i + 1 == raw.size()) {
      if (!writeRaw(chunk)) {
        fail("Connection closed.");
        return false;
      }
      chunk.clear();
    }
    if (p >= nextStep) {
      while (nextStep <= p) nextStep += 10;
      if (!reportProgress(p)) return false;
    }
  }
  if (!command("\r\n.", "250")) return false;  // the lines end with CRLF; then CRLF "." CRLF
  // RSET after each message, so the next list's transaction starts fresh on the same connection.
  if (!command("RSET", "250")) return false;
  // Each transaction ends at 100, so progress runs from 0 to 100 once per non-empty list.
  return reportProgress(100);
}

bool SmtpClient::send(const MailMessage& m, MailStamp stamp) {
  if (!connected()) throw std::runtime_error("Not connected.");
  // Taken only for IPv4 connections; otherwise the stamp keeps the value it was given.
  if (const QHostAddress a = socket_->localAddress(); a.protocol() == QAbstractSocket::IPv4Protocol)
    stamp.localIPv4 = a.toIPv4Address();
  // 8-bit text goes as it is to a server that said HELO (it tells nothing) or offers 8BITMIME
  // (then declared); to one that answered EHLO without it, such parts go quoted-printable.
  stamp.eightBit = !ext_.ehlo || ext_.eightBitMime;
  const std::vector<std::string> raw = fillRawMail(m, stamp);
  bool eightBit = false;
  // Declared 8-bit only when the server offered 8BITMIME and some built line holds a byte of 0x80
  // or more.
  if (ext_.eightBitMime)
    for (const std::string& l : raw)
      for (char c : l) eightBit = eightBit || static_cast<unsigned char>(c) >= 0x80;
  const std::string sender = envelopeAddress(m.from);
  lastProgress_ = 0;
  // Lists go in the order send-to, CC, BCC, each a transaction of the same text; the first failure
  // stops the rest.
  for (const auto* list : {&m.sendTo, &m.cc, &m.bcc}) {
    if (list->empty()) continue;
    if (!transaction(sender, *list, raw, eightBit)) return false;
  }
  // Gives a final 100 when no transaction ran because every list was empty.
  if (lastProgress_ < 100) return reportProgress(100);
  return true;
}

void SmtpClient::quit() {
  if (!connected()) return closeSocket();
  // After a cancel no QUIT is sent; the socket is only closed.
  if (cancelled_) return closeSocket();
  command("QUIT", "221");
  closeSocket();
}

}  // namespace rivaze::services
