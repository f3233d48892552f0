// Rich-text engine speed on a generated 2 MB RTF document (paragraphs with bold, italic and
// coloured words, 500 variable references, 200 links): load with fields made and evaluated,
// then laid out at 600 px, against QTextDocument::setHtml of the same content laid out the
// same way, in one run; the reflow of the document through 50 frames (each share copied into
// a document of its own and written as RTF, as frames off screen keep it) against one layout;
// and a field update that keeps the length against a repaint.
#include "richtext/document.h"
#include "richtext/flow.h"
#include "richtext/rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace rivaze::richtext;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kParagraphs = 14000;
constexpr int kFields = 500;
constexpr int kLinks = 200;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Content {
  std::string rtf;
  QString html;
};

// The same paragraphs as RTF and as HTML.
Content generate() {
  Content c;
  c.rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red200\\green0\\blue0;}\\fs22 ";
  c.html = "<html><body style=\"font-family:'DejaVu Sans'; font-size:11pt\">";
  for (int i = 0; i < kParagraphs; ++i) {
    const std::string n = std::to_string(i);
    std::string words = "Paragraph " + n + " of the generated article holds plain words, ";
    c.rtf += words + "{\\b bold words} {\\i italic words} {\\cf1 red words} and more plain text to fill the line";
    c.html += QString::fromStdString("<p>" + words + "<b>bold words</b> <i>italic words</i> "
                                     "<span style=\"color:#c80000\">red words</span> and more plain text to fill the line");
    if (i % (kParagraphs / kFields) == 0 && i / (kParagraphs / kFields) < kFields) {
      c.rtf += " [V" + n + "]";
      c.html += QString::fromStdString(" value" + n);
    }
    if (i % (kParagraphs / kLinks) == 0) {
      c.rtf += " {\\uldb link " + n + "}{\\v GotoPage \"P" + n + "\"}";
      c.html += QString::fromStdString(" <a href=\"P" + n + "\">link " + n + "</a>");
    }
    c.rtf += ".\\par\n";
    c.html += ".</p>\n";
  }
  c.rtf += "}";
  c.html += "</body></html>";
  return c;
}

std::string fieldValue(std::string_view name) {
  return "value" + std::string(name.substr(2, name.size() - 3));
}

// Seconds to load and lay out the RTF, and the document.
double loadOurs(const Content& c, QTextDocument& doc) {
  auto t0 = Clock::now();
  loadText(doc, c.rtf, Defaults{QFont(QStringLiteral("DejaVu Sans"), 11), Qt::black, Qt::blue});
  makeVariableFields(doc);
  evaluateFields(doc, fieldValue);
  doc.setTextWidth(600);
  (void)doc.size();
  return seconds(t0, Clock::now());
}

double loadHtml(const Content& c, QTextDocument& doc) {
  auto t0 = Clock::now();
  doc.documentLayout()->setPaintDevice(nullptr);
  doc.setDocumentMargin(0);
  doc.setHtml(c.html);
  doc.setTextWidth(600);
  (void)doc.size();
  return seconds(t0, Clock::now());
}

// Seconds to lay out a loaded document at 600 px.
double layoutOnce(QTextDocument& doc) {
  auto t0 = Clock::now();
  doc.setTextWidth(600);
  (void)doc.size();
  return seconds(t0, Clock::now());
}

// Seconds to pour a loaded document through `frames` frames 600 px wide, each high enough
// that together they hold the whole text; each share becomes a document and its RTF.
// The share of the middle frame is kept in `middle`.
double reflowThrough(QTextDocument& doc, int frames, double totalHeight, std::size_t& rtfBytes, int& filled,
                     QTextDocument& middle) {
  auto t0 = Clock::now();
  rtfBytes = 0;
  Pouring how;
  how.frames = frames;
  how.areaOf = [&](int) { return QSizeF(600, totalHeight / frames + 40); };
  how.take = [&](int i, const QTextDocument& source, int from, int to) {
    QTextDocument share;
    copyRange(source, from, to, i == frames / 2 ? middle : share);
    rtfBytes += writeRtf(i == frames / 2 ? middle : share).size();
  };
  how.overflowed = [](int) { return true; };
  filled = pour(doc, how);
  return seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const Content c = generate();
  {
    QTextDocument warm1, warm2;
    loadOurs(c, warm1);
    loadHtml(c, warm2);
  }
  QTextDocument ours, html;
  const double tOurs = loadOurs(c, ours);
  const double tHtml = loadHtml(c, html);
  std::printf("document: %.1f MB RTF, %d paragraphs, %zu fields, %d links\n", c.rtf.size() / 1048576.0,
              kParagraphs, fieldNames(ours).size(), kLinks);
  std::printf("load + layout at 600 px, ours:     %8.3f s (%d px high)\n", tOurs, int(ours.size().height()));
  std::printf("setHtml + layout at 600 px:        %8.3f s (%d px high)\n", tHtml, int(html.size().height()));
  std::printf("ratio load (ours / setHtml):       %8.2f\n", tOurs / tHtml);

  // One field changes to a value of the same length, against a repaint of a 600x400 view.
  QImage view(600, 400, QImage::Format_ARGB32_Premultiplied);
  constexpr int kRounds = 20;
  (void)evaluateFields(ours, fieldValue, "[NONE]");  // the field index is made once
  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i)
    evaluateFields(ours, [i](std::string_view) { return std::string(i % 2 ? "valueXXX" : "valueYYY"); }, "[V13972]");
  for (int i = 0; i < kRounds; ++i)
    evaluateFields(ours, [i](std::string_view n) { return i % 2 ? fieldValue(n) : std::string(fieldValue(n).size(), 'z'); },
                   "[V7000]");
  auto t1 = Clock::now();
  auto s0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) evaluateFields(ours, fieldValue, "[NONE]");
  std::printf("field look-up finding nothing:     %8.5f s each\n", seconds(s0, Clock::now()) / kRounds);
  auto r0 = Clock::now();
  for (int i = 0; i < kRounds * 2; ++i) {
    QPainter p(&view);
    paintDocument(p, ours, QRectF(0, 0, 600, 400), Qt::black, 20000);
  }
  auto r1 = Clock::now();
  std::printf("equal-length field update:         %8.5f s each\n", seconds(t0, t1) / (2 * kRounds));
  std::printf("repaint of a 600x400 view:         %8.5f s each\n", seconds(r0, r1) / (2 * kRounds));
  std::printf("ratio field update (ours / repaint): %6.2f\n", seconds(t0, t1) / seconds(r0, r1));
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT richtext.field_update_vs_repaint %.3f <=2\n", seconds(t0, t1) / seconds(r0, r1));

  // The reflow through 50 frames against one layout, each on a freshly loaded document.
  constexpr int kFrames = 50;
  const Defaults defaults{QFont(QStringLiteral("DejaVu Sans"), 11), Qt::black, Qt::blue};
  QTextDocument forLayout, forReflow;
  loadText(forLayout, c.rtf, defaults);
  loadText(forReflow, c.rtf, defaults);
  makeVariableFields(forReflow);  // the source of a chain holds its fields, evaluated
  evaluateFields(forReflow, fieldValue);
  const double tLayout = layoutOnce(forLayout);
  std::size_t rtfBytes = 0;
  int filled = 0;
  QTextDocument middle;
  const double tReflow = reflowThrough(forReflow, kFrames, forLayout.size().height(), rtfBytes, filled, middle);
  std::printf("one layout at 600 px:              %8.3f s\n", tLayout);
  std::printf("reflow through %d frames:          %8.3f s (%d frames filled, %.1f MB RTF kept)\n", kFrames, tReflow,
              filled, rtfBytes / 1048576.0);
  std::printf("ratio reflow (50 frames / layout): %8.2f\n", tReflow / tLayout);

  // A linked frame's field keeping its length: changed in the frame's own document only.
  middle.setTextWidth(600);
  const std::vector<std::string> names = fieldNames(middle);
  if (!names.empty()) {
    const std::string name = names.front();
    auto f0 = Clock::now();
    for (int i = 0; i < kRounds * 2; ++i)
      evaluateFields(middle, [i](std::string_view n) { return i % 2 ? fieldValue(n) : std::string(fieldValue(n).size(), 'z'); },
                     name);
    auto f1 = Clock::now();
    for (int i = 0; i < kRounds * 2; ++i) {
      QPainter p(&view);
      paintDocument(p, middle, QRectF(0, 0, 600, 400), Qt::black);
    }
    auto f2 = Clock::now();
    std::printf("frame field update (%d fields in the frame): %8.5f s, frame repaint %8.5f s, ratio %6.2f\n",
                static_cast<int>(names.size()), seconds(f0, f1) / (2 * kRounds), seconds(f1, f2) / (2 * kRounds),
                seconds(f0, f1) / seconds(f1, f2));
  }
  return 0;
}
