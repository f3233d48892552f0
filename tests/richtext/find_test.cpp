// Finding text in documents: wildcards, letter case, attribute filters; selecting, deleting and
// replacing what was found.
#include "richtext/document.h"
#include "richtext/find.h"
#include "richtext/rtf_reader.h"
#include "richtext_app.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace rivaze::richtext;

namespace {

// A document read from RTF.
std::unique_ptr<QTextDocument> fromRtf(const std::string& rtf) {
  test::ensureApp();
  auto doc = std::make_unique<QTextDocument>();
  loadText(*doc, rtf, Defaults{});
  return doc;
}

const char* const kSample =
    "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}Plain cat, {\\b bold Cat}, {\\i italic cat}, "
    "{\\cf1 red cat}, {\\ul under cat}, {\\uldb link cat}{\\v :target}\\par second line cats}";

TEST(Find, PatternsAndFiltersTable) {
  struct Case {
    const char* name;
    QString pattern;
    int from;
    FindFilter filter;
    QString found;  // empty: nothing found
  };
  FindFilter bold, notBold, italic, red, under, link, caseOn, noLink;
  bold.bold = true;
  notBold.bold = false;
  italic.italic = true;
  red.color = QColor(255, 0, 0);
  under.underline = true;
  link.link = true;
  noLink.link = false;
  caseOn.matchCase = true;
  const Case cases[] = {
      {"plain", "cat", 0, {}, "cat"},
      {"case ignored", "CAT", 0, {}, "cat"},
      {"case kept", "Cat", 0, caseOn, "Cat"},
      {"case kept misses", "CAT", 0, caseOn, ""},
      {"from skips the first", "cat", 10, {}, "Cat"},
      {"wildcard shortest", "b*t", 0, {}, "bold Cat"},
      {"wildcard leftmost first", "i*c c", 0, {}, "in cat, bold Cat, italic c"},
      {"wildcard in the middle", "it*c c", 0, {}, "italic c"},
      {"bold only", "cat", 0, bold, "Cat"},
      {"bold word spans", "bold cat", 0, bold, "bold Cat"},
      {"part bold fails", "t, bold", 0, bold, ""},
      {"not bold", "cat", 9, notBold, "cat"},
      {"italic", "c*t", 0, italic, "c cat"},
      {"red", "cat", 0, red, "cat"},
      {"underlined", "cat", 0, under, "cat"},
      {"link text", "cat", 0, link, "cat"},
      {"hidden target is not text", "target", 0, {}, ""},
      {"second paragraph", "cats", 0, noLink, "cats"},
      {"empty pattern", "", 0, {}, ""},
      {"past the end", "cat", 10000, {}, ""},
  };
  auto doc = fromRtf(kSample);
  for (const Case& c : cases) {
    const Found f = find(*doc, c.pattern, c.from, c.filter);
    if (c.found.isEmpty()) {
      EXPECT_FALSE(f) << c.name;
      continue;
    }
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(selectFound(*doc, f).selectedText(), c.found) << c.name;
  }
  // Where the filters put the matches: each one lies in its run.
  FindFilter b2;
  b2.bold = true;
  const Found inBold = find(*doc, "cat", 0, b2);
  EXPECT_EQ(doc->toPlainText().mid(inBold.position - 5, 8), QStringLiteral("bold Cat"));
}

TEST(Find, DeleteAndReplace) {
  auto doc = fromRtf(kSample);
  EXPECT_TRUE(deleteFound(*doc, find(*doc, "Plain ")));
  EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("cat, bold")));
  EXPECT_FALSE(deleteFound(*doc, find(*doc, "absent")));
  // A replacement takes the format of the text it replaces.
  FindFilter bold;
  bold.bold = true;
  EXPECT_TRUE(replaceFound(*doc, find(*doc, "Cat", 0, bold), QStringLiteral("Dog")));
  FindFilter boldAgain;
  boldAgain.bold = true;
  EXPECT_TRUE(find(*doc, "bold Dog", 0, boldAgain));
  // Every match, the wildcard included; replacing with the pattern's own text ends.
  EXPECT_EQ(replaceAll(*doc, "cat", "cat"), 6);
  EXPECT_EQ(replaceAll(*doc, "c*t", "X"), 6);
  EXPECT_EQ(doc->toPlainText().count(QStringLiteral("X")), 6);
  EXPECT_FALSE(find(*doc, "cat"));
  // A link keeps its target when its text is replaced.
  FindFilter link;
  link.link = true;
  const Found inLink = find(*doc, "link", 0, link);
  ASSERT_TRUE(inLink);
  replaceFound(*doc, inLink, QStringLiteral("LINK"));
  EXPECT_TRUE(find(*doc, "LINK X", 0, link));
  // Empty matches advance: every position gets one mark, then the search ends.
  auto small = fromRtf("{\\rtf1 ab}");
  EXPECT_EQ(replaceAll(*small, "*", "-"), 3);
  EXPECT_EQ(small->toPlainText(), QStringLiteral("-a-b-"));
}

TEST(Find, ReplacedFieldTextIsNoLongerAField) {
  auto doc = fromRtf("{\\rtf1 Score [score] now}");
  ASSERT_EQ(makeVariableFields(*doc), 1);
  FindFilter field;
  field.field = true;
  const Found f = find(*doc, "[*]", 0, field);
  ASSERT_TRUE(f);
  replaceFound(*doc, f, QStringLiteral("ten"));
  EXPECT_TRUE(fieldNames(*doc).empty());
  EXPECT_EQ(doc->toPlainText(), QStringLiteral("Score ten now"));
}

// What fields display is text like any other: found, and the instructions themselves are not.
TEST(Find, FieldDisplayTextIsFound) {
  auto doc = fromRtf(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}}\\f0 "
      "{\\field{\\*\\fldinst MACROBUTTON None Sender's name}}\\par "
      "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}{\\fldrslt Our site}}\\par "
      "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt }} item}");
  struct Case {
    QString pattern;
    bool found;
  } cases[] = {
      {QStringLiteral("sender's NAME"), true}, {QStringLiteral("Our*site"), true},
      {QString::fromUtf8("• item"), true},     {QStringLiteral("MACROBUTTON"), false},
      {QStringLiteral("http"), false},         {QStringLiteral("SYMBOL"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(find(*doc, c.pattern)), c.found) << c.pattern.toStdString();
}

// An empty field shows nothing: the text on either side of it reads as one, and a match still
// covers the field's place in the document (the placeholder it keeps included).
TEST(Find, EmptyFieldsDoNotPartTheText) {
  auto doc = fromRtf("{\\rtf1 Antes[nada]Despues, Uno[a][b]Dos, X[lleno]Y, Dos[c]Dos}");
  ASSERT_EQ(makeVariableFields(*doc), 5);
  evaluateFields(*doc, [](std::string_view name) { return std::string(name == "[LLENO]" ? "mid" : ""); });
  struct Case {
    QString pattern;
    int from;
    QString found;  // as shown; empty: nothing found
  } cases[] = {
      {QStringLiteral("antesdespues"), 0, QStringLiteral("AntesDespues")},
      {QStringLiteral("unodos"), 0, QStringLiteral("UnoDos")},
      {QStringLiteral("xmidy"), 0, QStringLiteral("XmidY")},
      {QStringLiteral("s*d"), 0, QStringLiteral("sD")},
      {QStringLiteral("n*sd"), 0, QStringLiteral("ntesD")},
      {QStringLiteral("dosdos"), 0, QStringLiteral("DosDos")},
      {QStringLiteral("antes despues"), 0, QString()},
      {QStringLiteral("xy"), 0, QString()},
      {QStringLiteral("antesdespues"), 1, QString()},
  };
  for (const Case& c : cases) {
    const Found f = find(*doc, c.pattern, c.from);
    if (c.found.isEmpty()) {
      EXPECT_FALSE(f) << c.pattern.toStdString();
      continue;
    }
    ASSERT_TRUE(f) << c.pattern.toStdString();
    EXPECT_EQ(selectFound(*doc, f).selectedText().remove(QChar(0x200B)), c.found) << c.pattern.toStdString();
  }
  // The match of the first pattern spans the empty field's place.
  const Found first = find(*doc, QStringLiteral("antesdespues"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first.position, 0);
  EXPECT_EQ(first.length, 13);
}

}  // namespace
