#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace rivaze::platform;

TEST(CodePage, RoundTripsEveryByte) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(toCodePage(fromCodePage(all)), all);
}

TEST(CodePage, MapsTheHighControlRange) {
  struct Case { unsigned char byte; char16_t unicode; } cases[] = {
      {0x80, 0x20AC}, {0x8A, 0x0160}, {0x93, 0x201C}, {0x9F, 0x0178}, {0xF1, 0x00F1}, {0x41, 'A'}};
  for (auto c : cases) {
    std::string b(1, static_cast<char>(c.byte));
    EXPECT_EQ(fromCodePage(b), QString(QChar(c.unicode))) << int(c.byte);
    EXPECT_EQ(toCodePage(QString(QChar(c.unicode))), b) << int(c.byte);
  }
  EXPECT_EQ(toCodePage(QStringLiteral("\u4e2d")), "?");
}

TEST(CodePage, CaseRulesIncludeAccentedLetters) {
  EXPECT_EQ(toUpper("espa\xf1" "a \xe9t\xe9 \x9a\xff"), "ESPA\xd1" "A \xc9T\xc9 \x8a\x9f");
  EXPECT_EQ(toLower("\xc0\xd7\xdf"), "\xe0\xd7\xdf");  // × and ß have no partner
  EXPECT_TRUE(equalsNoCase("Men\xfa", "MEN\xda"));
  EXPECT_FALSE(equalsNoCase("menu", "menu1"));
  EXPECT_LT(compareNoCase("abc", "ABD"), 0);
  EXPECT_EQ(findNoCase("Hello WORLD", "world"), 6u);
  EXPECT_EQ(hashNoCase("PubDir"), hashNoCase("PUBDIR"));
}
