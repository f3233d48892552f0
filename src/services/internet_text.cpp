// Request addresses, SMTP replies and mail addresses taken apart.
#include "services/internet_text.h"

#include "platform/codepage.h"

#include <algorithm>

namespace rivaze::services {

namespace {

// Whether a byte is a blank or a control character.
bool isBlankOrControl(unsigned char c) { return c <= ' ' || c == 0x7f; }

// The text without leading and trailing blanks and control characters.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && isBlankOrControl(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && isBlankOrControl(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// Whether a byte may stand in a host name or an IPv6 literal.
bool isHostChar(char c) {
  // Admits ':' and '[' ']' as well as name characters, so "host:8080" and "[::1]:80" pass this
  // check whole and splitHostPort then takes the port apart.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '[' || c == ']' || c == ':';
}

// A port text as a number in 1-65535, or -1.
int portNumber(std::string_view t) {
  // At most five digits keeps n at 99999 or below, so the loop cannot overflow an int; "0" and
  // "65536" still end up as -1.
  if (t.empty() || t.size() > 5) return -1;
  int n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535 ? n : -1;
}

// Splits "host[:port]" (IPv6 literals in brackets); false when the port part is bad.
bool splitHostPort(std::string_view hostPort, std::string& host, int& port) {
  std::size_t colon = std::string_view::npos;
  // In a bracketed literal the port colon may only follow the ']' directly: "[::1]:8080" gives
  // host "[::1]" (brackets kept) and port 8080, while "[::1]x" is refused.
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = hostPort.find(':');
    // A second colon outside brackets is refused, so a bare IPv6 address such as "::1" never
    // splits.
    if (colon != std::string_view::npos && hostPort.find(':', colon + 1) != std::string_view::npos) return false;
  }
  host = std::string(hostPort.substr(0, colon));
  if (colon == std::string_view::npos) return true;
  port = portNumber(hostPort.substr(colon + 1));
  // portNumber gives -1 for a bad port text, so "host:" and "host:0" both fail here.
  return port > 0;
}

// The text with the part from open to close (both included) removed, when both are there.
std::string withoutPart(std::string_view t, char open, char close) {
  const std::size_t a = t.find(open);
  // The closer is searched only after the opener, so in ")(" nothing is removed and the text comes
  // back unchanged.
  const std::size_t b = a == std::string_view::npos ? a : t.find(close, a + 1);
  if (b == std::string_view::npos) return std::string(t);
  return std::string(t.substr(0, a)) + std::string(t.substr(b + 1));
}

// What lies between open and close when both are there, else the whole text.
std::string insidePart(std::string_view t, char open, char close) {
  const std::size_t a = t.find(open);
  const std::size_t b = a == std::string_view::npos ? a : t.find(close, a + 1);
  if (b == std::string_view::npos) return std::string(t);
  return std::string(t.substr(a + 1, b - a - 1));
}

}  // namespace

// Without a scheme the address is taken as plain http. Example: "example.com:8080/a b?x#f" gives
// host "example.com", port 8080, path "/a b?x".
UrlParts splitUrl(std::string_view url, long long explicitPort) {
  UrlParts u;
  std::string_view t = trimmed(url);
  if (platform::startsWithNoCase(t, "http://")) {
    t.remove_prefix(7);
  } else if (platform::startsWithNoCase(t, "https://")) {
    t.remove_prefix(8);
    u.https = true;
  }
  u.port = u.https ? 443 : 80;
  const std::size_t cut = t.find_first_of("/?#");
  const std::string_view hostPort = t.substr(0, cut);
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : t.substr(cut);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (hostPort.empty() || !std::all_of(hostPort.begin(), hostPort.end(), isHostChar)) return u;
  // Every early return leaves ok false, even where host or port has already been filled in.
  if (!splitHostPort(hostPort, u.host, u.port) || u.host.empty() || u.host == "[]") return u;
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return u;
  // A rest that begins with '?' or is empty gets a leading '/': "?x" becomes "/?x" and an empty
  // rest becomes "/".
  if (rest.empty() || rest.front() != '/') u.path = "/";
  u.path.append(rest);
  // A given port overrides the one in the address; -1 means none was given, and any other value
  // outside 1-65535 leaves the address unusable.
  if (explicitPort != -1) {
    if (explicitPort < 1 || explicitPort > 65535) return u;
    u.port = static_cast<int>(explicitPort);
  }
  u.ok = true;
  return u;
}

// The port is always written out, and spaces are the only characters escaped.
std::string joinUrl(const UrlParts& parts) {
  std::string out = parts.https ? "https://" : "http://";
  out += parts.host + ":" + std::to_string(parts.port);
  for (char c : parts.path) {
    if (c == ' ') out += "%20";
    else out += c;
  }
  return out;
}

void SmtpReplyReader::feed(std::string_view bytes) {
  if (!failed_) buffer_.append(bytes);
}

std::optional<SmtpReply> SmtpReplyReader::next() {
  if (failed_) return std::nullopt;
  // Each call scans from the start of the buffer, which is cut only when a whole reply is found,
  // so a reply that has not yet arrived in full is read again from its first line.
  std::size_t pos = 0;
  int lines = 0;
  std::vector<std::string> texts;
  while (true) {
    const std::size_t lf = buffer_.find('\n', pos);
    if (lf == std::string::npos) {
      if (buffer_.size() - pos > kMaxLine) {
        failed_ = true;
        fault_ = "Reply line too long.";
      }
      return std::nullopt;
    }
    std::string_view line(buffer_.data() + pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The line limit is counted per reply, because lines starts at zero on each call.
    if (line.size() > kMaxLine || ++lines > kMaxLines) {
      failed_ = true;
      fault_ = line.size() > kMaxLine ? "Reply line too long." : "Reply too long.";
      return std::nullopt;
    }
    pos = lf + 1;
    // A line shorter than four characters stands in as "----": the '-' at index 3 makes it a
    // continuation line with empty text, and it keeps substr(4) and l[3] within range.
    const std::string_view l = line.size() < 4 ? std::string_view("----") : line;
    texts.emplace_back(trimmed(l.substr(4)));
    // A space after the code ends the reply ("250 OK"), while "250-SIZE" continues it.
    if (l[3] == ' ') {
      SmtpReply r;
      r.code = std::string(trimmed(l.substr(0, 3)));
      // Example: "250 OK" gives code "250" and text "OK"; the text is trimmed and taken from at
      // most 64 characters.
      r.text = std::string(trimmed(l.substr(3, 64)));
      r.lines = std::move(texts);
      buffer_.erase(0, pos);
      return r;
    }
  }
}

MailAddress parseMailAddress(std::string_view text) {
  MailAddress a;
  a.address = std::string(trimmed(insidePart(withoutPart(text, '(', ')'), '<', '>')));
  const std::string outside = withoutPart(text, '<', '>');
  std::string name = insidePart(outside, '(', ')');
  // Neither <> nor () was found, so the text is the address alone and has no name.
  if (outside == text && name == outside) return a;  // a bare address has no name
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }), name.end());
  a.name = std::string(trimmed(name));
  return a;
}

bool isCompleteAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  // There must be exactly one '@', and it may be neither the first nor the last character.
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (isBlankOrControl(u) || std::string_view("\"',<>()[];\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

AddressList parseAddressList(std::string_view text) {
  AddressList out;
  std::string entry;
  // Adds the entry gathered so far; false when it is not blank but has no complete address.
  auto flush = [&]() {
    const std::string_view t = trimmed(entry);
    if (!t.empty()) {
      MailAddress a = parseMailAddress(t);
      if (!isCompleteAddress(a.address) || hasLineBreak(a.name)) {
        out.error = "\"SendTo\" address not complete.";
        return false;
      }
      out.list.push_back(std::move(a));
    }
    entry.clear();
    return true;
  };
  // closer holds the character awaited to end a quoted, parenthesised or angle-bracketed part.
  char closer = 0;  // inside "...", (...) or <...>, separators are text
  for (char c : text) {
    if (closer) {
      if (c == closer) closer = 0;
    } else if (c == '"' || c == '(' || c == '<') {
      closer = c == '"' ? '"' : c == '(' ? ')' : '>';
    } else if (c == '|' || c == ',') {
      if (entry.find('@') == std::string::npos && !trimmed(entry).empty()) {
        entry += ',';  // a separator before the "@": part of the display name
        continue;
      }
      // The first bad entry ends the list: the entries before it are kept and the error is set.
      if (!flush()) return out;
      continue;
    }
    entry += c;
  }
  // The last entry has no separator after it; if it fails, only out.error records that.
  flush();
  return out;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace rivaze::services
