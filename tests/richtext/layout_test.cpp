// Layout and drawing: line breaks are those of a 96-dpi device whatever the device drawn on,
// documents draw inside their rectangle only, scrolled by the given offset, in the default
// colour where the text has none.
#include "richtext/document.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "richtext_app.h"

using namespace rivaze::richtext;

namespace {

using rivaze::richtext::test::ensureApp;

const QString kText = QStringLiteral(
    "Los artículos muestran texto con formato, con barras de desplazamiento, enlaces y campos que "
    "siguen a sus variables, en varias líneas de un ancho fijo.");

QImage deviceAt(int dpi) {
  QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
  img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  return img;
}

// Where the lines of a paragraph start when laid out on a device at a width.
std::vector<int> lineStarts(const QFont& font, QPaintDevice* device, qreal width) {
  QTextLayout layout(kText, font, device);
  layout.beginLayout();
  std::vector<int> out;
  for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
    l.setLineWidth(width);
    out.push_back(l.textStart());
  }
  layout.endLayout();
  return out;
}

std::vector<int> lineStarts(QTextDocument& doc) {
  std::vector<int> out;
  QTextLayout* l = doc.begin().layout();
  for (int i = 0; i < l->lineCount(); ++i) out.push_back(l->lineAt(i).textStart());
  return out;
}

Defaults defaults() {
  Defaults d;
  d.font = QFont(QStringLiteral("DejaVu Sans"), 11);
  return d;
}

TEST(Layout, LineBreaksAreThoseOfA96DpiDeviceWhateverItDrawsOn) {
  ensureApp();
  QTextDocument doc;
  loadPlain(doc, kText.toLatin1().toStdString(), defaults());
  ASSERT_EQ(doc.toPlainText(), kText);
  QImage at96 = deviceAt(96), at144 = deviceAt(144);
  const auto expected = lineStarts(defaults().font, &at96, 300);
  ASSERT_GT(expected.size(), 2u);
  ASSERT_NE(lineStarts(defaults().font, &at144, 300), expected) << "the devices must differ for the test to tell";
  QPainter p(&at144);
  paintDocument(p, doc, QRectF(0, 0, 300, 200), Qt::black);
  p.end();
  EXPECT_EQ(lineStarts(doc), expected);
}

// The ink of a drawn document: its bounding box on a white image.
QRect inkBox(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(Layout, DrawingStaysInsideItsRectangleAndScrolls) {
  ensureApp();
  QTextDocument doc;
  loadText(doc, "{\\rtf1\\fs24 one\\par two\\par three\\par four\\par five\\par six\\par seven}", defaults());
  QImage img = deviceAt(96);
  QPainter p(&img);
  paintDocument(p, doc, QRectF(50, 40, 200, 50), Qt::black);
  p.end();
  const QRect box = inkBox(img);
  EXPECT_TRUE(QRect(50, 40, 200, 50).contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  EXPECT_GT(box.height(), 40);  // the rectangle is full: lines beyond it are cut

  QImage scrolled = deviceAt(96);
  QPainter q(&scrolled);
  const qreal lineTop3 = lineTop(doc, doc.toPlainText().indexOf("three"));
  ASSERT_GT(lineTop3, 0);
  paintDocument(q, doc, QRectF(50, 40, 200, 50), Qt::black, lineTop3);
  q.end();
  EXPECT_NE(scrolled, img);
  // Scrolled to "three", the first line drawn is the one "three" had at that offset before.
  QImage plain = deviceAt(96);
  QPainter r(&plain);
  paintDocument(r, doc, QRectF(50, 40 - lineTop3, 200, 50 + lineTop3), Qt::black);
  r.end();
  EXPECT_EQ(scrolled.copy(50, 40, 200, 50), plain.copy(50, 40, 200, 50));
}

TEST(Layout, TextWithoutColourTakesTheDefault) {
  ensureApp();
  QTextDocument doc;
  loadText(doc, "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\fs48 HH\\cf1 HH}", defaults());
  QImage img = deviceAt(96);
  QPainter p(&img);
  paintDocument(p, doc, QRectF(0, 0, 400, 100), QColor(255, 0, 0));
  p.end();
  int red = 0, blue = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) {
      red += img.pixel(x, y) == qRgb(255, 0, 0);
      blue += img.pixel(x, y) == qRgb(0, 0, 255);
    }
  EXPECT_GT(red, 50);
  EXPECT_GT(blue, 50);
}

}  // namespace
