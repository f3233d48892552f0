// Text poured through frames: every frame's share fits its frame at its width, the shares
// follow one another without a gap or a repeat, and formats, links and fields go along.
#include "richtext/document.h"
#include "richtext/flow.h"
#include "richtext_app.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rivaze::richtext;

namespace {

// Thirty numbered paragraphs of varying length, a link in paragraph 3, a field in 20.
std::string sampleRtf() {
  std::string rtf = "{\\rtf1\\fs24 ";
  for (int i = 0; i < 30; ++i) {
    rtf += "p" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 6, 'w') + " words to wrap at times";
    if (i == 3) rtf += " {\\uldb go}{\\v :there}";
    if (i == 20) rtf += " [score]";
    rtf += "\\par ";
  }
  return rtf + "}";
}

struct Share {
  std::unique_ptr<QTextDocument> doc;
  QSizeF area;
};

// Pours the sample through frames of these sizes; the shares in frame order.
std::vector<Share> pourSample(const std::vector<QSizeF>& frames) {
  test::ensureApp();
  QTextDocument source;
  loadText(source, sampleRtf(), Defaults{});
  makeVariableFields(source);
  std::vector<Share> shares(frames.size());
  Pouring how;
  how.frames = static_cast<int>(frames.size());
  how.areaOf = [&](int i) { return frames[static_cast<std::size_t>(i)]; };
  how.take = [&](int i, const QTextDocument& src, int from, int to) {
    auto doc = std::make_unique<QTextDocument>();
    copyRange(src, from, to, *doc);
    shares[static_cast<std::size_t>(i)] = {std::move(doc), frames[static_cast<std::size_t>(i)]};
  };
  how.overflowed = [](int) { return true; };
  pour(source, how);
  return shares;
}

// The paragraph numbers a share holds, in order ("pN" at a paragraph's start).
std::vector<int> numbersOf(const QTextDocument& doc) {
  std::vector<int> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.text().startsWith(u'p')) out.push_back(b.text().mid(1).split(u'w').first().split(u' ').first().toInt());
  return out;
}

TEST(Flow, SharesFitTheirFramesAndFollowOneAnother) {
  struct Case {
    const char* name;
    std::vector<QSizeF> frames;
  };
  const Case cases[] = {
      {"same widths", {{200, 120}, {200, 120}, {200, 120}}},
      {"widths change", {{120, 150}, {300, 80}, {160, 200}}},
      {"a frame too low for a line", {{200, 100}, {200, 3}, {200, 100}}},
      {"one frame holds all", {{400, 5000}, {200, 100}}},
  };
  for (const Case& c : cases) {
    const std::vector<Share> shares = pourSample(c.frames);
    std::string all;
    int next = 0;
    for (const Share& s : shares) {
      if (!s.doc) continue;
      s.doc->setTextWidth(s.area.width());
      // (An empty share still has its one empty line.)
      if (!plainText(*s.doc).empty()) EXPECT_LE(s.doc->size().height(), s.area.height() + 1) << c.name;
      for (int n : numbersOf(*s.doc)) {
        // A paragraph cut between frames starts the next one without its number.
        EXPECT_EQ(n, next) << c.name;
        next = n + 1;
      }
      all += plainText(*s.doc) + "\r\n";
    }
    EXPECT_NE(all.find("p0"), std::string::npos) << c.name;
    if (c.frames.front().height() > 1000) {
      EXPECT_EQ(next, 30) << c.name;
      EXPECT_FALSE(shares[1].doc) << c.name;  // nothing was left for it
    }
    EXPECT_EQ(shares[1].doc && c.frames[1].height() < 10 ? plainText(*shares[1].doc) : std::string(), "") << c.name;
  }
}

TEST(Flow, LinksAndFieldsTravelWithTheirShares) {
  const std::vector<Share> shares = pourSample({{150, 100}, {150, 100}, {150, 100}, {150, 2000}});
  int links = 0, fields = 0;
  for (const Share& s : shares) {
    if (!s.doc) continue;
    for (QTextBlock b = s.doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().property(kLinkTarget).toByteArray() == ":there") ++links;
      }
    fields += static_cast<int>(fieldNames(*s.doc).size());
  }
  EXPECT_EQ(links, 1);
  EXPECT_EQ(fields, 1);
}

TEST(Flow, CutsBeforeTheFirstLinePassingTheBottom) {
  test::ensureApp();
  QTextDocument doc;
  loadText(doc, "{\\rtf1\\fs24 a\\par b\\par c\\par d\\par}", Defaults{});
  doc.setTextWidth(200);
  const double line = lineTopAt(doc, doc.findBlockByNumber(1).position());
  ASSERT_GT(line, 0);
  EXPECT_EQ(overflowPosition(doc, 0, line * 2), doc.findBlockByNumber(2).position());
  EXPECT_EQ(overflowPosition(doc, 0, line * 2 - 1), doc.findBlockByNumber(1).position());
  // The last paragraph mark leaves an empty paragraph: five lines in all.
  EXPECT_EQ(overflowPosition(doc, doc.findBlockByNumber(2).position(), line * 5 + 10), -1);
  EXPECT_EQ(overflowPosition(doc, doc.findBlockByNumber(2).position(), line * 5 - 1), doc.findBlockByNumber(4).position());
  EXPECT_EQ(overflowPosition(doc, 0, 0), 0);  // not even the first line fits
}

}  // namespace
