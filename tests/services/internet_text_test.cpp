// Request addresses, SMTP replies and mail addresses taken apart.
#include <gtest/gtest.h>

#include "services/internet_text.h"

namespace rivaze::services {
namespace {

TEST(UrlSplit, HostPathAndPort) {
  struct Case { const char* url; long long port; bool ok; bool https; const char* host; const char* path; int outPort; };
  const Case cases[] = {
      {"http://example.com/a/b.txt", -1, true, false, "example.com", "/a/b.txt", 80},
      {"HTTP://Example.com/", -1, true, false, "Example.com", "/", 80},
      {"https://secure.example/x", -1, true, true, "secure.example", "/x", 443},
      {"HTTPS://secure.example/x", 8443, true, true, "secure.example", "/x", 8443},  // the set port wins
      {"example.com/page", -1, true, false, "example.com", "/page", 80},            // no scheme: plain
      {"http://example.com", -1, true, false, "example.com", "/", 80},               // no "/": root
      {"http://127.0.0.1:8080/f", -1, true, false, "127.0.0.1", "/f", 8080},
      {"http://127.0.0.1:8080/f", 9000, true, false, "127.0.0.1", "/f", 9000},
      {"http://host?q=1", -1, true, false, "host", "/?q=1", 80},
      {"http://host/p#frag", -1, true, false, "host", "/p", 80},
      {"http://[::1]:81/", -1, true, false, "[::1]", "/", 81},
      {"  http://host/a b  ", -1, true, false, "host", "/a b", 80},
      {"http://user:pw@host/", -1, false, false, "", "", 80},   // credentials never ride in addresses
      {"http:///nohost", -1, false, false, "", "", 80},
      {"", -1, false, false, "", "", 80},
      {"http://host:0/", -1, false, false, "", "", 80},
      {"http://host:65536/", -1, false, false, "", "", 80},
      {"http://host:12ab/", -1, false, false, "", "", 80},
      {"http://host/a\r\nX-Injected: 1", -1, false, false, "", "", 80},
      {"http://host/", 70000, false, false, "", "", 80},
      {"ftp://host/", -1, false, false, "", "", 80},             // "ftp:" is no host name
  };
  for (const Case& c : cases) {
    // A failed split still returns a UrlParts. Only its ok flag is checked.
    const UrlParts u = splitUrl(c.url, c.port);
    EXPECT_EQ(u.ok, c.ok) << c.url;
    // Field checks are skipped when either the expected or the actual result failed. A wrong ok is
    // already reported above, and failing rows leave their host, path and port expectations
    // unused.
    if (!c.ok || !u.ok) continue;
    EXPECT_EQ(u.https, c.https) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.path, c.path) << c.url;
    EXPECT_EQ(u.port, c.outPort) << c.url;
  }
}

TEST(UrlSplit, JoinsBackWithPortAndEncodedBlanks) {
  // "host/a b" has no scheme, so it becomes http with port 80. joinUrl always writes the port and
  // encodes the blank as %20. A bare host gets "/" as its path.
  EXPECT_EQ(joinUrl(splitUrl("host/a b")), "http://host:80/a%20b");
  EXPECT_EQ(joinUrl(splitUrl("https://h")), "https://h:443/");
}

// Feeds the bytes in pieces of `step` and gathers the replies.
std::vector<SmtpReply> readAll(std::string_view bytes, std::size_t step, SmtpReplyReader& r) {
  std::vector<SmtpReply> out;
  // The last piece is shorter when step does not divide the size, because substr stops at the end
  // of the bytes.
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    // All ready replies are drained after every piece, since one piece can finish several replies.
    r.feed(bytes.substr(i, step));
    while (auto reply = r.next()) out.push_back(*reply);
  }
  return out;
}

TEST(SmtpReplies, WholeLinesMultiLineAndSplitPackets) {
  struct Case { const char* bytes; std::vector<std::pair<std::string, std::string>> replies; };
  // A multi-line reply comes out as one reply carrying only its last line's text ("HELP"). A line
  // too short to hold a code yields nothing and the next line is still read.
  const Case cases[] = {
      {"220 mail.example ESMTP ready\r\n", {{"220", "mail.example ESMTP ready"}}},
      {"250-first\r\n250-SIZE 100\r\n250 HELP\r\n", {{"250", "HELP"}}},
      {"250 ok\r\n354 go on\r\n", {{"250", "ok"}, {"354", "go on"}}},
      {"221 bye\n", {{"221", "bye"}}},                                    // bare LF ends a line too
      {"ok\r\n250 fine\r\n", {{"250", "fine"}}},                        // short line: "----", goes on
      {"250 \r\n", {{"250", ""}}},
      {" 50 x\r\n", {{"50", "x"}}},                                     // code trimmed
      {"220 partial", {}},                                              // no line end yet
      {"250 0123456789012345678901234567890123456789012345678901234567890123456789\r\n",
       {{"250", "012345678901234567890123456789012345678901234567890123456789012"}}},  // characters 4-67
  };
  // Every case is fed whole (step 1000), one byte at a time and in threes. Replies split across
  // pieces must come out the same as when fed whole.
  for (const Case& c : cases)
    for (std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
      // The reader keeps unfinished lines between feeds, so each run needs a fresh one.
      SmtpReplyReader r;
      const auto got = readAll(c.bytes, step, r);
      // ASSERT stops the case before indexing past the shorter vector.
      ASSERT_EQ(got.size(), c.replies.size()) << c.bytes << " step " << step;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, c.replies[i].first) << c.bytes;
        EXPECT_EQ(got[i].text, c.replies[i].second) << c.bytes;
      }
      // No case fails the reader, not even the line without a code or the unfinished "220
      // partial".
      EXPECT_FALSE(r.failed());
    }
}

TEST(SmtpReplies, OverlongLinesAndEndlessRepliesAreFaults) {
  SmtpReplyReader longLine;
  // The bytes hold no line end and exceed kMaxLine, so no reply can come. The reader reports
  // failure rather than buffering more.
  longLine.feed(std::string(SmtpReplyReader::kMaxLine + 10, 'x'));
  EXPECT_FALSE(longLine.next());
  EXPECT_TRUE(longLine.failed());
  SmtpReplyReader endless;
  std::string many;
  // kMaxLines + 1 continuation lines with no final line count as a reply that never ends.
  for (int i = 0; i < SmtpReplyReader::kMaxLines + 1; ++i) many += "250-more\r\n";
  endless.feed(many);
  EXPECT_FALSE(endless.next());
  EXPECT_TRUE(endless.failed());
  endless.feed("250 late\r\n");  // a failed reader stays failed
  EXPECT_FALSE(endless.next());
}

// Names lose their double quotes and also single quotes inside them. A parenthesised comment after
// the address becomes the name.
TEST(MailAddresses, TheThreeFormsAndQuotes) {
  struct Case { const char* text; const char* name; const char* address; };
  const Case cases[] = {
      {"ana@example.com", "", "ana@example.com"},
      {"  Ana Ruiz <ana@example.com> ", "Ana Ruiz", "ana@example.com"},
      {"\"Ana 'R' Ruiz\" <ana@example.com>", "Ana R Ruiz", "ana@example.com"},
      {"ana@example.com (Ana Ruiz)", "Ana Ruiz", "ana@example.com"},
      {"<ana@example.com>", "", "ana@example.com"},
      {"Ana <ana@example.com", "", "Ana <ana@example.com"},  // unclosed: taken whole, as no complete address
  };
  for (const Case& c : cases) {
    const MailAddress a = parseMailAddress(c.text);
    EXPECT_EQ(a.name, c.name) << c.text;
    EXPECT_EQ(a.address, c.address) << c.text;
  }
}

TEST(MailAddresses, CompleteAddresses) {
  // A complete address needs exactly one "@" with text on both sides. Blanks, CR/LF, "<", "," and
  // ">" anywhere make it incomplete.
  for (const char* good : {"a@b", "first.last+tag@mail.example.org"}) EXPECT_TRUE(isCompleteAddress(good)) << good;
  for (const char* bad : {"", "ab", "@b", "a@", "a@b@c", "a b@c", "a@b\r\nRCPT TO:<x@y>", "a<b@c", "a,b@c", "a@b>"})
    EXPECT_FALSE(isCompleteAddress(bad)) << bad;
}

// Entries are split on "|" or ",". Empty entries give no member.
TEST(MailAddresses, RecipientLists) {
  struct Case { const char* text; std::vector<std::pair<std::string, std::string>> list; bool error; };
  const Case cases[] = {
      {"a@x.org|b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}, false},
      {"a@x.org, Bea <b@y.org>", {{"", "a@x.org"}, {"Bea", "b@y.org"}}, false},
      {"Ruiz, Ana <a@x.org>|b@y.org", {{"Ruiz, Ana", "a@x.org"}, {"", "b@y.org"}}, false},  // comma before "@"
      {"a@x.org (Ruiz, Ana)", {{"Ruiz, Ana", "a@x.org"}}, false},                          // inside parentheses
      {"\"Ruiz, Ana\" <a@x.org>", {{"Ruiz, Ana", "a@x.org"}}, false},
      {"|a@x.org||", {{"", "a@x.org"}}, false},                                            // blanks skipped
      {"", {}, false},
      {"a@x.org|nobody", {{"", "a@x.org"}}, true},
      {"a@x.org|b@y.org\r\nDATA", {{"", "a@x.org"}}, true},                                // injection refused
  };
  for (const Case& c : cases) {
    const AddressList l = parseAddressList(c.text);
    // Failure is signalled only by a non-empty error string.
    EXPECT_EQ(!l.error.empty(), c.error) << c.text;
    // ASSERT guards the indexing of both lists below.
    ASSERT_EQ(l.list.size(), c.list.size()) << c.text;
    for (std::size_t i = 0; i < l.list.size(); ++i) {
      EXPECT_EQ(l.list[i].name, c.list[i].first) << c.text;
      EXPECT_EQ(l.list[i].address, c.list[i].second) << c.text;
    }
  }
}

}  // namespace
}  // namespace rivaze::services
