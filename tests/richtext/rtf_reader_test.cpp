// RTF reader tests: control words as formats (tables of cases), text in code pages and
// Unicode, destinations that show nothing, links, fields and bookmarks, and input that must
// not break the reader.
#include "richtext/document.h"
#include "richtext/rtf_reader.h"

#include <QDate>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext_app.h"

#include <functional>
#include <string>

using namespace rivaze::richtext;

namespace {

using rivaze::richtext::test::ensureApp;

// Every read uses this fixed font, and links are expected to show in this link colour.
Defaults defaults() {
  Defaults d;
  d.font = QFont(QStringLiteral("DejaVu Sans"), 10);
  d.linkColor = QColor(0, 0, 255);
  return d;
}

// A document read from RTF.
std::unique_ptr<QTextDocument> read(std::string_view rtf) {
  ensureApp();
  auto doc = std::make_unique<QTextDocument>();
  loadText(*doc, rtf, defaults());
  return doc;
}

// The character format of the first character of `probe` in the document.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& probe) {
  QTextCursor c = doc.find(probe);
  // A missing probe is reported as a failure naming the probe.
  EXPECT_FALSE(c.isNull()) << probe.toStdString();
  // QTextCursor takes a non-const document, though nothing here changes it.
  QTextCursor at(const_cast<QTextDocument*>(&doc));
  // One past the match start, the cursor's format is that of the probe's first character.
  at.setPosition(c.selectionStart() + 1);
  return at.charFormat();
}

// Font 1 has charset 0 and font 2 has charset 204. Colour 0 is the empty entry, 1 is red and 2 is
// green.
const char kTables[] =
    "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
    "{\\f2\\fcharset204 Cyr;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}";

struct FormatCase {
  const char* name;
  std::string body;  // after the tables; the probe word is "probe"
  std::function<bool(const QTextCharFormat&)> holds;
};

class CharacterFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CharacterFormats, ControlWordGivesFormat) {
  const FormatCase& c = GetParam();
  // Each body follows the font and colour tables inside the one document group, with font 0 as the
  // default.
  auto doc = read(std::string("{\\rtf1\\ansi\\deff0") + kTables + c.body + "}");
  EXPECT_TRUE(c.holds(formatOf(*doc, QStringLiteral("probe")))) << c.body;
}

// \fs counts half-points, so \fs40 is 20 points and \fs999999 is clamped to 1638. \cf0 names the
// empty first entry and \cf77 names no entry; both leave the foreground unset. \plain clears
// weight, italic, colour and size.
INSTANTIATE_TEST_SUITE_P(
    Table, CharacterFormats,
    ::testing::Values(
        FormatCase{"bold", "x {\\b probe}", [](auto& f) { return f.fontWeight() == QFont::Bold; }},
        FormatCase{"boldOff", "\\b x \\b0 probe", [](auto& f) { return f.fontWeight() == QFont::Normal; }},
        FormatCase{"groupRestores", "{\\b x}probe", [](auto& f) { return f.fontWeight() == QFont::Normal; }},
        FormatCase{"italic", "\\i probe", [](auto& f) { return f.fontItalic(); }},
        FormatCase{"underline", "\\ul probe", [](auto& f) { return f.fontUnderline(); }},
        FormatCase{"ulnone", "\\ul x\\ulnone probe", [](auto& f) { return !f.fontUnderline(); }},
        FormatCase{"strike", "\\strike probe", [](auto& f) { return f.fontStrikeOut(); }},
        FormatCase{"size", "\\fs40 probe", [](auto& f) { return f.fontPointSize() == 20.0; }},
        FormatCase{"sizeClamped", "\\fs999999 probe", [](auto& f) { return f.fontPointSize() == 1638.0; }},
        FormatCase{"font", "\\f1 probe", [](auto& f) { return f.fontFamilies().toStringList().value(0) == "Times New Roman"; }},
        FormatCase{"colour", "\\cf1 probe", [](auto& f) { return f.foreground().color() == QColor(255, 0, 0); }},
        FormatCase{"autoColour", "\\cf0 probe", [](auto& f) { return !f.hasProperty(QTextFormat::ForegroundBrush); }},
        FormatCase{"badColourIndex", "\\cf77 probe", [](auto& f) { return !f.hasProperty(QTextFormat::ForegroundBrush); }},
        FormatCase{"highlight", "\\highlight2 probe", [](auto& f) { return f.background().color() == QColor(0, 128, 0); }},
        FormatCase{"plainResets", "\\b\\i\\cf1\\fs40 x\\plain probe",
                   [](auto& f) { return f.fontWeight() == QFont::Normal && !f.fontItalic() && !f.hasProperty(QTextFormat::ForegroundBrush) && !f.hasProperty(QTextFormat::FontPointSize); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParagraphCase {
  const char* name;
  std::string body;  // the paragraph holding "probe"
  std::function<bool(const QTextBlockFormat&)> holds;
};

class ParagraphFormats : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(ParagraphFormats, ControlWordGivesFormat) {
  const ParagraphCase& c = GetParam();
  // The probe's paragraph has others before and after it, so the format checked must be its own.
  auto doc = read("{\\rtf1 first\\par " + c.body + "\\par last}");
  QTextCursor at = doc->find(QStringLiteral("probe"));
  ASSERT_FALSE(at.isNull());
  EXPECT_TRUE(c.holds(at.block().blockFormat())) << c.body;
}

// Twips become pixels at fifteen to one: \li720 gives 48, \ri1440 96, \fi-360 -24, \sb150 10 and
// \sa300 20. A negative \sl is an exact height, here 20. The clamped indent of 2112 pixels is
// 31680 twips. \pard drops both the centring and the indent before it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParagraphFormats,
    ::testing::Values(
        ParagraphCase{"centre", "\\qc probe", [](auto& b) { return b.alignment() == Qt::AlignHCenter; }},
        ParagraphCase{"right", "\\qr probe", [](auto& b) { return b.alignment() == Qt::AlignRight; }},
        ParagraphCase{"justify", "\\qj probe", [](auto& b) { return b.alignment() == Qt::AlignJustify; }},
        ParagraphCase{"pardResets", "\\qc\\li720\\pard probe", [](auto& b) { return b.alignment() == Qt::AlignLeft && b.leftMargin() == 0; }},
        ParagraphCase{"leftIndent", "\\li720 probe", [](auto& b) { return b.leftMargin() == 48; }},
        ParagraphCase{"rightIndent", "\\ri1440 probe", [](auto& b) { return b.rightMargin() == 96; }},
        ParagraphCase{"firstLine", "\\fi-360 probe", [](auto& b) { return b.textIndent() == -24; }},
        ParagraphCase{"spaceBeforeAfter", "\\sb150\\sa300 probe", [](auto& b) { return b.topMargin() == 10 && b.bottomMargin() == 20; }},
        ParagraphCase{"exactLineSpacing", "\\sl-300 probe", [](auto& b) { return b.lineHeightType() == QTextBlockFormat::FixedHeight && b.lineHeight() == 20; }},
        ParagraphCase{"tabStops", "\\tx1440\\tx2880 probe",
                      [](auto& b) { auto t = b.tabPositions(); return t.size() == 2 && t[0].position == 96 && t[1].position == 192; }},
        ParagraphCase{"indentClamped", "\\li99999999 probe", [](auto& b) { return b.leftMargin() == 2112; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string rtf;
  std::string text;  // plainText(), Windows-1252 bytes
};

class VisibleText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VisibleText, ReadsAsText) {
  auto doc = read(GetParam().rtf);
  // plainText gives Windows-1252 bytes with \r\n between paragraphs, so the expected texts are
  // byte strings.
  EXPECT_EQ(plainText(*doc), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VisibleText,
    ::testing::Values(
        TextCase{"plainInput", "not rtf\r\nline two", "not rtf\r\nline two"},
        TextCase{"paragraphs", "{\\rtf1 one\\par two\\line three}", "one\r\ntwo\r\nthree"},
        TextCase{"tab", "{\\rtf1 a\\tab b}", "a\tb"},
        TextCase{"escapes", "{\\rtf1 \\\\ \\{x\\} a\\~b}", "\\ {x} a\xa0" "b"},
        TextCase{"hexInAnsi", "{\\rtf1\\ansi caf\\'e9}", "caf\xe9"},
        TextCase{"hexEuro", "{\\rtf1 \\'80}", "\x80"},
        TextCase{"unicodeSkipsOne", "{\\rtf1 \\u233?t}", "\xe9t"},
        TextCase{"unicodeSkipsTwo", "{\\rtf1\\uc2 \\u233\\'3f\\'3ft}", "\xe9t"},
        TextCase{"unicodeNoSkip", "{\\rtf1\\uc0 \\u233 t}", "\xe9t"},
        TextCase{"unicodeNegative", "{\\rtf1 \\u-3913?}", "?"},  // U+F0B7 has no 1252 byte
        TextCase{"ignorableDestination", "{\\rtf1 a{\\*\\unknownthing hidden}b}", "ab"},
        TextCase{"unknownWordKeepsText", "{\\rtf1 a{\\unknownthing b}c}", "abc"},
        TextCase{"tablesShowNothing", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}", "x"},
        TextCase{"pictSkipped", "{\\rtf1 a{\\pict\\pngblip 89504e47{\\b}\\bin4 }}}}}b}", "ab"},
        TextCase{"binSkipsBraces", "{\\rtf1 a{\\*\\blob\\bin3 }}{}b}", "ab"},
        TextCase{"binBeyondEnd", "{\\rtf1 a\\bin999999 xyz", "a"},
        TextCase{"hiddenNotShown", "{\\rtf1 a{\\v secret}b}", "ab"},
        TextCase{"fieldResultShown", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}", "7"},
        TextCase{"tableRowsAsTabs", "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row c}", "a\tb\t\r\nc"},
        TextCase{"unbalancedOpen", "{\\rtf1 abc{\\b def", "abcdef"},
        TextCase{"braceTooMany", "{\\rtf1 abc}}}", "abc"},
        TextCase{"truncatedEscape", "{\\rtf1 a\\'4", "a"},
        TextCase{"symbols", "{\\rtf1 \\emdash\\bullet}", "\x97\x95"},
        TextCase{"emptyInput", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, FontCharsetDecidesTheCodePage) {
  // \fcharset204 selects Windows-1251, so \'e0\'e1 read as Cyrillic. Font 0 has no charset and
  // uses the ANSI code page 1252.
  auto doc = read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Cyr;}}\\f1 \\'e0\\'e1 \\f0 \\'e0}");
  EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("аб à"));
}

TEST(RtfReader, AnsiCodePageAppliesToFontsWithoutCharset) {
  // \ansicpg replaces 1252 for fonts without a charset, here with 1251.
  auto doc = read("{\\rtf1\\ansi\\ansicpg1251 \\'e0}");
  EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("а"));
}

TEST(RtfReader, DoubleByteCodePageJoinsHexPairs) {
  // \fcharset128 is Shift-JIS, a double-byte code page: the lead byte 0x82 waits for the next
  // \'hh, and the pair makes one character.
  auto doc = read("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'82\\'a0}");
  EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("あ"));
}

// Groups deeper than kMaxRtfDepth are skipped with their text. The reader still matches the
// braces, so after the 100000 closers it is back in the document group and shows "b".
TEST(RtfReader, NestingBeyondTheLimitIsSkippedWithoutRecursion) {
  std::string deep = "{\\rtf1 a";
  for (int i = 0; i < 100000; ++i) deep += "{";
  deep += "lost";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += "b}";
  auto doc = read(deep);
  EXPECT_EQ(plainText(*doc), "ab");
}

TEST(RtfReader, NestingUnderTheLimitIsRead) {
  std::string deep = "{\\rtf1 ";
  // kMaxRtfDepth - 5 nested groups plus the document group stay under the limit, so the innermost
  // text is kept.
  for (int i = 0; i < kMaxRtfDepth - 5; ++i) deep += "{";
  deep += "kept";
  for (int i = 0; i < kMaxRtfDepth - 5; ++i) deep += "}";
  deep += "}";
  EXPECT_EQ(plainText(*read(deep)), "kept");
}

// ---- links ----

struct LinkCase {
  const char* name;
  std::string rtf;
  QString text;
  QByteArray target;
};

class Links : public ::testing::TestWithParam<LinkCase> {};

// A link shows underlined in the defaults' link colour. Its hidden target is kept as a format
// property and is not laid out.
TEST_P(Links, DoubleUnderlineThenHiddenTextIsALink) {
  const LinkCase& c = GetParam();
  auto doc = read(c.rtf);
  QTextCharFormat f = formatOf(*doc, c.text);
  EXPECT_TRUE(f.isAnchor());
  EXPECT_EQ(f.property(kLinkTarget).toByteArray(), c.target);
  EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
  EXPECT_TRUE(f.fontUnderline());
  EXPECT_EQ(doc->toPlainText().count(c.text), 1) << "the target is not laid out";
}

// The hidden text must directly follow the double-underlined run; in the first row \plain ends the
// hidden run. A \'b6 in a target is kept as the raw byte. When the link text has several runs, the
// first run, "Cl", carries the target. A HYPERLINK field links its result, and its \l form stores
// the bookmark name with a leading colon.
INSTANTIATE_TEST_SUITE_P(
    Table, Links,
    ::testing::Values(
        LinkCase{"caretStyle", "{\\rtf1 go \\uldb Click\\v GotoPage \"Two\"\\plain  rest}", "Click", "GotoPage \"Two\""},
        LinkCase{"groups", "{\\rtf1 {\\uldb Click}{\\v :mark}}", "Click", ":mark"},
        LinkCase{"scriptBreakByte", "{\\rtf1 {\\uldb Two}{\\v SetVar \"[a]\" \"1\"\\'b6SetVar \"[b]\" \"2\"}}", "Two",
                 QByteArray("SetVar \"[a]\" \"1\"\xb6SetVar \"[b]\" \"2\"")},
        LinkCase{"formatInside", "{\\rtf1 {\\uldb Cl}{\\uldb\\b ick}{\\v t}}", "Cl", "t"},
        LinkCase{"hyperlinkField", "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x/\"}}{\\fldrslt{Web}}}}", "Web", "http://x/"},
        LinkCase{"hyperlinkFieldLocal", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"end\"}{\\fldrslt Jump}}}", "Jump", ":end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, LinksInARowKeepTheirOwnTargets) {
  // Each hidden run attaches to the link run right before it, so neighbouring links do not share
  // targets.
  auto doc = read("{\\rtf1 {\\uldb one}{\\v first}{\\uldb two}{\\v second}}");
  EXPECT_EQ(formatOf(*doc, "one").property(kLinkTarget).toByteArray(), "first");
  EXPECT_EQ(formatOf(*doc, "two").property(kLinkTarget).toByteArray(), "second");
}

TEST(RtfReader, HiddenTextAfterOtherTextIsNoLink) {
  // The visible "b" between the link run and the hidden run breaks the pairing, and the hidden
  // text stays out of the shown text.
  auto doc = read("{\\rtf1 {\\uldb a}b{\\v target}c}");
  EXPECT_FALSE(formatOf(*doc, "a").isAnchor());
  EXPECT_EQ(plainText(*doc), "abc");
}

TEST(RtfReader, BookmarksAreFoundByNameWithoutCase) {
  // The bookmark's position is that of its first character, the 's' of "second". Names are
  // compared without case, and an unknown name gives -1.
  auto doc = read("{\\rtf1 first\\par {\\*\\bkmkstart There}second{\\*\\bkmkend There}}");
  int at = findBookmark(*doc, "THERE");
  ASSERT_GE(at, 0);
  EXPECT_EQ(doc->characterAt(at), QChar('s'));
  EXPECT_EQ(findBookmark(*doc, "elsewhere"), -1);
}

// ---- what fields display ----

struct FieldCase {
  const char* name;
  std::string rtf;
  QString shown;  // the document's text
};

class FieldDisplays : public ::testing::TestWithParam<FieldCase> {};

// A field with a result shows that result. Without one, MACROBUTTON shows the text after the macro
// name, trimmed at both ends with inner blanks kept. HYPERLINK shows its address, PAGE and
// NUMPAGES show 1, and DATE shows the current date in its picture. SYMBOL maps Symbol-font codes
// (183 and 61623 to a bullet, 0x61 to alpha, 174 to an arrow) and takes other fonts' codes as they
// are. Bad numbers and unknown kinds show nothing.
TEST_P(FieldDisplays, ResultOrWhatTheInstructionDisplays) {
  // toPlainText joins paragraphs with "\n", which the expected texts use.
  EXPECT_EQ(read(GetParam().rtf)->toPlainText(), GetParam().shown);
}

// Placeholders of letter templates as an office suite writes them, and the other field kinds
// writers emit, with and without a result.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldDisplays,
    ::testing::Values(
        FieldCase{"macroButtonTemplate",
                  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Liberation Serif;}}\\pard\\plain "
                  "\\f0\\fs24 {\\field{\\*\\fldinst MACROBUTTON None Sender's name}}\\par "
                  "{\\field{\\*\\fldinst MACROBUTTON None Street}} {\\field{\\*\\fldinst MACROBUTTON None City}}}",
                  QStringLiteral("Sender's name\nStreet City")},
        FieldCase{"macroButtonGroupsAndBlanks",
                  "{\\rtf1 a {\\field{\\*\\fldinst { MACROBUTTON }{NoMacro  [Click here  and type]  }}{\\fldrslt }} b}",
                  QStringLiteral("a [Click here  and type] b")},
        FieldCase{"macroButtonCodePageAndUnicode",
                  "{\\rtf1\\ansi {\\field{\\*\\fldinst MACROBUTTON None Direcci\\'f3n del remitente}} "
                  "{\\field{\\*\\fldinst MACROBUTTON None Sender\\u8217\\'92s}}}",
                  QString::fromUtf8("Dirección del remitente Sender’s")},
        FieldCase{"macroButtonWithResult", "{\\rtf1 {\\field{\\*\\fldinst MACROBUTTON None Name}{\\fldrslt Ana}}}",
                  QStringLiteral("Ana")},
        FieldCase{"macroButtonWithoutText", "{\\rtf1 a{\\field{\\*\\fldinst MACROBUTTON None}}b}", QStringLiteral("ab")},
        FieldCase{"hyperlinkWithoutResult", "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}}.}",
                  QStringLiteral("see http://x.org/.")},
        FieldCase{"pageWithoutResult", "{\\rtf1 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt }} of "
                                       "{\\field{\\*\\fldinst NUMPAGES \\\\* ARABIC}}}",
                  QStringLiteral("Page 1 of 1")},
        FieldCase{"pageWithResult", "{\\rtf1 {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 3}}}", QStringLiteral("3")},
        FieldCase{"dateWithResult", "{\\rtf1 {\\field{\\*\\fldinst DATE \\\\@ \"dd/MM/yyyy\"}{\\fldrslt 01/02/2003}}}",
                  QStringLiteral("01/02/2003")},
        FieldCase{"dateWithoutResult", "{\\rtf1 {\\field{\\*\\fldinst DATE \\\\@ \"yyyy\"}}}",
                  QString::number(QDate::currentDate().year())},
        FieldCase{"symbolFontBullet", "{\\rtf1 {\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10 \\\\h}{\\fldrslt\\f3\\fs20}} x}",
                  QString::fromUtf8("• x")},
        FieldCase{"symbolPrivateUseAndGreek",
                  "{\\rtf1 {\\field{\\*\\fldinst SYMBOL 61623 \\\\f \"Symbol\" \\\\u}}{\\field{\\*\\fldinst SYMBOL 0x61 \\\\f \"Symbol\"}}"
                  "{\\field{\\*\\fldinst SYMBOL 174 \\\\f Symbol}}}",
                  QString::fromUtf8("•α→")},
        FieldCase{"symbolOtherFont", "{\\rtf1 {\\field{\\*\\fldinst SYMBOL 233 \\\\f \"Arial\"}}"
                                     "{\\field{\\*\\fldinst SYMBOL 8364 \\\\u}}}",
                  QString::fromUtf8("é€")},
        FieldCase{"symbolBadNumbers", "{\\rtf1 a{\\field{\\*\\fldinst SYMBOL x}}{\\field{\\*\\fldinst SYMBOL 99999999}}b}",
                  QStringLiteral("ab")},
        FieldCase{"refResult", "{\\rtf1 {\\field{\\*\\fldinst REF mark \\\\h}{\\fldrslt Chapter 2}}}",
                  QStringLiteral("Chapter 2")},
        FieldCase{"unknownKindWithoutResult", "{\\rtf1 a{\\field{\\*\\fldinst TOC \\\\o \"1-3\"}}b}", QStringLiteral("ab")},
        FieldCase{"emptyInstruction", "{\\rtf1 a{\\field{\\*\\fldinst }}{\\field}b}", QStringLiteral("ab")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, FieldDisplayKeepsTheFieldsFormat) {
  // The \b and \cf1 inside the field group reach its displayed text, and SYMBOL 74 in Wingdings
  // displays 'J' in that family.
  auto doc = read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a {\\field\\b\\cf1{\\*\\fldinst MACROBUTTON None Nombre}} "
                  "{\\field{\\*\\fldinst SYMBOL 74 \\\\f \"Wingdings\" \\\\s 12}}}");
  const QTextCharFormat name = formatOf(*doc, "Nombre");
  EXPECT_EQ(name.fontWeight(), QFont::Bold);
  EXPECT_EQ(name.foreground().color(), QColor(255, 0, 0));
  const QTextCharFormat symbol = formatOf(*doc, "J");
  EXPECT_EQ(symbol.fontFamilies().toStringList(), QStringList{"Wingdings"});
}

TEST(RtfReader, LinkFieldsWithoutResultAndReferencesToBookmarks) {
  // A HYPERLINK without a result shows its address as link text. The \l form with an empty result
  // shows the bookmark name, linked with a colon prefix. REF links only with \h.
  auto doc = read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}} "
                  "{\\field{\\*\\fldinst HYPERLINK \\\\l \"fin\"}{\\fldrslt }} "
                  "{\\field{\\*\\fldinst REF fin \\\\h}{\\fldrslt Final}} {\\field{\\*\\fldinst REF fin}{\\fldrslt Plain}}"
                  "\\par {\\*\\bkmkstart fin}End{\\*\\bkmkend fin}}");
  EXPECT_EQ(formatOf(*doc, "http://x.org/").property(kLinkTarget).toByteArray(), "http://x.org/");
  EXPECT_EQ(formatOf(*doc, "fin").property(kLinkTarget).toByteArray(), ":fin");
  EXPECT_EQ(formatOf(*doc, "Final").property(kLinkTarget).toByteArray(), ":fin");
  EXPECT_FALSE(formatOf(*doc, "Plain").isAnchor());
}

TEST(RtfReader, MergeFieldBecomesAField) {
  // A MERGEFIELD becomes a named field, and evaluation replaces its result "0" with what the
  // callback returns.
  auto doc = read("{\\rtf1 Score: {\\field{\\*\\fldinst MERGEFIELD [SCORE]}{\\fldrslt 0}} pts}");
  EXPECT_EQ(fieldNames(*doc), std::vector<std::string>{"[SCORE]"});
  evaluateFields(*doc, [](std::string_view) { return std::string("42"); });
  EXPECT_EQ(plainText(*doc), "Score: 42 pts");
}

}  // namespace

namespace {

// The last paragraph has no \par: it keeps the formats its text was read with, even when
// the group that set them closed first.
TEST(RtfReader, LastParagraphKeepsItsFormat) {
  // The cases cover \qr set in a group that closes before the end, \qr after a \par, \qr after
  // \pard with no text following, and \qr inside a group whose \par leaves an empty last
  // paragraph.
  for (const char* rtf : {"{\\rtf1\\qr last}", "{\\rtf1 {\\qr last}}", "{\\rtf1 one\\par\\qr last}",
                          "{\\rtf1\\qc one\\par\\pard\\qr}", "{\\rtf1 {\\qr one\\par}}"}) {
    auto doc = read(rtf);
    EXPECT_EQ(doc->lastBlock().blockFormat().alignment(), Qt::AlignRight) << rtf;
  }
}

}  // namespace
