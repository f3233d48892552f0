// The raw mail of a message: headers in their fixed order, the four MIME layouts, Base64;
// quoted-printable for a text part only where 8-bit text would not go through, encoded words
// for header texts beyond ASCII.
#include "services/mail_message.h"

#include "platform/codepage.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rivaze::services {

namespace {

constexpr const char* kCharset = "iso-8859-1";
constexpr const char* kTextEncoding = "8Bit";
constexpr const char* kMultiPartNote = "This is a multi-part message in MIME format.";
constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Eight upper-case hexadecimal digits.
std::string hex8(std::uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// A number with at least two digits.
std::string two(int v) {
  char b[12];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// The body lines with a second "." before every line that starts with one.
void appendStuffed(std::vector<std::string>& out, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) out.push_back(!l.empty() && l[0] == '.' ? "." + l : l);
}

constexpr const char* kQuotedPrintable = "quoted-printable";

// The transfer encoding of a text part: 8-bit as it is, unless a line (with the "." it may get)
// is longer than a mail line may be, or the server does not take 8-bit text and the part has
// some.
const char* textEncoding(const std::vector<std::string>& lines, const MailStamp& s) {
  for (const std::string& l : lines) {
    if (l.size() + (!l.empty() && l[0] == '.' ? 1 : 0) > kMaxMailLine) return kQuotedPrintable;
    if (!s.eightBit)
      for (char c : l)
        if (static_cast<unsigned char>(c) >= 0x80) return kQuotedPrintable;
  }
  return kTextEncoding;
}

// Whether a text holds bytes 0x80-0x9F, which only Windows-1252 gives characters (“ ” € …).
bool hasWindowsBytes(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) < 0xA0) return true;
  return false;
}

// The character set of a text part: Windows-1252 when its bytes need it, else ISO-8859-1 (the
// two agree on every other byte).
const char* bodyCharset(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (hasWindowsBytes(l)) return "windows-1252";
  return kCharset;
}

// The lines of a text part in its encoding, dot-stuffed.
void appendText(std::vector<std::string>& out, const std::vector<std::string>& lines, const char* encoding) {
  if (encoding == kQuotedPrintable) appendStuffed(out, quotedPrintableLines(lines));
  else appendStuffed(out, lines);
}

// The headers of a text part: its type folded before the character set, then the encoding.
void appendTextPartHeaders(std::vector<std::string>& out, const char* type, const char* charset,
                           const char* encoding = kTextEncoding) {
  out.push_back(std::string("Content-Type: ") + type + ";");
  out.push_back(std::string("\tcharset=\"") + charset + "\"");
  out.push_back(std::string("Content-Transfer-Encoding: ") + encoding);
}

// A header value of words: the first after prefix, each further one on a folded line; tail
// ends the last line.
void appendWords(std::vector<std::string>& out, const std::string& prefix, const std::vector<std::string>& words,
                 const std::string& tail) {
  for (std::size_t i = 0; i < words.size(); ++i)
    out.push_back((i == 0 ? prefix : "\t") + words[i] + (i + 1 == words.size() ? tail : ""));
}

// A display name for a header: in double quotes when it is plain ASCII, encoded words otherwise.
std::vector<std::string> displayName(const std::string& name) {
  std::vector<std::string> words = headerWords(name);
  if (words.size() == 1 && words[0] == name) words[0] = "\"" + name + "\"";
  return words;
}

// A content-type line with its boundary parameter folded below it.
void appendMultipart(std::vector<std::string>& out, const char* type, const std::string& boundary) {
  out.push_back(std::string("Content-Type: ") + type + ";");
  out.push_back("\tboundary=\"" + boundary + "\"");
}

// A boundary from the send time and two random numbers.
std::string makeBoundary(const MailStamp& s) {
  const QDateTime& t = s.local;
  const std::string stamp = two(t.time().hour()) + "_" + two(t.time().minute()) + two(t.time().second()) + "_" +
                            t.date().toString(QStringLiteral("yyyyMMdd")).toStdString() + "_";
  const std::uint32_t a = s.random();
  const std::uint32_t b = s.random();
  return "----=_boundary_" + stamp + hex8(a) + "." + hex8(b);
}

// The character set of a header text beyond ASCII: Windows-1252 when it uses 0x80-0x9F.
const char* headerCharset(std::string_view text) { return hasWindowsBytes(text) ? "windows-1252" : kCharset; }

// A parameter value beyond ASCII as an extended parameter: charset''percent-encoded bytes.
std::string extendedValue(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = std::string(headerCharset(text)) + "''";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c && std::strchr("!#$&+-.^_`|~", c)))
      out += static_cast<char>(c);
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

// One attachment part under boundary m. A name beyond ASCII goes as encoded words in the
// type's name and as an extended parameter in the disposition's file name.
void appendAttachment(std::vector<std::string>& out, const std::string& m, const TAttachedFile& f) {
  const std::vector<std::string> words = headerWords(f.fileName);
  const bool plain = words.size() == 1 && words[0] == f.fileName;
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : " ") + w;
  out.push_back("--" + m);
  out.push_back("Content-Type: " + f.contentType + ";");
  out.push_back("\tname=\"" + name + "\"");
  out.push_back("Content-Transfer-Encoding: base64");
  out.push_back("Content-Disposition: attachment;");
  out.push_back(plain ? "\tfilename=\"" + f.fileName + "\"" : "\tfilename*=" + extendedValue(f.fileName));
  out.push_back("");
  for (std::string& l : base64Lines(f.data)) out.push_back(std::move(l));
  out.push_back("");
}

// The "To:" header: each recipient, folded after every comma.
void appendTo(std::vector<std::string>& out, const std::vector<MailAddress>& to) {
  for (std::size_t i = 0; i < to.size(); ++i) {
    const std::string tail = "<" + to[i].address + ">" + (i + 1 < to.size() ? "," : "");
    const std::string prefix = i == 0 ? "To: " : "\t";
    if (to[i].name.empty()) out.push_back(prefix + tail);
    else appendWords(out, prefix, displayName(to[i].name), " " + tail);
  }
}

// Refuses a text that would break out of its header line.
void requireOneLine(std::string_view text, const char* what) {
  if (hasLineBreak(text)) throw std::runtime_error(std::string("\"") + what + "\" field holds a line break.");
}

// Checks sender, recipients and the texts headers carry.
void validate(const MailMessage& m) {
  if (m.from.empty()) throw std::runtime_error("\"From\" field not specified.");
  if (m.from.find('@') == std::string::npos) throw std::runtime_error("\"From\" address not complete.");
  if (m.sendTo.empty()) throw std::runtime_error("\"SendTo\" field not specified.");
  requireOneLine(m.from, "From");
  requireOneLine(m.userName, "From");
  requireOneLine(m.subject, "Subject");
  requireOneLine(m.localHost, "From");
  for (const MailAddress& a : m.sendTo) {
    requireOneLine(a.name, "SendTo");
    requireOneLine(a.address, "SendTo");
  }
  for (const TAttachedFile& f : m.attachments) {
    requireOneLine(f.fileName, "Attachment");
    if (f.fileName.find('"') != std::string::npos) throw std::runtime_error("\"Attachment\" name holds a quote.");
  }
}

}  // namespace

std::vector<std::string> messageLines(std::string_view text) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '|' || c == '\r' || c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool isHtmlText(std::string_view text) { return platform::findNoCase(text, "<HTML>") != std::string_view::npos; }

std::vector<std::string> base64Lines(std::string_view data) {
  const QByteArray b64 = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())).toBase64();
  std::vector<std::string> out;
  for (qsizetype i = 0; i < b64.size(); i += 76) out.emplace_back(b64.constData() + i, std::min<qsizetype>(76, b64.size() - i));
  return out;
}

std::vector<std::string> quotedPrintableLines(const std::vector<std::string>& lines) {
  static const char* const kHex = "0123456789ABCDEF";
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string cur;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      std::string piece;
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) piece = static_cast<char>(c);
      else piece = {'=', kHex[c >> 4], kHex[c & 15]};
      // 76 characters at most, the soft break's "=" included; the last piece needs no break.
      if (cur.size() + piece.size() > (last ? 76u : 75u)) {
        out.push_back(cur + "=");
        cur.clear();
      }
      cur += piece;
    }
    out.push_back(cur);
  }
  return out;
}

std::vector<std::string> headerWords(std::string_view text) {
  bool plain = true;
  for (char ch : text) plain = plain && static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F;
  if (plain) return {std::string(text)};
  static const char* const kHex = "0123456789ABCDEF";
  const std::string head = std::string("=?") + headerCharset(text) + "?Q?";
  std::vector<std::string> words;
  std::string cur;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    std::string piece;
    if (c == ' ') piece = "_";
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c && std::strchr("!*+-/", c)))
      piece = static_cast<char>(c);
    else piece = {'=', kHex[c >> 4], kHex[c & 15]};
    if (head.size() + cur.size() + piece.size() + 2 > 75) {
      words.push_back(head + cur + "?=");
      cur.clear();
    }
    cur += piece;
  }
  words.push_back(head + cur + "?=");
  return words;
}

std::string mailDate(const QDateTime& local, int off) {
  const QDate d = local.date();
  const QTime t = local.time();
  std::string zone = "GMT";
  if (off != 0) {
    const int a = off < 0 ? -off : off;
    zone = (off > 0 ? "+" : "-") + two(a / 3600) + two(a % 3600 / 60);
  }
  return std::string(kDayNames[d.dayOfWeek() - 1]) + ", " + std::to_string(d.day()) + " " + kMonthNames[d.month() - 1] +
         " " + std::to_string(d.year()) + " " + two(t.hour()) + ":" + two(t.minute()) + ":" + two(t.second()) + " " +
         zone;
}

std::vector<std::string> fillRawMail(const MailMessage& m, const MailStamp& s) {
  validate(m);
  std::vector<std::string> out;
  const std::string host = m.localHost.empty() ? "a.b.c" : m.localHost;
  const std::uint32_t first = s.localIPv4 ? s.localIPv4 : s.random();
  const std::string local = "$" + hex8(first) + ".$" + hex8(s.random());
  out.push_back("Message-ID: <FV" + s.local.date().toString(QStringLiteral("yyyyMMdd")).toStdString() + local + "@" +
                host + ">");
  const std::string shown = m.userName.empty() ? m.from.substr(0, m.from.find('@')) : m.userName;
  appendWords(out, "From: ", displayName(shown), " <" + m.from + ">");
  appendTo(out, m.sendTo);
  appendWords(out, "Subject: ", headerWords(m.subject), "");
  out.push_back("Date: " + mailDate(s.local, s.utcOffsetSeconds));
  out.push_back("MIME-Version: 1.0");
  const bool attached = !m.attachments.empty();
  const std::string mixed = attached ? makeBoundary(s) : "";
  const std::string alternative = m.html ? makeBoundary(s) : "";
  if (attached) appendMultipart(out, "multipart/mixed", mixed);
  else if (m.html) appendMultipart(out, "multipart/alternative", alternative);
  else {
    out.push_back("Content-Type: text/plain;");
    out.push_back(std::string("\tcharset=\"") + bodyCharset(m.textLines) + "\"");
  }
  const char* textEnc = textEncoding(m.textLines, s);
  out.push_back(std::string("Content-Transfer-Encoding: ") + (!attached && !m.html ? textEnc : kTextEncoding));
  out.push_back("X-Priority: 3");
  out.push_back("");
  if (!attached && !m.html) {
    appendText(out, m.textLines, textEnc);
    return out;
  }
  if (m.html) {
    out.push_back(kMultiPartNote);
    out.push_back("");
    if (attached) {
      out.push_back("--" + mixed);
      appendMultipart(out, "multipart/alternative", alternative);
      out.push_back("");
      out.push_back("");
    }
    out.push_back("--" + alternative);
    appendTextPartHeaders(out, "text/plain", kCharset);
    out.push_back("");
    out.push_back("");
    out.push_back("--" + alternative);
    const char* htmlEnc = textEncoding(m.htmlLines, s);
    appendTextPartHeaders(out, "text/html", bodyCharset(m.htmlLines), htmlEnc);
    out.push_back("");
    appendText(out, m.htmlLines, htmlEnc);
    out.push_back("");
    if (!attached) out.push_back("");
    out.push_back("--" + alternative + "--");
    out.push_back("");
    if (!attached) return out;
  } else {
    out.push_back("");
    out.push_back("--" + mixed);
    appendTextPartHeaders(out, "text/plain", bodyCharset(m.textLines), textEnc);
    out.push_back("");
    appendText(out, m.textLines, textEnc);
    out.push_back("");
  }
  for (const TAttachedFile& f : m.attachments) appendAttachment(out, mixed, f);
  out.push_back("--" + mixed + "--");
  out.push_back("");
  return out;
}

std::string envelopeAddress(std::string_view address) {
  std::string t;
  bool quoted = false;
  for (char c : address) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && c != ' ') t += c;
  }
  t = platform::toLower(t);
  const std::size_t a = t.find('<');
  const std::size_t b = a == std::string::npos ? a : t.find('>', a + 1);
  if (b != std::string::npos) t = t.substr(a + 1, b - a - 1);
  return t;
}

}  // namespace rivaze::services
