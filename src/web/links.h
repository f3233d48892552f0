// Addresses as the browser object reads them: internet addresses, script links in pages, the
// names asked for through the "folvane-ie:" scheme and the variables pages may not touch.
// Every text here is in the publication's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivaze::web {

// The scheme that serves the publication's embedded files to pages.
inline constexpr std::string_view kEmbeddedScheme = "folvane-ie";
// The longest name an embedded-file address may carry.
inline constexpr std::size_t kMaxEmbeddedName = 2055;

// Whether an address goes to the internet: it names "://", "HTTP:/", "HTTPS:/", "HTTP:\" or
// "HTTPS:\", or begins with "WWW.", and is not a "FILE://" address.
bool isInternetAddress(std::string_view address);

// The prefix a publication's title gives script links: the title without blanks, upper-cased,
// with ":" added. Empty when the title is empty or names a scheme browsers use themselves
// (a title "http" would turn every web link into a script).
std::string titleLinkPrefix(std::string_view title);

// The script of a script link ("FOLVANE:" or the title prefix, compared in capitals,
// followed by the encoded script); nullopt for every other address.
std::optional<std::string> scriptOfLink(std::string_view address, std::string_view titlePrefix);

// The script of a script link written with a title prefix that cannot be a URL scheme (a title
// with "_", accented letters or a leading digit): the engine takes such a text as a relative
// address and hands it over resolved against the page's address, its characters escaped as
// UTF-8 ("folvane-ie:/Mi_Agenda:SetVar%20…"). The link starts at the first path segment whose
// text before ":" is the prefix; nullopt when no segment starts so.
std::optional<std::string> scriptOfResolvedLink(std::string_view address, std::string_view titlePrefix);

// Decodes a script link's text: "%" and two hexadecimal digits become that byte; every 0xB6
// byte becomes CR LF.
std::string decodeLinkText(std::string_view text);

// The embedded-file name an address of the scheme asks for: the text after the first ":"
// (at most kMaxEmbeddedName bytes), "%XX" decoded, and of that path only its file-name part,
// so no address reaches outside the embedded files.
std::string embeddedNameOfAddress(std::string_view address);

// The address as the publication sees it: a leading "folvane-ie:" removed.
std::string withoutEmbeddedScheme(std::string_view address);

// The status line for a status text: empty for script links, else without "folvane-ie:".
std::string statusTextOf(std::string_view raw, std::string_view titlePrefix);

// Whether a status text is remembered as the last link: an embedded-file address, or one
// naming "http:", "https:", "www." or "file:".
bool isRememberedLink(std::string_view raw);

// The variables holding the mail and HTTP credentials: pages from the internet may neither
// read nor write them.
bool isCredentialVariable(std::string_view name);

}  // namespace rivaze::web
