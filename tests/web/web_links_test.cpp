// Addresses, script links, embedded-file names and the credential variables.
#include "web/links.h"

#include <gtest/gtest.h>

using namespace rivaze::web;

TEST(WebLinks, InternetAddresses) {
  const struct {
    const char* address;
    bool internet;
  } cases[] = {
      {"http://example.org/", true},   {"HTTPS:/x", true},          {"http:\\host\\p", true},
      {"www.example.org", true},       {"ftp://host/f", true},      {"file://C:/x.html", false},
      {"FILE:///tmp/a://b", false},    {"page.html", false},        {"C:\\pages\\a.html", false},
      {"folvane-ie:page.html", false}, {"awww.example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isInternetAddress(c.address), c.internet) << c.address;
}

// titleLinkPrefix upper-cases the title, drops its spaces and appends ":", so "My Pub" gives
// "MYPUB:"; a blank title, or one whose prefix would equal a scheme the browser already uses
// ("java script" becomes "JAVASCRIPT:"), gives "" so ordinary links are never read as scripts.
TEST(WebLinks, TitlePrefixIgnoresBrowserSchemes) {
  EXPECT_EQ(titleLinkPrefix("My Pub"), "MYPUB:");
  EXPECT_EQ(titleLinkPrefix(""), "");
  EXPECT_EQ(titleLinkPrefix("  "), "");
  for (const char* t : {"http", "HTTP", "file", "Https", "about", "java script", "folvane-ie"})
    EXPECT_EQ(titleLinkPrefix(t), "") << t;
}

// A link is a script only when it starts, in any case, with the fixed script scheme or with the
// known title prefix; the rest is percent-decoded byte by byte, "%B6" or the raw byte it escapes
// becomes "\r\n", and malformed escapes such as "%", "%4" or "%zz" stay as written.
TEST(WebLinks, ScriptLinksAreDecoded) {
  const struct {
    const char* address;
    const char* prefix;
    // std::nullopt means the address is no script link at all, unlike the empty script of a bare
    // scheme with nothing after it.
    std::optional<std::string> script;
  } cases[] = {
      {"FOLVANE:SetVar%20%22[x]%22%20%221%22", "", std::string("SetVar \"[x]\" \"1\"")},
      {"folvane:Beep", "", std::string("Beep")},
      {"MYPUB:GotoPage%20%22Two%22", "MYPUB:", std::string("GotoPage \"Two\"")},
      {"mypub:a%B6b", "MYPUB:", std::string("a\r\nb")},
      {"FOLVANE:a\xB6" "b", "", std::string("a\r\nb")},
      {"FOLVANE:%E9%", "", std::string("\xE9%")},       // a lone "%" stays
      {"FOLVANE:%4", "", std::string("%4")},
      {"FOLVANE:%zz", "", std::string("%zz")},
      {"FOLVANE:", "", std::string()},
      {"http://x/FOLVANE:Beep", "", std::nullopt},
      {"MYPUB:Beep", "", std::nullopt},                // no title prefix known
      {"folvane-ie:page.html", "", std::nullopt},
  };
  // The prefix is given already upper-cased, as titleLinkPrefix builds it; with an empty prefix
  // only the fixed scheme is recognised, which is why "MYPUB:Beep" yields nothing.
  for (const auto& c : cases) EXPECT_EQ(scriptOfLink(c.address, c.prefix), c.script) << c.address;
}

// Links a page wrote with a title prefix that is no URL scheme arrive resolved against the page:
// the segment whose text before ":" is the prefix (escaped as UTF-8) starts the script; the
// script keeps every "/" and the query or fragment marks it holds.
TEST(WebLinks, ResolvedScriptLinksFoundByTheirFirstSegment) {
  // The prefix must fill a whole path segment, right after the scheme or after a "/", matched in
  // any case after percent-decoding; the host, the query, the fragment and a segment holding extra
  // text never match, and an address with no scheme is left to scriptOfLink.
  const struct {
    const char* address;
    const char* prefix;
    std::optional<std::string> script;
  } cases[] = {
      {"folvane-ie:/Mi_Agenda2:Beep", "MI_AGENDA2:", std::string("Beep")},
      {"folvane-ie:Mi_Agenda2:Beep", "MI_AGENDA2:", std::string("Beep")},  // against "folvane-ie:menu.html"
      {"folvane-ie:D%C3%ADa1:SetVar%20%22a:b%22", "D\xCD" "A1:", std::string("SetVar \"a:b\"")},
      {"folvane-ie:other.html/Mi_Agenda2:Beep", "MI_AGENDA2:", std::string("Beep")},
      {"folvane-ie:x:y/Mi_Agenda2:Beep", "MI_AGENDA2:", std::string("Beep")},
      {"folvane-ie:/sub/dir/mi_agenda2:SetVar%20%22%5Bx%5D%22%20%22a/b%22", "MI_AGENDA2:",
       std::string("SetVar \"[x]\" \"a/b\"")},
      {"http://127.0.0.1:8080/dir/Mi_Agenda2:If%20%22a%22%20%22=%22%20%22?%22#x", "MI_AGENDA2:",
       std::string("If \"a\" \"=\" \"?\"#x")},
      {"file:///tmp/D%C3%ADa1:a%B6b", "D\xCD" "A1:", std::string("a\r\nb")},  // "Día1", any case
      {"folvane-ie:/D%C3%8DA1:Beep", "D\xCD" "A1:", std::string("Beep")},
      {"folvane-ie:/2Agenda:Beep", "2AGENDA:", std::string("Beep")},
      {"http://127.0.0.1:80/x", "127.0.0.1:", std::nullopt},           // the host is no segment
      {"folvane-ie:/page.html?go=/Mi_Agenda2:Beep", "MI_AGENDA2:", std::nullopt},  // only the path
      {"folvane-ie:/page.html#/Mi_Agenda2:Beep", "MI_AGENDA2:", std::nullopt},
      {"folvane-ie:/xMi_Agenda2:Beep", "MI_AGENDA2:", std::nullopt},   // not a whole segment
      {"folvane-ie:/Mi_Agenda:Beep", "MI_AGENDA2:", std::nullopt},
      {"folvane-ie:/Mi_Agenda2/x:Beep", "MI_AGENDA2:", std::nullopt},
      {"folvane-ie:/Mi_Agenda2:Beep", "", std::nullopt},                // no title prefix known
      {"Mi_Agenda2:Beep", "MI_AGENDA2:", std::nullopt},                 // unresolved: scriptOfLink's
  };
  // Earlier segments may hold colons of their own ("x:y/") without stopping the search, but the
  // prefix's colon must be in the same segment, so "Mi_Agenda2/x:Beep" fails.
  for (const auto& c : cases) EXPECT_EQ(scriptOfResolvedLink(c.address, c.prefix), c.script) << c.address;
}

// embeddedNameOfAddress keeps only the last file-name part after the scheme, split at "/" or "\"
// after percent-decoding and with query and fragment dropped, so "../" and drive paths cannot
// reach outside the embedded files; a trailing separator or nothing after the scheme gives "", and
// an address without a colon is kept whole.
TEST(WebLinks, EmbeddedNamesStayInsideTheEmbeddedFiles) {
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"folvane-ie:page.html", "page.html"},
      {"folvane-ie:sub/dir/page.html", "page.html"},
      {"folvane-ie:..\\..\\windows\\win.ini", "win.ini"},
      {"folvane-ie:../../etc/passwd", "passwd"},
      {"folvane-ie:..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"folvane-ie:my%20page.html?x=1#top", "my page.html"},
      {"folvane-ie:C:\\pub\\pic.png", "pic.png"},
      {"folvane-ie:", ""},
      {"folvane-ie:dir/", ""},
      {"nocolon.html", "nocolon.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(embeddedNameOfAddress(c.address), c.name) << c.address;
  // Only the first 2055 bytes after the scheme count.
  const std::string longName = "folvane-ie:" + std::string(3000, 'a');
  // An over-long name is truncated rather than refused, so the result is exactly kMaxEmbeddedName
  // long.
  EXPECT_EQ(embeddedNameOfAddress(longName).size(), kMaxEmbeddedName);
}

// Only the exact embedded scheme followed by ":", in any case, is stripped; a longer scheme that
// merely starts the same way, and every other address, come back unchanged.
TEST(WebLinks, SchemePrefixRemovedForThePublication) {
  EXPECT_EQ(withoutEmbeddedScheme("folvane-ie:page.html"), "page.html");
  EXPECT_EQ(withoutEmbeddedScheme("FOLVANE-IE:page.html"), "page.html");
  EXPECT_EQ(withoutEmbeddedScheme("http://x/"), "http://x/");
  EXPECT_EQ(withoutEmbeddedScheme("folvane-iex:a"), "folvane-iex:a");
}

// The four names match with or without their square brackets, in any case and with spaces inside
// the brackets trimmed; a shorter or longer word is no credential.
TEST(WebLinks, CredentialVariables) {
  for (const char* n : {"[MailUserID]", "[mailuserpassword]", "HTTPUserID", "[HTTPUserPassword]", "[ HTTPUserID ]"})
    EXPECT_TRUE(isCredentialVariable(n)) << n;
  for (const char* n : {"[MailUser]", "[X]", "", "[HTTPUserPasswords]"}) EXPECT_FALSE(isCredentialVariable(n)) << n;
}

// statusTextOf shows embedded links without their scheme and hides script links, whether by fixed
// scheme or by the given title prefix in any case; isRememberedLink keeps embedded, internet and
// file addresses, including text holding a www address, but not script links or plain status text.
TEST(WebLinks, StatusLineAndLastLink) {
  const struct {
    const char* raw;
    const char* status;
    bool remembered;
  } cases[] = {
      {"folvane-ie:page.html", "page.html", true},
      {"FOLVANE:SetVar%20x", "", false},
      {"MyPub:Beep", "", false},
      {"http://example.org/", "http://example.org/", true},
      {"see www.example.org", "see www.example.org", true},
      {"file:///tmp/a.html", "file:///tmp/a.html", true},
      {"Loading...", "Loading...", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusTextOf(c.raw, "MYPUB:"), c.status) << c.raw;
    EXPECT_EQ(isRememberedLink(c.raw), c.remembered) << c.raw;
  }
}
