// Feeds arbitrary bytes to the rich-text engine as a document: reads it (RTF or plain), lays it
// out and paints it, turns its variable references into fields, evaluates them, exports the
// plain text, and writes it as RTF, which must read back to a document written the same way.
#include "richtext/document.h"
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
  const std::string rtf = rivaze::richtext::writeRtf(doc);
  QTextDocument back;
  rivaze::richtext::loadText(back, rtf, defaults);
  if (rivaze::richtext::writeRtf(back) != rtf) std::abort();
  return 0;
}
