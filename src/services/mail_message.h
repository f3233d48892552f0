// MailMessage: one e-mail message and its exact text (headers, MIME layout, Base64
// attachments, dot-stuffed body lines), built from plain data so that the bytes can be checked.
#pragma once

#include "services/internet_text.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

// One attached file, read into memory.
struct TAttachedFile {
  std::string fileName;      // the name part written into the headers
  std::string contentType;   // "application/octet-stream" when nothing better is known
  std::string data;
};

struct MailMessage {
  std::string from;                    // bare sender address
  std::string userName;                // sender display name, may be empty
  std::vector<MailAddress> sendTo, cc, bcc;
  std::string subject;
  std::vector<std::string> textLines;
  std::vector<std::string> htmlLines;
  bool html = false;
  std::vector<TAttachedFile> attachments;
  std::string localHost;               // domain of the Message-ID; "a.b.c" when empty
};

// What a build takes from outside: the send time, the local offset from UTC, the socket's
// local IPv4 address (0 when unknown) and a source of random numbers.
struct MailStamp {
  QDateTime local;
  int utcOffsetSeconds = 0;
  std::uint32_t localIPv4 = 0;
  std::function<std::uint32_t()> random;
  // Whether the server takes 8-bit text as it is; when not, a text part with bytes above 127
  // goes quoted-printable.
  bool eightBit = true;
};

// The body lines of a message text: "|", CR LF, lone CR and lone LF all break lines.
std::vector<std::string> messageLines(std::string_view text);

// Whether a message text is HTML: its upper-cased text holds "<HTML>".
bool isHtmlText(std::string_view text);

// Base64 (standard alphabet, "=" filled) in lines of 76 characters.
std::vector<std::string> base64Lines(std::string_view data);

// The longest line a message may carry, without its CR LF.
constexpr std::size_t kMaxMailLine = 998;

// Lines in quoted-printable: each line a hard line break, "=" soft breaks keeping every
// encoded line within 76 characters, "=", bytes outside printable ASCII and a trailing blank
// written as "=XX".
std::vector<std::string> quotedPrintableLines(const std::vector<std::string>& lines);

// A header text as it goes into a header: unchanged when it is printable ASCII, otherwise
// encoded words ("=?iso-8859-1?Q?...?=", "windows-1252" when it holds bytes 0x80-0x9F) of
// at most 75 characters each, one per folded line.
std::vector<std::string> headerWords(std::string_view text);

// The "Date:" value: "Sun, 3 Jan 2026 09:05:07 +0100" ("GMT" at offset zero).
std::string mailDate(const QDateTime& local, int utcOffsetSeconds);

// The raw mail: header lines, an empty line, body lines (a folded header value is two lines,
// the second starting with a tab). Throws std::runtime_error for a message without sender
// or recipients or with line breaks where a header takes one line.
std::vector<std::string> fillRawMail(const MailMessage& m, const MailStamp& stamp);

// The envelope form of an address: without blanks and quoted names, lower-cased, reduced to
// the text between "<" and ">" when both are there.
std::string envelopeAddress(std::string_view address);

}  // namespace rivaze::services
