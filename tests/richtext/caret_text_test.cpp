// Caret-coded text: the exact RTF of each code (a table), line reading with and without word
// wrap, and the converted documents as the reader shows them (bold, colours, links with
// script line breaks, bookmarks with hidden markers, escaped names).
#include "richtext/caret_text.h"
#include "richtext/document.h"
#include "richtext/rtf_reader.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext_app.h"

using namespace rivaze::richtext;

namespace {

using rivaze::richtext::test::ensureApp;

// Each paragraph the converter writes opens with an alignment word and then this text, which ends
// in \fs awaiting a size; the tests append "20 ", the half-point size that ^f also writes.
const std::string kPrefix = "\\li0\\fi0\\ri0\\sb0\\sl\\sa0 \\plain\\f0\\fs";

// The converted text without its header and closing brace.
std::string body(std::string_view text, bool wrap) {
  // The header ends with the last tab stop "\tx10080 ", so the body starts just after its first
  // occurrence. The closing '}' is left out by taking one character less: "{…\tx10080 X}" gives
  // "X".
  std::string rtf = caretTextToRtf(text, wrap);
  const std::string tabs = "\\tx10080 ";
  std::size_t at = rtf.find(tabs);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(rtf.back(), '}');
  return rtf.substr(at + tabs.size(), rtf.size() - at - tabs.size() - 1);
}

struct CodeCase {
  const char* name;
  std::string text;  // one line, no word wrap
  std::string rtf;   // what follows the first prefix, before "\par "
};

class CaretCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CaretCodes, WriteTheirRtf) {
  const CodeCase& c = GetParam();
  // Every row is one line without word wrap, so its body is one left-aligned paragraph at the
  // default size, closed by "\par ".
  EXPECT_EQ(body(c.text, false), "\\ql" + kPrefix + "20 " + c.rtf + "\\par ");
}

// Sizes are doubled into half-points, and all digits are taken (^F123 gives \fs246), clamped
// between \fs2 and \fs3276. ^S, ^s, ^T and ^t each write one \tab, with ^T dropping its digits. In
// a link the text before '=' shows and the rest is hidden; unquoted bars become \'b6 and quoted
// ones stay.
INSTANTIATE_TEST_SUITE_P(
    Table, CaretCodes,
    ::testing::Values(
        CodeCase{"bold", "^Bx^b", "\\b x\\b0 "},
        CodeCase{"italic", "^Ix^i", "\\i x\\i0 "},
        CodeCase{"underline", "^Ux^u", "\\ul x\\ulnone "},
        CodeCase{"strike", "^Xx^x", "\\strike x\\strike0 "},
        CodeCase{"size", "^F12x", "\\fs24 x"},
        CodeCase{"sizeDigitsAllCount", "^F123", "\\fs246 "},
        CodeCase{"sizeKeepsTheBlankAfter", "a^F12 b", "a\\fs24  b"},
        CodeCase{"sizeNegativeClamped", "^F-4x", "\\fs2 x"},
        CodeCase{"sizeHugeClamped", "^F99999999999x", "\\fs3276 x"},
        CodeCase{"sizeWithoutDigits", "^Fx", "x"},
        CodeCase{"sizeReset", "^f", "\\fs20 "},
        CodeCase{"colour", "^P9x^p", "\\cf9 x\\cf0 "},
        CodeCase{"tabs", "a^Sb^T12c^sd^te", "a\\tab b\\tab c\\tab d\\tab e"},
        CodeCase{"literalCaret", "a^^b", "a^b"},
        CodeCase{"caretAtEnd", "a^", "a^"},
        CodeCase{"unknownDropped", "a^Qb", "ab"},
        CodeCase{"escapes", "\\{}", "\\\\\\{\\}"},
        CodeCase{"link", "^Lgo=GotoPage \"a|b\" | x^l", "\\uldb go\\v GotoPage \"a|b\" \\'b6 x\\plain\\f0\\fs20 "},
        CodeCase{"linkEndOutside", "^lx", "x"},
        CodeCase{"bookmark", "^Mend^m", "{\\*\\bkmkstart end}\\shad <B>{\\*\\bkmkend end}\\plain\\f0\\fs20 "},
        CodeCase{"bookmarkNameEscaped", "^Ma}b^m", "{\\*\\bkmkstart a\\}b}\\shad <B>{\\*\\bkmkend a\\}b}\\plain\\f0\\fs20 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaretText, HeaderHoldsTheSixteenColoursAndTabStops) {
  // With empty text and word wrap nothing follows the header: the last tab stop is followed
  // directly by the document's closing brace.
  std::string rtf = caretTextToRtf("", true);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deflang1033{\\colortbl\\red0\\green0\\blue0;\\red128\\green0\\blue0;", 0), 0u);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;\\red0\\green255\\blue0;"), std::string::npos);  // 9 and 10
  EXPECT_NE(rtf.find("\\red255\\green255\\blue255;}\\tx1440\\tx2880\\tx4320\\tx5760\\tx7200\\tx8640\\tx10080 }"),
            std::string::npos);
}

TEST(CaretText, WordWrapJoinsLinesAndEmptyLinesEndParagraphs) {
  // With word wrap a line ends in a blank instead of \par, so lines join into one paragraph, and
  // an empty line writes a bare prefix and "\par\r\n". Without wrap each line is its own
  // paragraph.
  EXPECT_EQ(body("one\r\ntwo\r\n\r\nthree", true),
            "\\ql" + kPrefix + "20 one \\ql" + kPrefix + "20 two \\ql" + kPrefix + "20 \\par\r\n\\ql" + kPrefix +
                "20 three ");
  EXPECT_EQ(body("one\r\ntwo", false), "\\ql" + kPrefix + "20 one\\par \\ql" + kPrefix + "20 two\\par ");
}

TEST(CaretText, AlignmentChangesTheFollowingPrefixes) {
  // The first line's prefix is already written when ^C is read, so centring starts with "b". The
  // ^c after "b" waits for the empty line, which is still centred, and "c" is left-aligned again.
  EXPECT_EQ(body("^Ca\r\nb^c\r\n\r\nc", true),
            "\\ql" + kPrefix + "20 a \\qc" + kPrefix + "20 b \\qc" + kPrefix + "20 \\par\r\n\\ql" + kPrefix + "20 c ");
  // Before anything of the paragraph is written ^c takes effect for the next line; after
  // text only at the next empty line.
  EXPECT_EQ(body("^G\r\n^cx\r\ny", false),
            "\\ql" + kPrefix + "20 \\par \\qr" + kPrefix + "20 x\\par \\ql" + kPrefix + "20 y\\par ");
  EXPECT_EQ(body("^G\r\nx^c\r\ny\r\n\r\nz", false),
            "\\ql" + kPrefix + "20 \\par \\qr" + kPrefix + "20 x\\par \\qr" + kPrefix + "20 y\\par \\qr" + kPrefix +
                "20 \\par\r\n\\ql" + kPrefix + "20 z\\par ");
}

TEST(CaretText, LongLinesAreCutAtTheBufferCap) {
  std::string text(40000, 'a');
  std::string rtf = caretTextToRtf(text, false);
  // A 40000-character line is written as 32768 characters, the cap, and then 7232 more in a second
  // paragraph. The blank before the rest ends the next prefix.
  EXPECT_NE(rtf.find(std::string(32768, 'a') + "\\par "), std::string::npos);
  EXPECT_NE(rtf.find(" " + std::string(40000 - 32768, 'a') + "\\par }"), std::string::npos);
}

// ---- as shown ----

std::unique_ptr<QTextDocument> shown(std::string_view text, bool wrap = true) {
  // The application must exist before the document lays out text. The same defaults both prepare
  // the document and guide the reader.
  ensureApp();
  auto doc = std::make_unique<QTextDocument>();
  Defaults d;
  prepareDocument(*doc, d);
  readRtf(*doc, caretTextToRtf(text, wrap), d);
  return doc;
}

QTextCharFormat formatOf(QTextDocument& doc, const QString& probe) {
  QTextCursor c = doc.find(probe);
  QTextCursor at(&doc);
  // A cursor's charFormat is that of the character before its position, so one past the match
  // start gives the probe's first character.
  at.setPosition(c.selectionStart() + 1);
  return at.charFormat();
}

TEST(CaretText, BoldAndColouredWordsShow) {
  auto doc = shown("plain ^Bbold^b and ^P9red^p text");
  // The trailing blank comes from word wrap, which ends the single line with a blank.
  EXPECT_EQ(plainText(*doc), "plain bold and red text ");
  EXPECT_EQ(formatOf(*doc, "bold").fontWeight(), QFont::Bold);
  EXPECT_EQ(formatOf(*doc, "plain").fontWeight(), QFont::Normal);
  EXPECT_EQ(formatOf(*doc, "red").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(formatOf(*doc, "text").foreground().color(), QColor(0, 0, 0));
  for (const char* word : {"plain", "bold", "red", "text"})
    EXPECT_FALSE(formatOf(*doc, word).hasProperty(QTextFormat::BackgroundBrush)) << word;
}

TEST(CaretText, LinkTargetsKeepQuotedBarsAndBreakOnOthers) {
  auto doc = shown("^LClick=SetVar \"[a]\" \"x|y\"|Exit^l after");
  EXPECT_EQ(plainText(*doc), "Click after ");
  QTextCharFormat f = formatOf(*doc, "Click");
  EXPECT_TRUE(f.isAnchor());
  // The unquoted bar before Exit became byte 0xB6, while the bar inside quotes stayed.
  EXPECT_EQ(f.property(kLinkTarget).toByteArray(), QByteArray("SetVar \"[a]\" \"x|y\"\xb6" "Exit"));
}

TEST(CaretText, BookmarksAreFoundAndTheirMarkersHidden) {
  auto doc = shown("top\r\n\r\n^MThere^mtarget line");
  // The empty line ends the first paragraph and the shadowed marker is hidden, so only "top " and
  // the target line show.
  EXPECT_EQ(plainText(*doc), "top \r\ntarget line ");
  // The lookup ignores letter case, since the bookmark was written as "There".
  int at = findBookmark(*doc, "there");
  ASSERT_GE(at, 0);
  EXPECT_EQ(doc->characterAt(at), QChar('t'));
  EXPECT_GT(at, 3);
}

TEST(CaretText, UnclosedBookmarkEndsWithItsLine) {
  // Without ^m, the bookmark is ended and the format reset at the end of its line, before the
  // \par.
  EXPECT_EQ(body("^Mopen\r\nnext", false),
            "\\ql" + kPrefix + "20 {\\*\\bkmkstart open}\\shad <B>{\\*\\bkmkend open}\\plain\\f0\\fs20 \\par \\ql" +
                kPrefix + "20 next\\par ");
  auto doc = shown("^Mopen\r\nnext line");
  // The first line holds only the hidden marker, so it shows as nothing but its joining blank.
  EXPECT_EQ(plainText(*doc), " next line ");
  EXPECT_GE(findBookmark(*doc, "open"), 0);
}

TEST(CaretText, OnlyTxtNamesAreConverted) {
  // The .txt suffix is matched regardless of case; a name that is only "txt", without the dot,
  // does not count.
  EXPECT_TRUE(isCaretTextName("notes.TXT"));
  EXPECT_TRUE(isCaretTextName("a.txt"));
  EXPECT_FALSE(isCaretTextName("a.rtf"));
  EXPECT_FALSE(isCaretTextName("txt"));
}

}  // namespace
