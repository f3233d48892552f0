// The texts the internet commands take apart: request addresses, SMTP server replies and mail
// addresses. Pure functions over bytes, so that every one of them can be fuzzed alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

// ---- Request addresses ----

// A request address taken apart: "http://" or "https://" (any case) dropped, the host before
// the first "/" (or "?"), the path from it ("/" when the address has none; a "#" part is
// dropped), the port: the explicit one, else a ":port" after the host, else 80 or 443. ok is
// false for an empty host, a host holding characters no host name has (credentials "u:p@"
// included), control characters in the path, or a port outside 1-65535.
struct UrlParts {
  bool ok = false;
  bool https = false;
  std::string host;   // without its port
  std::string path;
  int port = 80;
};

// explicitPort: the port a publication set, or -1 for the address's own (or the default).
UrlParts splitUrl(std::string_view url, long long explicitPort = -1);

// The URL a split address stands for ("http://host:port/path").
std::string joinUrl(const UrlParts& parts);

// ---- SMTP replies ----

// One server reply: its 3-character code (trimmed) and the text of its last line
// (characters 4 to 67, trimmed); lines holds the text of every line (from character 5 on,
// trimmed), which is where an EHLO reply lists the server's extensions.
struct SmtpReply {
  std::string code;
  std::string text;
  std::vector<std::string> lines;
};

// Reads replies from the bytes a server sends, whole CRLF (or LF) lines at a time: a reply
// ends with a line whose fourth character is a blank; a line shorter than four characters
// reads as "----" and, like "250-", continues the reply. A line longer than kMaxLine or a
// reply of more than kMaxLines lines is a protocol fault.
class SmtpReplyReader {
 public:
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr int kMaxLines = 256;

  // Adds received bytes.
  void feed(std::string_view bytes);
  // The next complete reply, if one is there; a fault leaves it empty and sets failed().
  std::optional<SmtpReply> next();
  bool failed() const { return failed_; }
  const std::string& fault() const { return fault_; }
  // Bytes kept that do not yet make a whole reply.
  std::size_t pending() const { return buffer_.size(); }

 private:
  std::string buffer_;
  bool failed_ = false;
  std::string fault_;
};

// ---- Mail addresses ----

// One address with its display name (empty when it has none).
struct MailAddress {
  std::string name;
  std::string address;
};

// A text taken apart as one address, in the three forms "a@b", "Name <a@b>", "a@b (Name)":
// the address is the text without its parenthesised part, then what lies between "<" and ">"
// when both are there, trimmed; the name is the text without its "<...>" part, then what
// lies between "(" and ")" when both are there, with every double and single quote removed,
// trimmed.
MailAddress parseMailAddress(std::string_view text);

// Whether an address can go into an envelope and a header: one "@" with text either side,
// no blanks, controls, quotes, commas, angle brackets or parentheses.
bool isCompleteAddress(std::string_view address);

// A recipients text: "|" (which stands for ",") and "," separate addresses, except a
// separator before the "@" of an address, which belongs to its display name, and one inside
// quotes, parentheses or angle brackets. Blank entries are skipped. error is set (and
// the list is what was read so far) when an entry has no complete address.
struct AddressList {
  std::vector<MailAddress> list;
  std::string error;
};
AddressList parseAddressList(std::string_view text);

// Whether a text carries a CR or LF (which would start a new command or header line).
bool hasLineBreak(std::string_view text);

}  // namespace rivaze::services
