// Pictures in RTF: PNG, JPEG and device-independent bitmaps become images of the document at
// their wanted size; other kinds, broken data and the text-only alternative show nothing; the
// writer's pictures read back the same.
#include "richtext/document.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include "richtext_app.h"

using namespace rivaze::richtext;

namespace {

using rivaze::richtext::test::ensureApp;

// A 6x4 picture, red, in a file format, as hexadecimal text.
std::string pictureHex(const char* format, bool dib = false) {
  ensureApp();
  QImage img(6, 4, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  // A BMP file starts with a 14-byte file header; what remains is the device-independent bitmap
  // that \dibitmap carries.
  if (dib) data = data.mid(14);  // a bitmap without its file header
  return data.toHex().toStdString();
}

std::unique_ptr<QTextDocument> read(const std::string& rtf) {
  ensureApp();
  auto doc = std::make_unique<QTextDocument>();
  loadText(*doc, rtf, Defaults{});
  return doc;
}

// The images of a document: their formats, in order.
std::vector<QTextImageFormat> images(const QTextDocument& doc) {
  // One entry is pushed per character of an image fragment, because neighbouring images with equal
  // formats can share one fragment.
  std::vector<QTextImageFormat> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        for (int i = 0; i < it.fragment().length(); ++i) out.push_back(it.fragment().charFormat().toImageFormat());
  return out;
}

// count is the number of images expected; width and height belong to the first one, in document
// pixels.
struct PictureCase {
  const char* name;
  std::string rtf;
  int count;
  qreal width, height;
};

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, BecomeImagesOrNothing) {
  const PictureCase& c = GetParam();
  auto doc = read(c.rtf);
  const auto found = images(*doc);
  ASSERT_EQ(static_cast<int>(found.size()), c.count) << c.rtf.substr(0, 80);
  // Cases that must show nothing stop after the count.
  if (!c.count) return;
  EXPECT_EQ(found[0].width(), c.width);
  EXPECT_EQ(found[0].height(), c.height);
  // The name in the image format is the key of the image resource stored in the document.
  const QImage img = doc->resource(QTextDocument::ImageResource, QUrl(found[0].name())).value<QImage>();
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(6, 4));
  const QColor px(img.pixel(2, 2));  // JPEG is lossy: about red
  EXPECT_TRUE(px.red() > 240 && px.green() < 16 && px.blue() < 16) << px.name().toStdString();
  // Each image stands as an object replacement character, so removing those leaves exactly the
  // text around the picture.
  EXPECT_EQ(doc->toPlainText().remove(QChar::ObjectReplacementCharacter), QStringLiteral("ab"));
}

// \picwgoal and \pichgoal are in twips, fifteen to a 96-dpi pixel, so 900 and 300 give 60 by 20.
// \bin is followed by that many raw bytes. Inside \shppict the \nonshppict alternative is skipped,
// leaving one image. A metafile, non-hex digits, a cut-off PNG and a broken DIB each yield no
// image.
INSTANTIATE_TEST_SUITE_P(
    Table, Pictures,
    ::testing::Values(
        PictureCase{"png", "{\\rtf1 a{\\pict\\pngblip " + pictureHex("PNG") + "}b}", 1, 6, 4},
        PictureCase{"pngWantedSize", "{\\rtf1 a{\\pict\\pngblip\\picwgoal900\\pichgoal300 " + pictureHex("PNG") + "}b}", 1, 60, 20},
        PictureCase{"jpeg", "{\\rtf1 a{\\pict\\jpegblip " + pictureHex("JPG") + "}b}", 1, 6, 4},
        PictureCase{"dib", "{\\rtf1 a{\\pict\\dibitmap0 " + pictureHex("BMP", true) + "}b}", 1, 6, 4},
        PictureCase{"binaryData", "{\\rtf1 a{\\pict\\pngblip\\bin" + std::to_string(QByteArray::fromHex(QByteArray::fromStdString(pictureHex("PNG"))).size()) +
                                      " " + QByteArray::fromHex(QByteArray::fromStdString(pictureHex("PNG"))).toStdString() + "}b}", 1, 6, 4},
        PictureCase{"shapeAndAlternative", "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + pictureHex("PNG") +
                                               "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}", 1, 6, 4},
        PictureCase{"metafileSkipped", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 010009000003}b}", 0, 0, 0},
        PictureCase{"brokenData", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a0000zz}b}", 0, 0, 0},
        PictureCase{"truncatedPng", "{\\rtf1 a{\\pict\\pngblip " + pictureHex("PNG").substr(0, 60) + "}b}", 0, 0, 0},
        PictureCase{"brokenDib", "{\\rtf1 a{\\pict\\dibitmap0 ffffffff0100}b}", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, DrawnInTheText) {
  // 600 twips is 40 pixels, so the red square covers (20,20) and leaves (60,60) white.
  auto doc = read("{\\rtf1{\\pict\\pngblip\\picwgoal600\\pichgoal600 " + pictureHex("PNG") + "}}");
  QImage out(100, 100, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  paintDocument(p, *doc, QRectF(0, 0, 100, 100), Qt::black);
  p.end();
  EXPECT_EQ(QColor(out.pixel(20, 20)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(out.pixel(60, 60)), QColor(Qt::white));
}

TEST(Pictures, WrittenPicturesReadBack) {
  auto doc = read("{\\rtf1 a{\\pict\\pngblip\\picwgoal900\\pichgoal300 " + pictureHex("PNG") + "}b}");
  // The written RTF must keep the wanted size, and writing what was read back must give the same
  // text again.
  const std::string rtf = writeRtf(*doc);
  auto back = read(rtf);
  const auto found = images(*back);
  ASSERT_EQ(found.size(), 1u) << rtf;
  EXPECT_EQ(found[0].width(), 60);
  EXPECT_EQ(found[0].height(), 20);
  EXPECT_EQ(writeRtf(*back), rtf);
}

}  // namespace
