// Addresses, script links and embedded-file names of the browser object.
#include "web/links.h"

#include "platform/codepage.h"

#include <array>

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
