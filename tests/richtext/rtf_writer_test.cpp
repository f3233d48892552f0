// RTF writer tests: every document the reader makes reads back from the writer's RTF to the
// same runs, formats, links, fields and bookmarks (a table of documents).
#include "richtext/document.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "richtext_app.h"

#include <iostream>

using namespace rivaze::richtext;

namespace {

using rivaze::richtext::test::ensureApp;

// Each call makes a new document, so the two reads of a round trip share no state. ensureApp runs
// before any QTextDocument is created, and Defaults{} gives the reader its default settings.
std::unique_ptr<QTextDocument> read(std::string_view rtf) {
  ensureApp();
  auto doc = std::make_unique<QTextDocument>();
  loadText(*doc, rtf, Defaults{});
  return doc;
}

// Everything the model keeps of a document, one line per paragraph and run.
std::string describe(const QTextDocument& doc) {
  // Renders the model as text so that a failed EXPECT_EQ prints the paragraph or run that differs.
  // Doubles go through std::to_string, so a 36-point margin prints as 36.000000, and values that
  // differ only past the sixth decimal compare equal.
  std::string out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat p = b.blockFormat();
    out += "P align=" + std::to_string(int(p.alignment())) + " li=" + std::to_string(p.leftMargin()) +
           " ri=" + std::to_string(p.rightMargin()) + " fi=" + std::to_string(p.textIndent()) +
           " sb=" + std::to_string(p.topMargin()) + " sa=" + std::to_string(p.bottomMargin()) +
           " sl=" + std::to_string(p.lineHeightType()) + "/" + std::to_string(p.lineHeight()) + " tabs=";
    for (const auto& t : p.tabPositions()) out += std::to_string(t.position) + ",";
    out += "\n";
    // Qt keeps adjacent text with identical character formats in one fragment. The run list
    // therefore shows how the model split the text, not how the source RTF grouped it.
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // Bold is recorded as weight >= QFont::Bold, so any heavier weight also prints 1. fg and bg
      // print "-" when the property is unset, so an explicit black is told apart from no colour at
      // all.
      out += "  '" + it.fragment().text().toStdString() + "' font=" +
             f.fontFamilies().toStringList().join(",").toStdString() + " size=" + std::to_string(f.fontPointSize()) +
             " b=" + std::to_string(f.fontWeight() >= QFont::Bold) + " i=" + std::to_string(f.fontItalic()) +
             " u=" + std::to_string(f.fontUnderline()) + " s=" + std::to_string(f.fontStrikeOut()) +
             " fg=" + (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name().toStdString() : "-") +
             " bg=" + (f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name().toStdString() : "-") +
             " anchor=" + std::to_string(f.isAnchor()) + " target=" + f.property(kLinkTarget).toByteArray().toStdString() +
             " field=" + f.property(kFieldName).toByteArray().toStdString() +
             " mark=" + f.property(kBookmark).toByteArray().toStdString() + "\n";
    }
  }
  return out;
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, WriterOutputReadsBackToTheSameDocument) {
  // Read the source, write it, and read the writer's output again. The RTF is streamed as the
  // failure message so a mismatch shows what the writer produced.
  auto first = read(GetParam());
  const std::string rtf = writeRtf(*first);
  auto second = read(rtf);
  EXPECT_EQ(describe(*second), describe(*first)) << rtf;
  // Writing the re-read document must give the same bytes, so the writer's output is stable after
  // one pass. Setting SHOW_RTF prints each output and its description.
  EXPECT_EQ(writeRtf(*second), rtf);
  if (qEnvironmentVariableIsSet("SHOW_RTF")) std::cout << rtf << "\n" << describe(*second);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(
        std::string("{\\rtf1 plain text}"),
        std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                    "\\f0\\fs28\\b bold \\i italic\\b0  \\ul under\\ulnone  \\strike gone\\strike0  \\f1\\cf1 red \\highlight2 marked}"),
        std::string("{\\rtf1\\qc\\li720\\ri360\\fi-180\\sb120\\sa240\\sl-300\\tx1440\\tx2880 centred\\par\\pard\\qr right\\par\\pard\\qj just}"),
        std::string("{\\rtf1 a\\tab b\\line c \\{braces\\} back\\\\slash caf\\'e9 \\u8364? \\u-3913?}"),
        std::string("{\\rtf1 {\\uldb Go}{\\v GotoPage \"x\"\\'b6SetVar \"[a]\" \"\\{1\\}\"} and {\\uldb\\b two}{\\uldb  parts}{\\v :mark}}"),
        std::string("{\\rtf1 Score {\\field{\\*\\fldinst MERGEFIELD [SCORE]}{\\fldrslt 12}} then [plain]}"),
        std::string("{\\rtf1 empty {\\field{\\*\\fldinst MERGEFIELD X}{\\fldrslt }} field}"),
        std::string("{\\rtf1 top\\par {\\*\\bkmkstart Here}there{\\*\\bkmkend Here} end}"),
        std::string("{\\rtf1\\deff0{\\fonttbl{\\f0 Zero;}}\\f0 zero \\f7 unknown font}"),
        std::string("{\\rtf1{\\fonttbl{\\f0 Caf\\'e9 \\'80 Sans;}}\\f0 accented font name}"),
        std::string("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"t\"}{\\fldrslt a {\\field{\\*\\fldinst MERGEFIELD N}{\\fldrslt v}} b}}}"),
        std::string("{\\rtf1 {\\uldb a{\\field{\\*\\fldinst MERGEFIELD N}{\\fldrslt v}}}{\\v t} after}"),
        std::string("not rtf at all\r\nsecond line"),
        std::string("")));

TEST(RtfWriter, FieldNamesWithQuotesAndBackslashes) {
  auto doc = read("{\\rtf1 [a \"b\" \\\\c] end}");
  makeVariableFields(*doc);
  // makeVariableFields turns the bracketed text into a field. The expected name is uppercased but
  // keeps its quotes and its single backslash, so the writer must escape both for the name to read
  // back.
  ASSERT_EQ(fieldNames(*doc), std::vector<std::string>{"[A \"B\" \\C]"});
  const std::string rtf = writeRtf(*doc);
  auto back = read(rtf);
  EXPECT_EQ(fieldNames(*back), fieldNames(*doc)) << rtf;
  EXPECT_EQ(writeRtf(*back), rtf);
}

TEST(RtfWriter, BookmarkOnAFieldStaysOnItsFirstCharacter) {
  auto doc = read("{\\rtf1 a {\\*\\bkmkstart B}[V] b}");
  makeVariableFields(*doc);
  evaluateFields(*doc, [](std::string_view) { return std::string("long value"); });
  EXPECT_EQ(plainText(*doc), "a long value b");
  // "a " is two characters, so position 2 is the 'l' that starts the evaluated value. The bookmark
  // stays on the field's first character after the text grows from "[V]" to "long value".
  EXPECT_EQ(findBookmark(*doc, "B"), 2);
  auto back = read(writeRtf(*doc));
  EXPECT_EQ(describe(*back), describe(*doc));
}

TEST(RtfWriter, EmptyFieldsStayFields) {
  auto doc = read("{\\rtf1 a [EMPTY] b}");
  makeVariableFields(*doc);
  evaluateFields(*doc, [](std::string_view) { return std::string(); });
  // An empty value leaves two spaces, yet the field must survive the round trip under its name so
  // a later evaluation can fill it.
  EXPECT_EQ(plainText(*doc), "a  b");
  auto back = read(writeRtf(*doc));
  EXPECT_EQ(fieldNames(*back), std::vector<std::string>{"[EMPTY]"});
  EXPECT_EQ(plainText(*back), "a  b");
  evaluateFields(*back, [](std::string_view) { return std::string("full"); });
  EXPECT_EQ(plainText(*back), "a full b");
}

TEST(RtfWriter, VariableFieldsKeepTheirNamesAndValues) {
  auto doc = read("{\\rtf1 Hello [NAME], [a[i]]!}");
  makeVariableFields(*doc);
  // The value "x}" holds a brace the writer must escape. "[a[i]]" shows that a name may contain
  // nested brackets and is uppercased as a whole.
  evaluateFields(*doc, [](std::string_view n) { return n == "[NAME]" ? std::string("Ana") : std::string("x}"); });
  auto back = read(writeRtf(*doc));
  EXPECT_EQ(plainText(*back), "Hello Ana, x}!");
  EXPECT_EQ(fieldNames(*back), (std::vector<std::string>{"[NAME]", "[A[I]]"}));
}

}  // namespace
