// The mail message layouts byte for byte, and SendMail against a scripted SMTP server this
// test starts on 127.0.0.1: the dialogue, authentication, refusals, cancels, time-outs and
// the texts that must never reach the server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "loopback_servers.h"
#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/internet_commands.h"
#include "services/internet_ui.h"
#include "services/mail_commands.h"
#include "services/mail_message.h"
#include "services/smtp_client.h"

namespace rivaze::services {
namespace {

using testing::SmtpServer;

// A fixed send time and counting random numbers.
MailStamp fixedStamp() {
  MailStamp s;
  s.local = QDateTime(QDate(2026, 1, 3), QTime(9, 5, 7));
  s.utcOffsetSeconds = 3600;
  auto n = std::make_shared<std::uint32_t>(0);
  s.random = [n] { return ++*n; };
  return s;
}

// Lines joined with CRLF, as they go over the wire.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

MailMessage sample() {
  MailMessage m;
  m.from = "ana@x.org";
  m.userName = "Ana Ruiz";
  m.sendTo = {{"", "a@x.org"}, {"Bea", "b@y.org"}};
  m.subject = "Hola";
  m.localHost = "x.org";
  return m;
}

const char* kHead =
    "From: \"Ana Ruiz\" <ana@x.org>\r\n"
    "To: <a@x.org>,\r\n"
    "\t\"Bea\" <b@y.org>\r\n"
    "Subject: Hola\r\n"
    "Date: Sat, 3 Jan 2026 09:05:07 +0100\r\n"
    "MIME-Version: 1.0\r\n";

TEST(MailLayout, PlainTextWithDotStuffing) {
  MailMessage m = sample();
  m.textLines = messageLines("line one|.hidden\r\n..two|last");
  const std::string got = joined(fillRawMail(m, fixedStamp()));
  EXPECT_EQ(got, std::string("Message-ID: <FV20260103$00000001.$00000002@x.org>\r\n") + kHead +
                     "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                     "Content-Transfer-Encoding: 8Bit\r\n"
                     "X-Priority: 3\r\n"
                     "\r\n"
                     "line one\r\n..hidden\r\n...two\r\nlast\r\n");
}

TEST(MailLayout, HtmlWithoutAttachments) {
  MailMessage m = sample();
  m.html = true;
  m.htmlLines = messageLines("<html><body>Hi</body></html>|.x");
  MailStamp s = fixedStamp();
  s.localIPv4 = 0x7F000001;
  const std::string a = "----=_boundary_09_0507_20260103_00000002.00000003";
  EXPECT_EQ(joined(fillRawMail(m, s)),
            std::string("Message-ID: <FV20260103$7F000001.$00000001@x.org>\r\n") + kHead +
                "Content-Type: multipart/alternative;\r\n\tboundary=\"" + a + "\"\r\n"
                "Content-Transfer-Encoding: 8Bit\r\n"
                "X-Priority: 3\r\n"
                "\r\n"
                "This is a multi-part message in MIME format.\r\n"
                "\r\n"
                "--" + a + "\r\n"
                "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8Bit\r\n"
                "\r\n"
                "\r\n"
                "--" + a + "\r\n"
                "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8Bit\r\n"
                "\r\n"
                "<html><body>Hi</body></html>\r\n..x\r\n"
                "\r\n"
                "\r\n"
                "--" + a + "--\r\n"
                "\r\n");
}

TEST(MailLayout, PlainTextWithAttachments) {
  MailMessage m = sample();
  m.textLines = {"see attached"};
  m.attachments = {{"notes.txt", "text/plain", "hello"}, {"data.bin", "application/octet-stream", std::string(100, '\xff')}};
  const std::string mx = "----=_boundary_09_0507_20260103_00000003.00000004";
  const std::string b64 = QByteArray(100, '\xff').toBase64().toStdString();
  EXPECT_EQ(joined(fillRawMail(m, fixedStamp())),
            std::string("Message-ID: <FV20260103$00000001.$00000002@x.org>\r\n") + kHead +
                "Content-Type: multipart/mixed;\r\n\tboundary=\"" + mx + "\"\r\n"
                "Content-Transfer-Encoding: 8Bit\r\n"
                "X-Priority: 3\r\n"
                "\r\n"
                "\r\n"
                "--" + mx + "\r\n"
                "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8Bit\r\n"
                "\r\n"
                "see attached\r\n"
                "\r\n"
                "--" + mx + "\r\n"
                "Content-Type: text/plain;\r\n\tname=\"notes.txt\"\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment;\r\n\tfilename=\"notes.txt\"\r\n"
                "\r\n"
                "aGVsbG8=\r\n"
                "\r\n"
                "--" + mx + "\r\n"
                "Content-Type: application/octet-stream;\r\n\tname=\"data.bin\"\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment;\r\n\tfilename=\"data.bin\"\r\n"
                "\r\n" +
                b64.substr(0, 76) + "\r\n" + b64.substr(76) + "\r\n"
                "\r\n"
                "--" + mx + "--\r\n"
                "\r\n");
}

TEST(MailLayout, HtmlWithAttachments) {
  MailMessage m = sample();
  m.html = true;
  m.htmlLines = {"<HTML>x</HTML>"};
  m.attachments = {{"a.txt", "text/plain", "abc"}};
  const std::string mx = "----=_boundary_09_0507_20260103_00000003.00000004";
  const std::string alt = "----=_boundary_09_0507_20260103_00000005.00000006";
  const std::string head = std::string("Message-ID: <FV20260103$00000001.$00000002@x.org>\r\n") + kHead;
  EXPECT_EQ(joined(fillRawMail(m, fixedStamp())),
            head + "Content-Type: multipart/mixed;\r\n\tboundary=\"" + mx + "\"\r\n"
                   "Content-Transfer-Encoding: 8Bit\r\n"
                   "X-Priority: 3\r\n"
                   "\r\n"
                   "This is a multi-part message in MIME format.\r\n"
                   "\r\n"
                   "--" + mx + "\r\n"
                   "Content-Type: multipart/alternative;\r\n\tboundary=\"" + alt + "\"\r\n"
                   "\r\n"
                   "\r\n"
                   "--" + alt + "\r\n"
                   "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8Bit\r\n"
                   "\r\n"
                   "\r\n"
                   "--" + alt + "\r\n"
                   "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 8Bit\r\n"
                   "\r\n"
                   "<HTML>x</HTML>\r\n"
                   "\r\n"
                   "--" + alt + "--\r\n"
                   "\r\n"
                   "--" + mx + "\r\n"
                   "Content-Type: text/plain;\r\n\tname=\"a.txt\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment;\r\n\tfilename=\"a.txt\"\r\n"
                   "\r\n"
                   "YWJj\r\n"
                   "\r\n"
                   "--" + mx + "--\r\n"
                   "\r\n");
}

TEST(MailLayout, DatesSenderNamesAndRefusals) {
  const QDateTime t(QDate(2026, 7, 12), QTime(23, 0, 9));
  EXPECT_EQ(mailDate(t, 0), "Sun, 12 Jul 2026 23:00:09 GMT");
  EXPECT_EQ(mailDate(t, -5 * 3600 - 30 * 60), "Sun, 12 Jul 2026 23:00:09 -0530");
  MailMessage m = sample();
  m.userName.clear();
  m.localHost.clear();
  const auto lines = fillRawMail(m, fixedStamp());
  EXPECT_EQ(lines[0], "Message-ID: <FV20260103$00000001.$00000002@a.b.c>");
  EXPECT_EQ(lines[1], "From: \"ana\" <ana@x.org>");
  struct Case { void (*change)(MailMessage&); const char* error; };
  const Case cases[] = {
      {[](MailMessage& x) { x.from.clear(); }, "\"From\" field not specified."},
      {[](MailMessage& x) { x.from = "ana"; }, "\"From\" address not complete."},
      {[](MailMessage& x) { x.sendTo.clear(); }, "\"SendTo\" field not specified."},
      {[](MailMessage& x) { x.subject = "hi\r\nBcc: all@x.org"; }, "\"Subject\" field holds a line break."},
      {[](MailMessage& x) { x.userName = "A\nB"; }, "\"From\" field holds a line break."},
      {[](MailMessage& x) { x.attachments = {{"a\r\nb.txt", "text/plain", ""}}; }, "\"Attachment\" field holds a line break."},
  };
  for (const Case& c : cases) {
    MailMessage bad = sample();
    c.change(bad);
    try {
      fillRawMail(bad, fixedStamp());
      ADD_FAILURE() << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(MailLayout, Base64LinesAndEnvelopeAddresses) {
  EXPECT_TRUE(base64Lines("").empty());
  const auto lines = base64Lines(std::string(57 * 2 + 1, 'x'));  // 57 bytes make one 76-character line
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[2], "eA==");
  EXPECT_EQ(envelopeAddress("\"Ana Ruiz\" <Ana@X.org>"), "ana@x.org");
  EXPECT_EQ(envelopeAddress("b@y.org"), "b@y.org");
  EXPECT_EQ(SmtpClient::heloArgument("10.0.0.5", "mail.x.org"), "[10.0.0.5]");
  EXPECT_EQ(SmtpClient::heloArgument("box", "mail.x.org"), "box.mail.x.org");
  EXPECT_EQ(SmtpClient::heloArgument("box", "127.0.0.1"), "box");
  EXPECT_EQ(SmtpClient::heloArgument("box.lan", "mail.x.org"), "box.lan");
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_internet";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                            : new QCoreApplication(argc, argv);
  return *a;
}

// A host that keeps the mail server and names the publication.
struct MailHost : script::ScriptHost {
  std::string server;
  std::string mailServer() const override { return server; }
  void setMailServer(std::string_view s) override { server = std::string(s); }
  std::string pubInfo(script::PubInfo which) const override {
    return which == script::PubInfo::Title ? "Agenda" : std::string();
  }
};

// A progress window that may act on its updates.
struct ActingProgress : TransferProgress {
  std::function<void(long long)> onUpdate;
  int* shows;
  explicit ActingProgress(int* s) : shows(s) {}
  void show(const QString&, const QString&, const QString&, bool, int) override { ++*shows; }
  bool update(long long v, bool) override {
    if (onUpdate) onUpdate(v);
    return true;
  }
  bool cancelled() const override { return false; }
  void close() override {}
};

class SendMailCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    rt.setHost(&host);
    script::bindAllFamilies(rt);
    bindInternetCommands(rt);
    host.server = "127.0.0.1";
    rt.vars().set("[MailPort]", std::to_string(server.port()));
    setMailReplyTimeout(10000);
    setInternetUi({[this] {
                     auto p = std::make_unique<ActingProgress>(&shows);
                     p->onUpdate = onUpdate;
                     return p;
                   },
                   [this](const QString&, const QString&, QString& text) {
                     ++asked;
                     text = QString::fromStdString(answer);
                     return !answer.empty();
                   }});
  }
  void TearDown() override {
    setInternetUi({});
    setMailRegistry(nullptr);
    rt.setHost(nullptr);
  }
  void run(const std::string& line) { script::runScript(rt, line, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  // The commands the server saw, without the HELO argument.
  std::vector<std::string> dialogue() {
    std::vector<std::string> out = server.commands;
    if (!out.empty() && out[0].rfind("HELO ", 0) == 0) out[0] = "HELO";
    return out;
  }
  struct AppFirst {  // the server below listens through the application's event dispatcher
    AppFirst() { app(); }
  } appFirst;
  MailHost host;
  script::ScriptRuntime rt;
  SmtpServer server;
  int shows = 0, asked = 0;
  std::string answer;
  std::function<void(long long)> onUpdate;
};

TEST_F(SendMailCommand, TwoRecipientsOneTransactionExactDialogue) {
  run("SendMail \"a@x.org|Bea <B@y.org>\" \"Ana Ruiz <ana@x.org>\" \"Hola\" \"line one|.hidden\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  const std::vector<std::string> want = {"HELO", "MAIL FROM:<ana@x.org>", "RCPT TO:<a@x.org>", "RCPT TO:<b@y.org>",
                                         "DATA", "RSET", "QUIT"};
  EXPECT_EQ(dialogue(), want);
  EXPECT_EQ(server.commands[0], "HELO " + SmtpClient::heloArgument(QHostInfo::localHostName().toStdString(), "127.0.0.1"));
  ASSERT_EQ(server.messages.size(), 1u);
  const std::string& msg = server.messages[0];
  EXPECT_NE(msg.find("\r\nFrom: \"Ana Ruiz\" <ana@x.org>\r\nTo: <a@x.org>,\r\n\t\"Bea\" <B@y.org>\r\nSubject: Hola\r\n"),
            std::string::npos);
  EXPECT_NE(msg.find("@x.org>\r\n"), std::string::npos);
  EXPECT_NE(msg.find("\r\nX-Priority: 3\r\n\r\nline one\r\n..hidden\r\n\r\n"), std::string::npos) << msg;
  EXPECT_EQ(msg.rfind("Message-ID: <FV", 0), 0u);
  EXPECT_EQ(var("[MailProgress]"), "");
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(internetActionRunning());
}

TEST_F(SendMailCommand, HtmlInAnyCaseAndAttachmentsInMemory) {
  QTemporaryDir d;
  QFile f(d.filePath("notes.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("attached text");
  f.close();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"<html><b>hi</b></html>\" \"" + f.fileName().toStdString() +
      "\" \"HideProgress\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_EQ(server.messages.size(), 1u);
  const std::string& msg = server.messages[0];
  EXPECT_NE(msg.find("Content-Type: multipart/mixed;"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: multipart/alternative;"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: text/plain;\r\n\tname=\"notes.txt\""), std::string::npos);
  EXPECT_NE(msg.find("\r\n" + QByteArray("attached text").toBase64().toStdString() + "\r\n"), std::string::npos);
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList{"notes.txt"});
  EXPECT_EQ(shows, 0);
}

TEST_F(SendMailCommand, AuthLoginOnlyWithBothCredentialsAndNeverInClear) {
  server.authReplies = {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 2.7.0 ok\r\n"};
  rt.vars().set("[MailUserID]", "ana");
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(dialogue()[1], "MAIL FROM:<ana@x.org>");  // no password: no AUTH
  server.commands.clear();
  rt.vars().set("[MailUserPassword]", "pw");
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_GE(server.commands.size(), 5u);
  EXPECT_EQ(server.commands[1], "AUTH LOGIN");
  EXPECT_EQ(server.commands[2], "YW5h");
  EXPECT_EQ(server.commands[3], "cHc=");
  EXPECT_EQ(server.commands[4], "MAIL FROM:<ana@x.org>");
  // Not offered: no USER/PASS, the send goes on unauthenticated.
  server.commands.clear();
  server.authReplies.clear();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(server.commands[1], "AUTH LOGIN");
  EXPECT_EQ(server.commands[2], "MAIL FROM:<ana@x.org>");
  for (const std::string& c : server.commands) EXPECT_EQ(c.find("pw"), std::string::npos) << c;
  // Refused: access denied, no message.
  server.commands.clear();
  server.authReplies = {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "535 5.7.8 bad credentials\r\n"};
  const std::size_t delivered = server.messages.size();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), platform::toCodePage(QStringLiteral("\u00a1Acceso denegado!")));
  EXPECT_EQ(server.messages.size(), delivered);
  EXPECT_EQ(server.commands.back(), "QUIT");
}

TEST_F(SendMailCommand, ServerRefusalsAndConnectionFailures) {
  server.replies["RCPT TO"] = "550 5.1.1 no such user\r\n";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "5.1.1 no such user");
  EXPECT_EQ(server.commands.back(), "QUIT");
  EXPECT_TRUE(server.messages.empty());
  EXPECT_EQ(host.server, "127.0.0.1");

  SmtpServer rude;
  rude.greeting = "554 go away\r\n";
  rt.vars().set("[MailPort]", std::to_string(rude.port()));
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), script::message(248) + " 127.0.0.1");
  EXPECT_EQ(host.server, "");  // forgotten: the next send detects or asks again
}

TEST_F(SendMailCommand, SilentServerMeetsTheReplyTimeOut) {
  setMailReplyTimeout(300);
  server.dataReply = "";
  QElapsedTimer t;
  t.start();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"");
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_FALSE(rt.lastError().empty());
  EXPECT_FALSE(internetActionRunning());
}

TEST_F(SendMailCommand, CancelByVariableClosesWithoutQuit) {
  onUpdate = [this](long long) { rt.vars().set("[MailProgress]", "cancel"); };  // another action writes it
  std::string big(400000, 'x');
  QTemporaryDir d;
  QFile f(d.filePath("big.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(big.data(), static_cast<qint64>(big.size()));
  f.close();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"" + f.fileName().toStdString() + "\" \"\"");
  EXPECT_EQ(rt.lastError(), script::message(250));
  for (int i = 0; i < 50 && !server.closedByClient; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(server.closedByClient);
  EXPECT_TRUE(server.messages.empty());
  for (const std::string& c : server.commands) EXPECT_NE(c, "QUIT");
  EXPECT_EQ(var("[MailProgress]"), "");
}

TEST_F(SendMailCommand, LineBreaksAreRefusedBeforeConnecting) {
  const char* scripts[] = {
      "SendMail \"a@x.org\" \"ana@x.org\" \"Hi[nl]Bcc: all@x.org\" \"m\" \"\" \"\"",
      "SendMail \"a@x.org[nl]RCPT TO:<evil@x.org>\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"",
      "SendMail \"a@x.org\" \"ana@x.org[nl]RCPT TO:<evil@x.org>\" \"S\" \"m\" \"\" \"\"",
      "SendMail \"nobody\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"",
  };
  rt.vars().set("[nl]", "\r\n");
  for (const char* s : scripts) {
    run(s);
    EXPECT_FALSE(rt.lastError().empty()) << s;
  }
  EXPECT_EQ(server.connections, 0);
}

TEST_F(SendMailCommand, SenderFaultsAfterConnecting) {
  run("SendMail \"a@x.org\" \"\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "\"From\" field not specified.");
  run("SendMail \"a@x.org\" \"ana\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "\"From\" address not complete.");
  EXPECT_TRUE(server.messages.empty());
}

TEST_F(SendMailCommand, ServerDetectedAskedOrMissing) {
  QTemporaryDir d;
  platform::RegistryStore reg(d.path());
  setMailRegistry(&reg);
  // DETECT without account settings: the user is asked; no answer means no server.
  host.server = "DETECT";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rt.lastError(), script::message(249));
  // The account settings name the server.
  const std::string key = "Software\\Microsoft\\Internet Account Manager";
  ASSERT_TRUE(reg.setValue(platform::RegRoot::CurrentUser, key, "Default Mail Account", {platform::RegValue::Text, "00000001"}));
  ASSERT_TRUE(reg.setValue(platform::RegRoot::CurrentUser, key + "\\Accounts\\00000001", "SMTP Server",
                           {platform::RegValue::Text, "127.0.0.1"}));
  host.server = "DETECT";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.messages.size(), 1u);
  // Never chosen: asked, with the detected server offered; the answer is kept.
  host.server = "";
  answer = "127.0.0.1";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(host.server, "127.0.0.1");
}

TEST_F(SendMailCommand, OneInternetActionAtATime) {
  ASSERT_TRUE(claimInternetAction());
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  releaseInternetAction();
  EXPECT_EQ(rt.lastError(), script::message(349));
  EXPECT_EQ(server.connections, 0);
}

}  // namespace
}  // namespace rivaze::services
