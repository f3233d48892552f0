// Addresses, script links and embedded-file names of the browser object.
#include "web/links.h"

#include "platform/codepage.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>

namespace rivaze::web {

namespace {

using platform::startsWithNoCase;

// Schemes a browser handles itself: a title equal to one of them gives no script prefix.
constexpr std::array<std::string_view, 10> kBrowserSchemes = {
    "http", "https", "file", "ftp", "about", "data", "javascript", "blob", "mailto", "folvane-ie"};

constexpr std::string_view kScriptPrefix = "FOLVANE:";

constexpr std::array<std::string_view, 4> kCredentialVariables = {
    "[MailUserID]", "[MailUserPassword]", "[HTTPUserID]", "[HTTPUserPassword]"};

// Value of a hexadecimal digit, -1 for other characters.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" sequences turned into their bytes; a "%" without two digits stays as written.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Whether a text is a URL scheme's name: a letter, then letters, digits, "+", "-" or ".".
bool isSchemeName(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return false;
  return true;
}

}  // namespace

bool isInternetAddress(std::string_view address) {
  const std::string up = platform::toUpper(address);
  if (up.find("FILE://") != std::string::npos) return false;
  for (std::string_view mark : {"://", "HTTP:/", "HTTPS:/", "HTTP:\\", "HTTPS:\\"})
    if (up.find(mark) != std::string::npos) return true;
  return up.starts_with("WWW.");
}

std::string titleLinkPrefix(std::string_view title) {
  std::string t;
  for (char c : title)
    if (c != ' ' && c != '\t') t.push_back(c);
  if (t.empty()) return {};
  for (std::string_view s : kBrowserSchemes)
    if (platform::equalsNoCase(t, s)) return {};
  return platform::toUpper(t) + ':';
}

std::optional<std::string> scriptOfLink(std::string_view address, std::string_view titlePrefix) {
  if (startsWithNoCase(address, kScriptPrefix)) return decodeLinkText(address.substr(kScriptPrefix.size()));
  if (!titlePrefix.empty() && startsWithNoCase(address, titlePrefix))
    return decodeLinkText(address.substr(titlePrefix.size()));
  return std::nullopt;
}

std::optional<std::string> scriptOfResolvedLink(std::string_view address, std::string_view titlePrefix) {
  if (titlePrefix.size() < 2 || titlePrefix.back() != ':') return std::nullopt;
  const std::string_view name = titlePrefix.substr(0, titlePrefix.size() - 1);
  // The prefix lies in the path: a query or a fragment cannot start the link.
  const std::size_t pathEnd = std::min(address.find_first_of("?#"), address.size());
  // The path begins after the authority when there is one, else right after the scheme (a page
  // "folvane-ie:menu.html" resolves "Mi_Agenda:…" to "folvane-ie:Mi_Agenda:…").
  std::size_t segment = std::string_view::npos;
  if (const std::size_t authority = address.find("://"); authority < pathEnd) {
    segment = address.find('/', authority + 3);
    if (segment < pathEnd) ++segment;
  } else if (const std::size_t colon = address.find(':'); colon < pathEnd && isSchemeName(address.substr(0, colon))) {
    segment = colon + 1;
  } else if (const std::size_t slash = address.find('/'); slash < pathEnd) {
    segment = slash + 1;
  }
  // Each segment in turn: the text up to its ":" in the code page, compared with the prefix.
  while (segment < pathEnd) {
    const std::size_t end = std::min(address.find_first_of("/:", segment), pathEnd);
    if (end < pathEnd && address[end] == ':') {
      const std::string_view text = address.substr(segment, end - segment);
      const QByteArray bytes = QByteArray::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size())));
      if (platform::equalsNoCase(platform::toCodePage(QString::fromUtf8(bytes)), name))
        return decodeLinkText(address.substr(end + 1));
      // Not the prefix: the segment runs on to its "/".
      const std::size_t slash = address.find('/', end);
      segment = slash < pathEnd ? slash + 1 : pathEnd;
      continue;
    }
    segment = end < pathEnd ? end + 1 : pathEnd;
  }
  return std::nullopt;
}

std::string decodeLinkText(std::string_view text) {
  const std::string bytes = percentDecoded(text);
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) == 0xB6) out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

std::string embeddedNameOfAddress(std::string_view address) {
  const std::size_t colon = address.find(':');
  std::string_view rest = colon == std::string_view::npos ? address : address.substr(colon + 1);
  if (rest.size() > kMaxEmbeddedName) rest = rest.substr(0, kMaxEmbeddedName);
  // A query or fragment is no part of the file's name.
  const std::size_t cut = rest.find_first_of("?#");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  const std::string path = percentDecoded(rest);
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutEmbeddedScheme(std::string_view address) {
  if (startsWithNoCase(address, kEmbeddedScheme) && address.size() > kEmbeddedScheme.size() &&
      address[kEmbeddedScheme.size()] == ':')
    return std::string(address.substr(kEmbeddedScheme.size() + 1));
  return std::string(address);
}

std::string statusTextOf(std::string_view raw, std::string_view titlePrefix) {
  if (scriptOfLink(raw, titlePrefix)) return {};
  return withoutEmbeddedScheme(raw);
}

bool isRememberedLink(std::string_view raw) {
  if (startsWithNoCase(raw, "folvane-ie:")) return true;
  const std::string up = platform::toUpper(raw);
  for (std::string_view mark : {"HTTP:", "HTTPS:", "WWW.", "FILE:"})
    if (up.find(mark) != std::string::npos) return true;
  return false;
}

bool isCredentialVariable(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != ' ') n.push_back(c);
  if (!n.starts_with('[')) n = '[' + n + ']';
  for (std::string_view v : kCredentialVariables)
    if (platform::equalsNoCase(n, v)) return true;
  return false;
}

}  // namespace rivaze::web
