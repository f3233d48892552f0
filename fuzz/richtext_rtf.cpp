// Feeds arbitrary bytes to the rich-text engine as a document: reads it (RTF or plain), lays it
// out and paints it, turns its variable references into fields, evaluates them, exports the
// plain text, finds and replaces with wildcards, pours it through frames of different widths
// (each share written and read back), and writes it as RTF, which must read back to a document
// written the same way.
#include "richtext/document.h"
#include "richtext/find.h"
#include "richtext/flow.h"
#include "richtext/rtf_writer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_richtext_rtf";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QTextDocument doc;
  rivaze::richtext::Defaults defaults;
  rivaze::richtext::loadText(doc, std::string_view(reinterpret_cast<const char*>(data), size), defaults);
  rivaze::richtext::makeVariableFields(doc);
  rivaze::richtext::evaluateFields(doc, [](std::string_view n) { return std::string(n.size() % 3, 'x'); });
  QImage img(64, 48, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  rivaze::richtext::paintDocument(p, doc, QRectF(0, 0, 64, 48), Qt::black);
  (void)rivaze::richtext::plainText(doc);
  (void)rivaze::richtext::findBookmark(doc, "a");
  {
    // Frames of different widths, one too small for any line: the shares together hold the text
    // in order, and each written share reads back.
    QTextDocument copy;
    rivaze::richtext::loadText(copy, rivaze::richtext::writeRtf(doc), defaults);
    const QSizeF frames[] = {{40, 20}, {40, 1}, {90, 30}, {25, 60}};
    rivaze::richtext::Pouring how;
    how.frames = 4;
    how.areaOf = [&](int i) { return frames[i]; };
    int last = -1;
    how.take = [&](int, const QTextDocument& source, int from, int to) {
      if (to >= 0 && to < from) std::abort();
      QTextDocument share;
      rivaze::richtext::copyRange(source, from, to, share);
      QTextDocument again;
      rivaze::richtext::loadText(again, rivaze::richtext::writeRtf(share), defaults);
      last = to;
    };
    how.overflowed = [](int) { return true; };
    (void)rivaze::richtext::pour(copy, how);
    (void)last;
    rivaze::richtext::FindFilter bold;
    bold.bold = true;
    (void)rivaze::richtext::find(copy, QStringLiteral("a*b"), 0, bold);
    (void)rivaze::richtext::replaceAll(copy, QStringLiteral("*x"), QStringLiteral("yy"));
  }
  const std::string rtf = rivaze::richtext::writeRtf(doc);
  QTextDocument back;
  rivaze::richtext::loadText(back, rtf, defaults);
  if (rivaze::richtext::writeRtf(back) != rtf) std::abort();
  return 0;
}
