// The mail message layouts byte for byte, and SendMail against a scripted SMTP server this
// test starts on 127.0.0.1: the dialogue, authentication, refusals, cancels, time-outs and
// the texts that must never reach the server.
#include <gtest/gtest.h>

#include <algorithm>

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
  // The send time is fixed at 3 Jan 2026 09:05:07 local, and the offset of 3600 seconds is what
  // kHead prints as "+0100". Boundaries embed the time as "09_0507_20260103".
  s.local = QDateTime(QDate(2026, 1, 3), QTime(9, 5, 7));
  s.utcOffsetSeconds = 3600;
  // The counter sits behind a shared_ptr, so the lambda and every copy of the stamp draw from one
  // sequence: 1, 2, 3 and so on. Message-IDs and boundaries are numbered from it in the order
  // fillRawMail asks.
  auto n = std::make_shared<std::uint32_t>(0);
  s.random = [n] { return ++*n; };
  return s;
}

// Lines joined with CRLF, as they go over the wire.
std::string joined(const std::vector<std::string>& lines) {
  // Every line, the last one included, gets its own CRLF, so each expected message below ends in
  // "\r\n".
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

// These are the headers every layout carries right after its Message-ID line, in this order, with
// the Date built from fixedStamp.
const char* kHead =
    "From: \"Ana Ruiz\" <ana@x.org>\r\n"
    "To: <a@x.org>,\r\n"
    "\t\"Bea\" <b@y.org>\r\n"
    "Subject: Hola\r\n"
    "Date: Sat, 3 Jan 2026 09:05:07 +0100\r\n"
    "MIME-Version: 1.0\r\n";

TEST(MailLayout, PlainTextWithDotStuffing) {
  MailMessage m = sample();
  // messageLines splits at "|" as well as at CRLF. The expected body shows dot-stuffing: ".hidden"
  // goes out as "..hidden" and "..two" as "...two".
  m.textLines = messageLines("line one|.hidden\r\n..two|last");
  const std::string got = joined(fillRawMail(m, fixedStamp()));
  // With no local IPv4 in the stamp, the Message-ID uses two counter values, 1 and 2. A plain
  // message with no attachments draws no more numbers, because it has no boundary.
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
  // A set IPv4 takes the first slot of the Message-ID as 7F000001. That leaves counter value 1 for
  // the ID's second slot and 2 and 3 for the boundary, as the next line expects.
  s.localIPv4 = 0x7F000001;
  const std::string a = "----=_boundary_09_0507_20260103_00000002.00000003";
  // The alternative part always holds a text/plain section ahead of the HTML, even when textLines
  // is empty. The HTML body is dot-stuffed as well: ".x" becomes "..x".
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
  // The second attachment is 100 bytes of 0xFF, which base64 turns into 136 characters. The
  // expected layout splits them into a 76-character line and a 60-character one.
  m.attachments = {{"notes.txt", "text/plain", "hello"}, {"data.bin", "application/octet-stream", std::string(100, '\xff')}};
  // The Message-ID takes counter values 1 and 2, so the mixed boundary gets 3 and 4.
  const std::string mx = "----=_boundary_09_0507_20260103_00000003.00000004";
  // The expected base64 is computed with Qt rather than written out, so the check rests only on
  // the line split.
  const std::string b64 = QByteArray(100, '\xff').toBase64().toStdString();
  // Plain text with attachments has no "This is a multi-part message" preamble, only an empty
  // line. "hello" encodes to "aGVsbG8=".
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
  // The outer mixed boundary takes counter values 3 and 4 and the nested alternative one takes 5
  // and 6. This shows the mixed boundary is drawn before the alternative one.
  const std::string mx = "----=_boundary_09_0507_20260103_00000003.00000004";
  const std::string alt = "----=_boundary_09_0507_20260103_00000005.00000006";
  const std::string head = std::string("Message-ID: <FV20260103$00000001.$00000002@x.org>\r\n") + kHead;
  // Here the preamble text does appear in the mixed part, unlike the plain-with-attachments
  // layout. The alternative section is closed with its own "--" line before the attachment part
  // opens.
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
  // A zero offset is written "GMT" rather than "+0000". A negative offset of 19800 seconds is
  // written "-0530".
  EXPECT_EQ(mailDate(t, 0), "Sun, 12 Jul 2026 23:00:09 GMT");
  EXPECT_EQ(mailDate(t, -5 * 3600 - 30 * 60), "Sun, 12 Jul 2026 23:00:09 -0530");
  MailMessage m = sample();
  m.userName.clear();
  m.localHost.clear();
  const auto lines = fillRawMail(m, fixedStamp());
  // With localHost empty, the Message-ID domain falls back to "a.b.c".
  EXPECT_EQ(lines[0], "Message-ID: <FV20260103$00000001.$00000002@a.b.c>");
  // With userName empty, the display name is the local part of the From address, "ana".
  EXPECT_EQ(lines[1], "From: \"ana\" <ana@x.org>");
  // Captureless lambdas convert to plain function pointers, so each case can hold its change as a
  // pointer.
  struct Case { void (*change)(MailMessage&); const char* error; };
  const Case cases[] = {
      {[](MailMessage& x) { x.from.clear(); }, "\"From\" field not specified."},
      {[](MailMessage& x) { x.from = "ana"; }, "\"From\" address not complete."},
      {[](MailMessage& x) { x.sendTo.clear(); }, "\"SendTo\" field not specified."},
      {[](MailMessage& x) { x.subject = "hi\r\nBcc: all@x.org"; }, "\"Subject\" field holds a line break."},
      {[](MailMessage& x) { x.userName = "A\nB"; }, "\"From\" field holds a line break."},
      {[](MailMessage& x) { x.attachments = {{"a\r\nb.txt", "text/plain", ""}}; }, "\"Attachment\" field holds a line break."},
  };
  // Each case starts from a fresh sample(), so exactly one field is faulty per run. A missing
  // throw is reported through ADD_FAILURE with the error that was expected.
  for (const Case& c : cases) {
    MailMessage bad = sample();
    c.change(bad);
    try {
      fillRawMail(bad, fixedStamp());
      ADD_FAILURE() << c.error;
    } catch (const std::runtime_error& e) {
      // The exception text is compared exactly. A break in the subject, display name or attachment
      // name is refused, so no extra header such as "Bcc:" can be smuggled in.
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(MailLayout, Base64LinesAndEnvelopeAddresses) {
  // Empty input gives no lines at all, not one empty line.
  EXPECT_TRUE(base64Lines("").empty());
  const auto lines = base64Lines(std::string(57 * 2 + 1, 'x'));  // 57 bytes make one 76-character line
  // 115 bytes split as 57 + 57 + 1. The last byte, 'x', encodes alone to "eA==", with two padding
  // characters.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[2], "eA==");
  // The envelope form drops the display name and angle brackets and lowercases the address. A bare
  // address comes back unchanged.
  EXPECT_EQ(envelopeAddress("\"Ana Ruiz\" <Ana@X.org>"), "ana@x.org");
  EXPECT_EQ(envelopeAddress("b@y.org"), "b@y.org");
  // An IPv4 local name becomes a bracketed literal. A name without a dot takes the server name as
  // its suffix, unless the server is itself an address. A dotted name is kept as it is.
  EXPECT_EQ(SmtpClient::heloArgument("10.0.0.5", "mail.x.org"), "[10.0.0.5]");
  EXPECT_EQ(SmtpClient::heloArgument("box", "mail.x.org"), "box.mail.x.org");
  EXPECT_EQ(SmtpClient::heloArgument("box", "127.0.0.1"), "box");
  EXPECT_EQ(SmtpClient::heloArgument("box.lan", "mail.x.org"), "box.lan");
}

TEST(MailLayout, QuotedPrintableLines) {
  struct Case { std::vector<std::string> in; std::vector<std::string> out; };
  const std::string x75(75, 'x');
  const Case cases[] = {
      {{"plain text", ""}, {"plain text", ""}},
      {{"a=b \xf1", "tab\tend\t", "end "}, {"a=3Db =F1", "tab\tend=09", "end=20"}},
      {{x75 + "y"}, {x75 + "y"}},                       // 76 characters fit one line
      {{x75 + "yz"}, {x75 + "=", "yz"}},                // 77 do not: a soft break after 75
      {{std::string(74, 'x') + "\xe9z"}, {std::string(74, 'x') + "=", "=E9z"}},  // "=E9" is never cut
      {{"\x01\x7f"}, {"=01=7F"}},
  };
  for (const Case& c : cases) EXPECT_EQ(quotedPrintableLines(c.in), c.out) << c.in[0];
  // A long line comes back whole from its encoded lines.
  const std::string longLine = "." + std::string(2000, 'a') + "\xe9 end";
  std::string back;
  // Dropping each trailing soft-break "=" and decoding "=E9" must restore the original. The
  // leading "." surviving shows quotedPrintableLines itself does not double dots.
  for (const std::string& l : quotedPrintableLines({longLine})) {
    EXPECT_LE(l.size(), 76u);
    back += l.back() == '=' ? l.substr(0, l.size() - 1) : l;
  }
  EXPECT_EQ(QByteArray::fromStdString(back).replace("=E9", "\xe9").toStdString(), longLine);
}

TEST(MailLayout, HeaderWordsOnlyBeyondAscii) {
  struct Case { std::string in; std::vector<std::string> out; };
  const Case cases[] = {
      {"Hola, que tal?", {"Hola, que tal?"}},
      {"", {""}},
      {"Informaci\xf3n", {"=?iso-8859-1?Q?Informaci=F3n?="}},
      {"Precio 5 \x80 (neto)", {"=?windows-1252?Q?Precio_5_=80_=28neto=29?="}},
      {"a_b=c?d", {"a_b=c?d"}},  // plain ASCII stays as written
      {"\xf1" + std::string(60, 'n'),
       {"=?iso-8859-1?Q?=F1" + std::string(55, 'n') + "?=", "=?iso-8859-1?Q?" + std::string(5, 'n') + "?="}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headerWords(c.in), c.out) << c.in;
    // Every word, split or not, stays within 75 characters.
    for (const std::string& w : headerWords(c.in)) EXPECT_LE(w.size(), 75u) << w;
  }
}

TEST(MailLayout, NonAsciiHeaderTextsAreEncodedWords) {
  MailMessage m = sample();
  m.userName = "Jos\xe9";
  m.sendTo = {{"Bea G\xf3mez", "b@y.org"}, {"", "c@z.org"}};
  m.subject = "A\xf1o";
  m.textLines = {"hola"};
  const auto lines = fillRawMail(m, fixedStamp());
  const std::vector<std::string> head(lines.begin() + 1, lines.begin() + 5);
  const std::vector<std::string> want = {"From: =?iso-8859-1?Q?Jos=E9?= <ana@x.org>",
                                         "To: =?iso-8859-1?Q?Bea_G=F3mez?= <b@y.org>,", "\t<c@z.org>",
                                         "Subject: =?iso-8859-1?Q?A=F1o?="};
  EXPECT_EQ(head, want);
  // Attachment names: encoded words in the type, an extended parameter in the disposition.
  struct Case { std::string name, type, disposition; };
  const Case cases[] = {
      {"notes.txt", "\tname=\"notes.txt\"", "\tfilename=\"notes.txt\""},
      {"a\xf1o 1.txt", "\tname=\"=?iso-8859-1?Q?a=F1o_1=2Etxt?=\"", "\tfilename*=iso-8859-1''a%F1o%201.txt"},
      {"\x80.bin", "\tname=\"=?windows-1252?Q?=80=2Ebin?=\"", "\tfilename*=windows-1252''%80.bin"},
  };
  for (const Case& c : cases) {
    m.attachments = {{c.name, "text/plain", "x"}};
    const std::string got = joined(fillRawMail(m, fixedStamp()));
    // The one-byte body "x" encodes to "eA==". The match covers the whole part header and body, so
    // the name parameters must sit on their own tab-indented lines.
    EXPECT_NE(got.find("Content-Type: text/plain;\r\n" + c.type + "\r\nContent-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment;\r\n" + c.disposition + "\r\n\r\neA==\r\n"),
              std::string::npos) << c.name << "\n" << got;
  }
}

// A line over 998 characters takes its part to quoted-printable; so does 8-bit text for a server
// that does not take it. Every other part keeps its 8-bit layout.
TEST(MailLayout, LongLinesAndSevenBitServersGoQuotedPrintable) {
  const std::string longLine(999, 'L');
  struct Case { bool html; bool attached; std::vector<std::string> body; bool eightBit; bool qp; };
  const Case cases[] = {
      {false, false, {"short", std::string(998, 's')}, true, false},  // 998 is allowed
      {false, false, {"short", longLine}, true, true},
      {false, false, {"." + std::string(998, 'd')}, true, true},      // with its doubled dot it is 1000
      {false, false, {"\xf1"}, true, false},
      {false, false, {"\xf1"}, false, true},
      {false, false, {"ascii"}, false, false},
      {true, false, {"<html>", longLine}, true, true},
      {false, true, {longLine}, true, true},
      {true, true, {"<html>\xf1"}, false, true},
  };
  for (const Case& c : cases) {
    MailMessage m = sample();
    (c.html ? m.htmlLines : m.textLines) = c.body;
    m.html = c.html;
    if (c.attached) m.attachments = {{"a.txt", "text/plain", "abc"}};
    MailStamp s = fixedStamp();
    s.eightBit = c.eightBit;
    const std::string got = joined(fillRawMail(m, s));
    const std::string part = std::string("Content-Type: ") + (c.html ? "text/html" : "text/plain") +
                             ";\r\n\tcharset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: " +
                             (c.qp ? "quoted-printable" : "8Bit") + "\r\n";
    EXPECT_NE(got.find(part), std::string::npos) << c.body[0].substr(0, 10) << c.html << c.attached;
    std::size_t longest = 0, start = 0;
    // This scans every CRLF-separated line of the whole message for its length, headers included.
    for (std::size_t e = got.find("\r\n"); e != std::string::npos; start = e + 2, e = got.find("\r\n", start))
      longest = std::max(longest, e - start);
    // Quoted-printable lines are at most 76 characters, and dot-stuffing can add one more. That
    // gives the 77 allowed here.
    if (c.qp) EXPECT_LE(longest, 76u + 1);  // a doubled dot may come before an encoded line
    // Without 8-bit support, no byte of the whole message may be 0x80 or above, so encoded words
    // and base64 must cover every header and part.
    if (!c.eightBit) {
      for (char ch : got) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    }
    // Whatever the encoding, the top header keeps its place and the multipart ones say 8Bit.
    if (c.html || c.attached) EXPECT_NE(got.find("\"\r\nContent-Transfer-Encoding: 8Bit\r\nX-Priority: 3\r\n"), std::string::npos);
  }
  // The plain layout byte for byte: the text part's encoding is the message's.
  MailMessage m = sample();
  // The middle line is 1000 characters long, which sends the whole single part to
  // quoted-printable. The neighbours "uno" and ".dos" stay as they are apart from dot-stuffing.
  m.textLines = {"uno", std::string(80, 'x') + std::string(920, 'y'), ".dos"};
  const std::string got = joined(fillRawMail(m, fixedStamp()));
  // The body starts after the first empty line, which ends the top header.
  const std::string body = got.substr(got.find("\r\n\r\n") + 4);
  EXPECT_NE(got.find("Content-Transfer-Encoding: quoted-printable\r\nX-Priority: 3\r\n\r\n"), std::string::npos);
  std::string wantBody = "uno\r\n";
  for (const std::string& l : quotedPrintableLines({m.textLines[1]})) wantBody += l + "\r\n";
  // "..dos" shows dot-stuffing is applied after the quoted-printable encoding.
  wantBody += "..dos\r\n";
  EXPECT_EQ(body, wantBody);
}

// A text part is labelled by the bytes it carries: Windows-1252 when it holds 0x80-0x9F (curly
// quotes, the euro sign), which ISO-8859-1 gives as control characters; otherwise ISO-8859-1 as
// before (the two agree on every other byte). Each part is labelled by its own text.
TEST(MailLayout, TextPartsNameWindowsCharsetOnlyForItsOwnBytes) {
  struct Case {
    bool html;
    bool attached;
    std::vector<std::string> body;
    const char* plainCharset;  // the text/plain label (top header or part)
    const char* htmlCharset;   // the text/html label, "" when there is no HTML part
  };
  const Case cases[] = {
      {false, false, {"ascii only"}, "iso-8859-1", ""},
      {false, false, {"Canci\xf3n \xab\xf1\xbb \xa0\xff"}, "iso-8859-1", ""},  // Latin-1 bytes keep their label
      {false, false, {"uno", "\x93" "comillas\x94 \x80"}, "windows-1252", ""},
      {false, false, {"\x9f"}, "windows-1252", ""},
      {false, true, {"precio 5 \x80"}, "windows-1252", ""},
      {false, true, {"precio 5 \xa4"}, "iso-8859-1", ""},
      {true, false, {"<html>\x85</html>"}, "iso-8859-1", "windows-1252"},  // the empty plain part stays
      {true, true, {"<html>\xe9</html>"}, "iso-8859-1", "iso-8859-1"},
      {true, true, {"<html>", "\x96</html>"}, "iso-8859-1", "windows-1252"},
  };
  for (const Case& c : cases) {
    MailMessage m = sample();
    (c.html ? m.htmlLines : m.textLines) = c.body;
    m.html = c.html;
    if (c.attached) m.attachments = {{"a.txt", "text/plain", "abc"}};
    const std::string got = joined(fillRawMail(m, fixedStamp()));
    const std::string what = c.body.back() + (c.html ? " html" : "") + (c.attached ? " attached" : "");
    EXPECT_NE(got.find(std::string("Content-Type: text/plain;\r\n\tcharset=\"") + c.plainCharset + "\"\r\n"),
              std::string::npos) << what << "\n" << got;
    if (*c.htmlCharset)
      EXPECT_NE(got.find(std::string("Content-Type: text/html;\r\n\tcharset=\"") + c.htmlCharset + "\"\r\n"),
                std::string::npos) << what << "\n" << got;
    // One label per text part, and the bytes themselves untouched.
    const std::string other = std::string(c.plainCharset) == "windows-1252" ? "iso-8859-1" : "windows-1252";
    if (!c.html) EXPECT_EQ(got.find("charset=\"" + other + "\""), std::string::npos) << what;
    // With the stamp's default setting the last body line appears verbatim, so labelling never
    // rewrites the bytes.
    EXPECT_NE(got.find(c.body.back()), std::string::npos) << what;
  }
}

TEST(SmtpExtensions, ReadFromTheEhloReply) {
  struct Case { std::vector<std::string> lines; bool eightBit, login, plain; };
  const Case cases[] = {
      {{"mail.x.org Hello", "SIZE 1000", "8BITMIME", "AUTH PLAIN LOGIN CRAM-MD5", "HELP"}, true, true, true},
      {{"mail.x.org", "auth=login"}, false, true, false},
      {{"mail.x.org", "AUTH CRAM-MD5 PLAIN"}, false, false, true},
      {{"AUTH LOGIN", "8bitmime"}, true, false, false},  // the first line is the greeting
      {{"x", "X-AUTH LOGIN", "AUTHLOGIN", "8BITMIMEX"}, false, false, false},
      {{}, false, false, false},
  };
  for (const Case& c : cases) {
    const SmtpClient::Extensions e = SmtpClient::parseExtensions(c.lines);
    EXPECT_EQ(e.eightBitMime, c.eightBit) << (c.lines.empty() ? "" : c.lines.back());
    EXPECT_EQ(e.authLogin, c.login) << (c.lines.empty() ? "" : c.lines.back());
    EXPECT_EQ(e.authPlain, c.plain) << (c.lines.empty() ? "" : c.lines.back());
    // parseExtensions never sets ehlo from the reply lines in these cases.
    EXPECT_FALSE(e.ehlo);
  }
}

QCoreApplication& app() {
  // argc and argv are static because QCoreApplication keeps referring to them for as long as it
  // lives. An application that already exists is reused rather than created a second time.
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
  // The server name is kept in a plain field, so tests can preset it and later see what SendMail
  // wrote back. One example is the empty string after a failed greeting.
  std::string mailServer() const override { return server; }
  void setMailServer(std::string_view s) override { server = std::string(s); }
  std::string pubInfo(script::PubInfo which) const override {
    // Only the title is answered, as "Agenda"; any other item is empty.
    return which == script::PubInfo::Title ? "Agenda" : std::string();
  }
};

// A progress window that may act on its updates.
struct ActingProgress : TransferProgress {
  std::function<void(long long)> onUpdate;
  // The count lives in the fixture, so it is still readable after SendMail has destroyed the
  // window.
  int* shows;
  explicit ActingProgress(int* s) : shows(s) {}
  void show(const QString&, const QString&, const QString&, bool, int) override { ++*shows; }
  // Update runs the hook and then always reports success. The window never reports a cancel
  // itself, so a cancel can only come through the variable.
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
    // The host must be attached before the command families are bound. bindInternetCommands ties
    // the commands to this fixture's state.
    rt.setHost(&host);
    script::bindAllFamilies(rt);
    bindInternetCommands(rt, state);
    host.server = "127.0.0.1";
    // The port variable points every send at the scripted server's own port.
    rt.vars().set("[MailPort]", std::to_string(server.port()));
    state.replyTimeoutMs = 10000;
    state.ui = InternetUi{[this] {
                     auto p = std::make_unique<ActingProgress>(&shows);
                     // The hook is copied when each window is created, so a test must set onUpdate
                     // before run.
                     p->onUpdate = onUpdate;
                     return p;
                   },
                   [this](const QString&, const QString&, QString& text) {
                     ++asked;
                     text = QString::fromStdString(answer);
                     return !answer.empty();
                   }};
  }
  void TearDown() override { rt.setHost(nullptr); }
  // Each call runs one script line as an external event, and its error is read back through
  // lastError.
  void run(const std::string& line) { script::runScript(rt, line, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  // The commands the server saw, without the HELO argument.
  std::vector<std::string> dialogue() {
    std::vector<std::string> out = server.commands;
    // HELO and EHLO arguments depend on the machine's host name, so only the first four characters
    // are kept.
    for (std::string& c : out)
      if (c.rfind("HELO ", 0) == 0 || c.rfind("EHLO ", 0) == 0) c = c.substr(0, 4);
    return out;
  }
  struct AppFirst {  // the server below listens through the application's event dispatcher
    // Members are built in declaration order, so the application exists before the SmtpServer
    // below is constructed.
    AppFirst() { app(); }
  } appFirst;
  MailHost host;
  script::ScriptRuntime rt;
  InternetState state;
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
  // The greeting argument is computed from the real local host name and the numeric server, so in
  // this call the name keeps no domain suffix.
  EXPECT_EQ(server.commands[0], "HELO " + SmtpClient::heloArgument(QHostInfo::localHostName().toStdString(), "127.0.0.1"));
  ASSERT_EQ(server.messages.size(), 1u);
  const std::string& msg = server.messages[0];
  EXPECT_NE(msg.find("\r\nFrom: \"Ana Ruiz\" <ana@x.org>\r\nTo: <a@x.org>,\r\n\t\"Bea\" <B@y.org>\r\nSubject: Hola\r\n"),
            std::string::npos);
  EXPECT_NE(msg.find("@x.org>\r\n"), std::string::npos);
  // The body goes out dot-stuffed, followed by the empty line before the data terminator.
  EXPECT_NE(msg.find("\r\nX-Priority: 3\r\n\r\nline one\r\n..hidden\r\n\r\n"), std::string::npos) << msg;
  EXPECT_EQ(msg.rfind("Message-ID: <FV", 0), 0u);
  // The progress variable is left empty after a send, and without "HideProgress" the window is
  // shown once.
  EXPECT_EQ(var("[MailProgress]"), "");
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(state.busy);
}

TEST_F(SendMailCommand, HtmlInAnyCaseAndAttachmentsInMemory) {
  QTemporaryDir d;
  QFile f(d.filePath("notes.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("attached text");
  f.close();
  // A body starting with "<html>" becomes an HTML message. The fifth argument names the attachment
  // file.
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"<html><b>hi</b></html>\" \"" + f.fileName().toStdString() +
      "\" \"HideProgress\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_EQ(server.messages.size(), 1u);
  const std::string& msg = server.messages[0];
  EXPECT_NE(msg.find("Content-Type: multipart/mixed;"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: multipart/alternative;"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: text/plain;\r\n\tname=\"notes.txt\""), std::string::npos);
  EXPECT_NE(msg.find("\r\n" + QByteArray("attached text").toBase64().toStdString() + "\r\n"), std::string::npos);
  // The directory still holds only the source file, so nothing extra is written beside the
  // attachment.
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList{"notes.txt"});
  EXPECT_EQ(shows, 0);
}

TEST_F(SendMailCommand, AuthLoginOnlyWithBothCredentialsAndNeverInClear) {
  server.replies["EHLO"] = "250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n";
  server.authReplies = {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 2.7.0 ok\r\n"};
  rt.vars().set("[MailUserID]", "ana");
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  // With a user id but no password, the client greets with plain HELO and skips AUTH.
  EXPECT_EQ(dialogue()[0], "HELO");  // no password: the plain greeting, no AUTH
  EXPECT_EQ(dialogue()[1], "MAIL FROM:<ana@x.org>");
  server.commands.clear();
  rt.vars().set("[MailUserPassword]", "pw");
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_GE(server.commands.size(), 5u);
  // With both credentials it greets with EHLO, answers the two 334 prompts with the base64 user id
  // and password, and then starts the transaction.
  EXPECT_EQ(server.commands[0], "EHLO " + SmtpClient::heloArgument(QHostInfo::localHostName().toStdString(), "127.0.0.1"));
  EXPECT_EQ(server.commands[1], "AUTH LOGIN");
  EXPECT_EQ(server.commands[2], "YW5h");
  EXPECT_EQ(server.commands[3], "cHc=");
  EXPECT_EQ(server.commands[4], "MAIL FROM:<ana@x.org>");
  // Not offered (EHLO lists no AUTH): no AUTH, no USER/PASS, the send goes on unauthenticated.
  server.commands.clear();
  server.replies["EHLO"] = "250-test.example\r\n250 8BITMIME\r\n";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(dialogue()[1], "MAIL FROM:<ana@x.org>");
  // When EHLO offers no AUTH, the send goes on unauthenticated, and no command carries the
  // password text.
  for (const std::string& c : server.commands) EXPECT_EQ(c.find("pw"), std::string::npos) << c;
  server.replies["EHLO"] = "250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n";
  // Refused: access denied, no message.
  server.commands.clear();
  server.authReplies = {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "535 5.7.8 bad credentials\r\n"};
  const std::size_t delivered = server.messages.size();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  // A 535 reply gives the Spanish denial text converted to the code page. No DATA is delivered,
  // and the session still ends with QUIT.
  EXPECT_EQ(rt.lastError(), platform::toCodePage(QStringLiteral("\u00a1Acceso denegado!")));
  EXPECT_EQ(server.messages.size(), delivered);
  EXPECT_EQ(server.commands.back(), "QUIT");
}

// With credentials the client greets with EHLO and uses the mechanism the server lists; a
// server that refuses EHLO gets HELO and AUTH LOGIN as before.
TEST_F(SendMailCommand, LoginGreetsWithEhloAndUsesTheOfferedMechanism) {
  // The AUTH PLAIN initial response is the base64 of a zero byte, the user id, a zero byte and the
  // password: 7 bytes in all.
  const std::string plain = "AUTH PLAIN " + QByteArray("\0ana\0pw", 7).toBase64().toStdString();
  const std::string denied = platform::toCodePage(QStringLiteral("\u00a1Acceso denegado!"));
  const std::string cannot = script::message(248) + " 127.0.0.1";
  struct Case {
    const char* what;
    std::string ehlo;                       // the reply to EHLO
    std::vector<std::string> authReplies;   // to AUTH LOGIN and its lines
    std::string plainReply;                 // to AUTH PLAIN
    std::vector<std::string> dialogue;
    std::string error;
  };
  const std::vector<std::string> login = {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 2.7.0 ok\r\n"};
  const std::vector<std::string> sent = {"MAIL FROM:<ana@x.org>", "RCPT TO:<a@x.org>", "DATA", "RSET", "QUIT"};
  // This prepends the case's greeting and authentication steps to the common transaction tail.
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), sent.begin(), sent.end());
    return head;
  };
  const Case cases[] = {
      {"PLAIN only", "250-x\r\n250 AUTH PLAIN CRAM-MD5\r\n", {}, "235 2.7.0 ok\r\n", with({"EHLO", plain}), ""},
      {"LOGIN in the old form", "250-x\r\n250 AUTH=LOGIN\r\n", login, "", with({"EHLO", "AUTH LOGIN", "YW5h", "cHc="}), ""},
      {"both: LOGIN first", "250-x\r\n250-AUTH PLAIN LOGIN\r\n250 HELP\r\n", login, "",
       with({"EHLO", "AUTH LOGIN", "YW5h", "cHc="}), ""},
      {"EHLO refused", "500 5.5.1 command unrecognized\r\n", login, "",
       with({"EHLO", "HELO", "AUTH LOGIN", "YW5h", "cHc="}), ""},
      {"EHLO refused, no AUTH either", "502 5.5.2 no\r\n", {}, "", with({"EHLO", "HELO", "AUTH LOGIN"}), ""},
      {"PLAIN refused", "250-x\r\n250 AUTH PLAIN\r\n", {}, "535 5.7.8 bad credentials\r\n", {"EHLO", plain, "QUIT"},
       denied},
      {"EHLO answered with a fault", "421 4.3.2 shutting down\r\n", {}, "", {"EHLO"}, cannot},
  };
  rt.vars().set("[MailUserID]", "ana");
  rt.vars().set("[MailUserPassword]", "pw");
  for (const Case& c : cases) {
    // Each case has its own server and port. host.server is reset because a failed case may clear
    // it.
    SmtpServer s;
    s.replies["EHLO"] = c.ehlo;
    s.authReplies = c.authReplies;
    if (!c.plainReply.empty()) s.replies["AUTH PLAIN"] = c.plainReply;
    host.server = "127.0.0.1";
    rt.vars().set("[MailPort]", std::to_string(s.port()));
    run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"");
    std::vector<std::string> got = s.commands;
    for (std::string& l : got)
      if (l.rfind("HELO ", 0) == 0 || l.rfind("EHLO ", 0) == 0) l = l.substr(0, 4);
    EXPECT_EQ(got, c.dialogue) << c.what;
    EXPECT_EQ(rt.lastError(), c.error) << c.what;
    EXPECT_EQ(s.messages.size(), c.error.empty() ? 1u : 0u) << c.what;
  }
}

// BODY=8BITMIME only to a server that lists 8BITMIME and only for 8-bit text; a server that
// answered EHLO without it gets that text quoted-printable; after HELO nothing changes.
TEST_F(SendMailCommand, EightBitTextDeclaredOrEncodedByWhatTheServerOffers) {
  struct Case { const char* what; bool login; std::string ehlo; const char* text; std::string mailFrom; std::string body; };
  const std::string from = "MAIL FROM:<ana@x.org>";
  const std::string ext8 = "250-x\r\n250-8BITMIME\r\n250 AUTH PLAIN\r\n", ext7 = "250-x\r\n250 AUTH PLAIN\r\n";
  const Case cases[] = {
      {"8-bit text, offered", true, ext8, "a\xf1o", from + " BODY=8BITMIME", "8Bit\r\nX-Priority: 3\r\n\r\na\xf1o\r\n"},
      {"ASCII text, offered", true, ext8, "ano", from, "8Bit\r\nX-Priority: 3\r\n\r\nano\r\n"},
      {"8-bit text, not offered", true, ext7, "a\xf1o", from, "quoted-printable\r\nX-Priority: 3\r\n\r\na=F1o\r\n"},
      {"8-bit text after HELO", false, ext7, "a\xf1o", from, "8Bit\r\nX-Priority: 3\r\n\r\na\xf1o\r\n"},
  };
  for (const Case& c : cases) {
    SmtpServer s;
    s.replies["EHLO"] = c.ehlo;
    s.replies["AUTH PLAIN"] = "235 ok\r\n";
    host.server = "127.0.0.1";
    rt.vars().set("[MailPort]", std::to_string(s.port()));
    rt.vars().set("[MailUserID]", c.login ? "ana" : "");
    rt.vars().set("[MailUserPassword]", c.login ? "pw" : "");
    run(std::string("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"") + c.text + "\" \"\" \"HideProgress\"");
    EXPECT_EQ(rt.lastError(), "") << c.what;
    const auto mail = std::find_if(s.commands.begin(), s.commands.end(),
                                   [](const std::string& l) { return l.rfind("MAIL FROM", 0) == 0; });
    ASSERT_NE(mail, s.commands.end()) << c.what;
    EXPECT_EQ(*mail, c.mailFrom) << c.what;
    EXPECT_EQ(s.commands[0].substr(0, 4), c.login ? "EHLO" : "HELO") << c.what;
    ASSERT_EQ(s.messages.size(), 1u) << c.what;
    EXPECT_NE(s.messages[0].find("Content-Transfer-Encoding: " + c.body), std::string::npos) << c.what;
  }
}

TEST_F(SendMailCommand, ServerRefusalsAndConnectionFailures) {
  server.replies["RCPT TO"] = "550 5.1.1 no such user\r\n";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  // A refused recipient gives the reply text without its three-digit code. QUIT is still sent and
  // no message is delivered.
  EXPECT_EQ(rt.lastError(), "5.1.1 no such user");
  EXPECT_EQ(server.commands.back(), "QUIT");
  EXPECT_TRUE(server.messages.empty());
  // A refusal after a good greeting keeps the chosen server.
  EXPECT_EQ(host.server, "127.0.0.1");

  SmtpServer rude;
  rude.greeting = "554 go away\r\n";
  rt.vars().set("[MailPort]", std::to_string(rude.port()));
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  // A 554 greeting counts as not being able to reach the server, and the remembered server name is
  // cleared.
  EXPECT_EQ(rt.lastError(), script::message(248) + " 127.0.0.1");
  EXPECT_EQ(host.server, "");  // forgotten: the next send detects or asks again
}

TEST_F(SendMailCommand, SilentServerMeetsTheReplyTimeOut) {
  state.replyTimeoutMs = 300;
  // The server gives no reply after DATA. With a 300 ms reply time-out the send must fail well
  // under five seconds and release the busy flag.
  server.dataReply = "";
  QElapsedTimer t;
  t.start();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"");
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_FALSE(rt.lastError().empty());
  EXPECT_FALSE(state.busy);
}

TEST_F(SendMailCommand, CancelByVariableClosesWithoutQuit) {
  // The first progress update sets the variable to "cancel", as another action could. The
  // 400000-byte attachment makes the data long enough for updates to come.
  onUpdate = [this](long long) { rt.vars().set("[MailProgress]", "cancel"); };  // another action writes it
  std::string big(400000, 'x');
  QTemporaryDir d;
  QFile f(d.filePath("big.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(big.data(), static_cast<qint64>(big.size()));
  f.close();
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"" + f.fileName().toStdString() + "\" \"\"");
  // Message 250 reports the cancel. The socket is dropped without QUIT, and nothing is delivered.
  EXPECT_EQ(rt.lastError(), script::message(250));
  // The server only sees the close once events are processed, so this waits up to 50 rounds of 10
  // ms.
  for (int i = 0; i < 50 && !server.closedByClient; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(server.closedByClient);
  EXPECT_TRUE(server.messages.empty());
  for (const std::string& c : server.commands) EXPECT_NE(c, "QUIT");
  // The variable is reset to empty after the cancel.
  EXPECT_EQ(var("[MailProgress]"), "");
}

TEST_F(SendMailCommand, LineBreaksAreRefusedBeforeConnecting) {
  const char* scripts[] = {
      "SendMail \"a@x.org\" \"ana@x.org\" \"Hi[nl]Bcc: all@x.org\" \"m\" \"\" \"\"",
      "SendMail \"a@x.org[nl]RCPT TO:<evil@x.org>\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"",
      "SendMail \"a@x.org\" \"ana@x.org[nl]RCPT TO:<evil@x.org>\" \"S\" \"m\" \"\" \"\"",
      "SendMail \"nobody\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"",
  };
  // [nl] expands to CRLF inside the arguments, putting a break into the subject, the recipient
  // list and the sender.
  rt.vars().set("[nl]", "\r\n");
  for (const char* s : scripts) {
    run(s);
    EXPECT_FALSE(rt.lastError().empty()) << s;
  }
  // Every one of these scripts, including a recipient without "@", fails before any connection is
  // made.
  EXPECT_EQ(server.connections, 0);
}

TEST_F(SendMailCommand, SenderFaultsAfterConnecting) {
  run("SendMail \"a@x.org\" \"\" \"S\" \"m\" \"\" \"\"");
  // An empty or incomplete sender produces the same texts fillRawMail throws, and nothing is
  // delivered.
  EXPECT_EQ(rt.lastError(), "\"From\" field not specified.");
  run("SendMail \"a@x.org\" \"ana\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "\"From\" address not complete.");
  EXPECT_TRUE(server.messages.empty());
}

TEST_F(SendMailCommand, ServerDetectedAskedOrMissing) {
  QTemporaryDir d;
  // The registry store is kept in a temporary directory, so the account settings below touch
  // nothing outside it.
  platform::RegistryStore reg(d.path());
  rt.setRegistryStore(&reg);
  // DETECT without account settings: the user is asked; no answer means no server.
  host.server = "DETECT";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(asked, 1);
  // With no account settings, DETECT asks the user. The empty answer gives message 249.
  EXPECT_EQ(rt.lastError(), script::message(249));
  // The account settings name the server.
  const std::string key = "Software\\Microsoft\\Internet Account Manager";
  // The default account name leads to that account's key, whose "SMTP Server" value supplies the
  // server.
  ASSERT_TRUE(reg.setValue(platform::RegRoot::CurrentUser, key, "Default Mail Account", {platform::RegValue::Text, "00000001"}));
  ASSERT_TRUE(reg.setValue(platform::RegRoot::CurrentUser, key + "\\Accounts\\00000001", "SMTP Server",
                           {platform::RegValue::Text, "127.0.0.1"}));
  host.server = "DETECT";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  // With the server found in the settings nobody is asked again, so the count stays at 1.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.messages.size(), 1u);
  // Never chosen: asked, with the detected server offered; the answer is kept.
  host.server = "";
  answer = "127.0.0.1";
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(rt.lastError(), "");
  // An empty server always asks. The non-empty answer is used and stored through setMailServer.
  EXPECT_EQ(host.server, "127.0.0.1");
}

TEST_F(SendMailCommand, OneInternetActionAtATime) {
  state.busy = true;
  run("SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"\"");
  state.busy = false;
  // A busy flag refuses the command with message 349 before any connection. The flag is cleared
  // first so it cannot leak into TearDown.
  EXPECT_EQ(rt.lastError(), script::message(349));
  EXPECT_EQ(server.connections, 0);
}

// Each publication's commands have their own state: another publication's send neither waits for
// nor refuses this one's, and its reply time-out is its own.
TEST_F(SendMailCommand, AnotherPublicationsActionDoesNotRefuseThisOne) {
  // This second runtime has its own InternetState, bound to the same host and the same scripted
  // server.
  script::ScriptRuntime other;
  InternetState otherState;
  other.setHost(&host);
  script::bindAllFamilies(other);
  bindInternetCommands(other, otherState);
  other.vars().set("[MailPort]", std::to_string(server.port()));
  // This fixture's state is marked busy and sending while the other runtime sends.
  state.busy = true;
  state.sending = true;
  script::runScript(other, "SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"", {}, 0,
                    script::kEventExternal);
  state.busy = state.sending = false;
  EXPECT_EQ(other.lastError(), "");
  EXPECT_EQ(server.messages.size(), 1u);
  EXPECT_FALSE(otherState.busy);
  EXPECT_FALSE(otherState.sending);
  // The other state's time-out is still 60000 ms, so the 10000 ms set in SetUp applied only to
  // this fixture's state.
  EXPECT_EQ(otherState.replyTimeoutMs, 60000) << "the time-out this test set is its own publication's";
  // The other runtime is detached from the shared host before it is destroyed.
  other.setHost(nullptr);
}

}  // namespace
}  // namespace rivaze::services
