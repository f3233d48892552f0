/*
 * Checks the conversion between single-byte code-page text and Unicode. Every byte from 1 to 255
 * survives a round trip, and chosen bytes map to their Unicode characters and back. A character
 * the page cannot hold becomes "?", and the case functions fold accented letters as well as ASCII.
 * Windows character-set numbers choose a code page, and bytes in that page must decode to the
 * expected text, with page 0 and pages that have no converter following a fallback.
 */
#include "platform/codepage.h"
#include "platform/charsets.h"

#include <gtest/gtest.h>

using namespace rivaze::platform;

TEST(CodePage, RoundTripsEveryByte) {
  std::string all;
  // The loop starts at 1, so the zero byte is left out of the round trip.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  // This passes only if no two bytes decode to the same character, since toCodePage could not then
  // give back both.
  EXPECT_EQ(toCodePage(fromCodePage(all)), all);
}

TEST(CodePage, MapsTheHighControlRange) {
  struct Case { unsigned char byte; char16_t unicode; } cases[] = {
      {0x80, 0x20AC}, {0x8A, 0x0160}, {0x93, 0x201C}, {0x9F, 0x0178}, {0xF1, 0x00F1}, {0x41, 'A'}};
  // Each case is checked in both directions, so a byte table and its reverse cannot drift apart.
  for (auto c : cases) {
    std::string b(1, static_cast<char>(c.byte));
    EXPECT_EQ(fromCodePage(b), QString(QChar(c.unicode))) << int(c.byte);
    EXPECT_EQ(toCodePage(QString(QChar(c.unicode))), b) << int(c.byte);
  }
  // A character outside the page becomes exactly one "?", not an empty string or several bytes.
  EXPECT_EQ(toCodePage(QStringLiteral("\u4e2d")), "?");
}

TEST(CodePage, CaseRulesIncludeAccentedLetters) {
  // Bytes above 0x7F are folded too, including ones below 0xA0, so case rules are not limited to
  // ASCII.
  EXPECT_EQ(toUpper("espa\xf1" "a \xe9t\xe9 \x9a\xff"), "ESPA\xd1" "A \xc9T\xc9 \x8a\x9f");
  EXPECT_EQ(toLower("\xc0\xd7\xdf"), "\xe0\xd7\xdf");  // × and ß have no partner
  EXPECT_TRUE(equalsNoCase("Men\xfa", "MEN\xda"));
  EXPECT_FALSE(equalsNoCase("menu", "menu1"));
  EXPECT_LT(compareNoCase("abc", "ABD"), 0);
  // The result is a byte offset in the first string: "WORLD" starts at index 6.
  EXPECT_EQ(findNoCase("Hello WORLD", "world"), 6u);
  // Case variants must hash alike, or keys that equalsNoCase treats as equal would not meet in a
  // hashed container.
  EXPECT_EQ(hashNoCase("PubDir"), hashNoCase("PUBDIR"));
}

// Character sets name code pages; bytes in those pages read as Unicode, the publication's page
// standing in for sets that name none and for pages without a converter.
TEST(CodePage, CharacterSetsAndTheirCodePages) {
  struct Case {
    int charset, codePage;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {0, 0, "caf\xe9 \x80", QString::fromUtf8("café €")},
      {1, 0, "\xe9", QString::fromUtf8("é")},
      {2, 1252, "\xb7", QString::fromUtf8("·")},
      {128, 932, "\x82\xa0", QString::fromUtf8("あ")},
      {129, 949, "\xc7\xd1", QString::fromUtf8("한")},
      {134, 936, "\xd6\xd0", QString::fromUtf8("中")},
      {136, 950, "\xa4\xa4", QString::fromUtf8("中")},
      {161, 1253, "\xc3", QString::fromUtf8("Γ")},
      {162, 1254, "\xf0", QString::fromUtf8("ğ")},
      {177, 1255, "\xf9", QString::fromUtf8("ש")},
      {178, 1256, "\xc7", QString::fromUtf8("ا")},
      {186, 1257, "\xe0", QString::fromUtf8("ą")},
      {204, 1251, "\xcf", QString::fromUtf8("П")},
      {222, 874, "\xa1", QString::fromUtf8("ก")},
      {238, 1250, "\xa3", QString::fromUtf8("Ł")},
      {99, 0, "\xe9", QString::fromUtf8("é")},  // an unknown set follows the publication
  };
  // Sets 0, 1 and the unknown 99 give page 0, and page 0 must still decode as the publication's
  // page.
  for (const Case& c : cases) {
    EXPECT_EQ(rivaze::platform::codePageOfCharset(c.charset), c.codePage) << c.charset;
    EXPECT_EQ(rivaze::platform::fromWindowsCodePage(c.codePage, std::string_view(c.bytes.constData(), c.bytes.size())),
              c.text)
        << c.charset;
  }
  // Page 1252 reports no converter name, yet its bytes still decode, as the fallback check below
  // shows.
  EXPECT_EQ(rivaze::platform::codePageConverterName(1252), nullptr);
  EXPECT_EQ(rivaze::platform::fromWindowsCodePage(12345, "\x80"), QString::fromUtf8("€"));  // no converter: 1252
}
