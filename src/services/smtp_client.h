// SmtpClient: the SMTP dialogue over a TCP socket (TLS from the start on port 465), run on a
// local event loop so that the interface keeps handling events while it waits for replies.
#pragma once

#include "services/internet_text.h"
#include "services/mail_message.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

namespace rivaze::services {

class SmtpClient {
 public:
  // host: a name or a dotted IPv4 address; port: a number text, 25 when it is not one.
  SmtpClient(std::string host, std::string port);
  ~SmtpClient();

  // Longest wait for a server reply (and for the connection), in milliseconds.
  int replyTimeoutMs = 60000;
  // Told every progress step (0-100) of a send; answering false cancels it.
  std::function<bool(int)> progress;
  // Told the reply text of an unexpected server reply (or the fault that ended a reply).
  std::function<void(const std::string&)> error;

  // Connects, reads the "220" greeting and says HELO; false when any of it fails. extended
  // (a send with credentials) says EHLO instead, to learn the server's extensions and AUTH
  // mechanisms, and falls back to HELO when the server refuses EHLO.
  bool connectToServer(bool extended = false);

  enum class Auth { Done, NotOffered, Refused };
  // After EHLO, the mechanism the server offers: AUTH LOGIN (user id and password in Base64,
  // each after a "334"), else AUTH PLAIN (both in one Base64 answer); NotOffered when it offers
  // neither. After HELO: AUTH LOGIN, NotOffered when the server does not answer "334". Done on
  // "235"; Refused when the server turns the credentials down or the connection fails. A send
  // after NotOffered goes on unauthenticated; nothing is ever sent in clear.
  Auth authenticate(const std::string& user, const std::string& password);

  // What the EHLO reply told (all false after HELO).
  struct Extensions {
    bool ehlo = false;          // the server answered EHLO
    bool eightBitMime = false;  // 8BITMIME
    bool authLogin = false, authPlain = false;
  };
  const Extensions& extensions() const { return ext_; }
  // The extensions of an EHLO reply's lines (the first line is the server's greeting).
  static Extensions parseExtensions(const std::vector<std::string>& lines);

  // Sends the message: one transaction per non-empty list (send-to, CC, BCC). Throws
  // std::runtime_error for "Not connected." and the message's own faults; false when a reply
  // was not the expected one or the send was cancelled.
  bool send(const MailMessage& m, MailStamp stamp);

  // QUIT and "221", or (after a cancel) the socket just closed.
  void quit();

  bool connected() const;
  bool cancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }
  // HELO argument for a local host name, by the rules of the client.
  static std::string heloArgument(const std::string& localName, const std::string& serverHost);
  const SmtpReply& lastReply() const { return last_; }

 private:
  bool readReply();
  bool command(const std::string& line, const char* expect);
  bool writeRaw(const QByteArray& bytes);
  bool transaction(const std::string& sender, const std::vector<MailAddress>& list,
                   const std::vector<std::string>& raw, bool eightBit);
  bool reportProgress(int p);
  void fail(const std::string& text);
  void closeSocket();

  std::string host_;
  int port_ = 25;
  std::unique_ptr<QTcpSocket> socket_;
  SmtpReplyReader reader_;
  SmtpReply last_;
  bool cancelled_ = false;
  int lastProgress_ = 0;
  Extensions ext_;
};

}  // namespace rivaze::services
