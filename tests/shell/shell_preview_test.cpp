// Previewing without playing: pages rendered to pictures with a contact sheet, and the texts of
// the pages as lines for an index; the tool's own run on the demo.
#include "played_fixture.h"
#include "shell/preview.h"
#include "shell/read_publication.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

using namespace rivaze::shell;

namespace {

QByteArray pngOf(QColor colour, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

// Three pages: a blue embedded picture and a red rectangle; a caption, an edit field, a hidden
// list, an RTF text and a hint; a title with characters file systems refuse. The start-up
// script would paint the first page green and fill the field: nothing of it may show.
QString writeFixture(const QString& folder) {
  const QByteArray text = pubText({
      "Title=Vista previa", "ScreenWidth=400", "ScreenHeight=300", "ShowErrors=No",
      "StartupAction=SetObjectFill \"Marco\" \"65280\"~SetVar \"[Campo]\" \"cambiado\"",
      "NewPage=Uno", "PageColor=16777215",
      "ObjectType=4", "Name=Foto", "X=10", "Y=10", "W=40", "H=30", "FileName=embedded:\\\\\\azul.png",
      "ObjectType=5", "Name=Marco", "X=100", "Y=100", "W=80", "H=60", "FillColor=255", "LineWidth=0",
      "NewPage=Dos: \xbfs\xed/no?", "PageColor=16777215",
      "ObjectType=3", "Name=Boton", "X=10", "Y=10", "W=100", "H=30", "Text=^Siguiente",
      "Hint=Pasa a la p\xe1gina siguiente",
      "ObjectType=9", "Name=Campo", "X=10", "Y=50", "W=100", "H=24", "Text=Ana",
      "ObjectType=10", "Name=Lista", "X=10", "Y=80", "W=100", "H=60", "Visible=No", "Text=Pera\xb6Manzana",
      "ObjectType=8", "Name=Nota", "X=150", "Y=10", "W=200", "H=60",
      "Text={\\rtf1\\ansi {\\b Negrita} y normal}",
      "NewPage=Tres", "PageColor=16777215"});
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = text;
  PackEntry pic;
  pic.name = std::string(kEmbeddedPrefix) + "azul.png";
  pic.kind = kKindPicture;
  pic.data = pngOf(QColor(0, 0, 255), QSize(40, 30));
  pic.width = 40;
  pic.height = 30;
  const QString path = folder + "/vista.pkg";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || !writeContainer(f, h, {pub, pic}, nullptr)) return {};
  return path;
}

// The channel distance of a pixel from a colour.
int distance(QRgb p, QColor c) {
  return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue());
}

TEST(Preview, PagePictureNames) {
  struct Row {
    int index, count;
    QString title, name;
  } rows[] = {
      {1, 3, "Uno", "001-Uno.png"},
      {12, 1500, "Doce", "0012-Doce.png"},
      {2, 3, "Dos: ¿s\u00ed/no?", "002-Dos_ ¿s\u00ed_no_.png"},
      {3, 3, "", "003-page.png"},
      {4, 9, "..", "004-page...png"},
      {5, 9, "  Con blancos  ", "005-Con blancos.png"},
  };
  for (const Row& r : rows) EXPECT_EQ(pagePictureName(r.index, r.count, r.title), r.name) << r.title.toStdString();
}

TEST(Preview, SnapshotShowsPagesAsEnteredWithoutScripts) {
  ensureApp();
  QTemporaryDir tmp;
  const QString pkg = writeFixture(tmp.path());
  ASSERT_FALSE(pkg.isEmpty());
  ReadPublication read;
  std::string error;
  ASSERT_TRUE(openPublication(pkg, read, error)) << error;
  const QString out = tmp.filePath("vista");
  ASSERT_EQ(snapshotPages(read, out, SnapshotOptions{0.5}, error), 3) << error;
  const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(files, QStringList({QStringLiteral("001-Uno.png"), QStringLiteral("002-Dos_ \u00bfs\u00ed_no_.png"),
                                QStringLiteral("003-Tres.png"), QStringLiteral("index.html")}));
  const QImage first(QDir(out).filePath("001-Uno.png"));
  ASSERT_EQ(first.size(), QSize(200, 150));
  EXPECT_LT(distance(first.pixel(15, 12), QColor(0, 0, 255)), 60) << "the embedded picture";
  EXPECT_LT(distance(first.pixel(70, 65), QColor(255, 0, 0)), 60) << "the rectangle as the text sets it";
  EXPECT_LT(distance(first.pixel(150, 120), QColor(255, 255, 255)), 30) << "the page colour";
  QFile index(QDir(out).filePath("index.html"));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(index.readAll());
  EXPECT_TRUE(html.contains("<title>Vista previa</title>"));
  EXPECT_TRUE(html.contains("href=\"001-Uno.png\""));
  EXPECT_TRUE(html.contains("href=\"002-Dos_%20%C2%BFs%C3%AD_no_.png\"")) << html.toStdString();
  EXPECT_TRUE(html.contains("3. Tres"));
}

TEST(Preview, TextsAsJsonLines) {
  ensureApp();
  QTemporaryDir tmp;
  const QString pkg = writeFixture(tmp.path());
  ReadPublication read;
  std::string error;
  ASSERT_TRUE(openPublication(pkg, read, error)) << error;
  const QString path = tmp.filePath("texts.jsonl");
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  ASSERT_NE(f, nullptr);
  const int n = writeTexts(read, f, true);
  std::fclose(f);
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QStringList seen;
  for (const QByteArray& line : in.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(line, &e).object();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
    seen << QStringLiteral("%1|%2|%3|%4|%5")
                .arg(o["index"].toInt())
                .arg(o["page"].toString(), o["object"].toString(), o["kind"].toString(), o["text"].toString());
  }
  EXPECT_EQ(seen.size(), n);
  const QString dos = QStringLiteral("Dos: \u00bfs\u00ed/no?");
  const QStringList expected = {
      "2|" + dos + "|Boton|caption|Siguiente",
      "2|" + dos + QStringLiteral("|Boton|hint|Pasa a la p\u00e1gina siguiente"),
      "2|" + dos + "|Campo|text|Ana",
      "2|" + dos + "|Lista|items|Pera\nManzana",
      "2|" + dos + "|Nota|text|Negrita y normal",
  };
  for (const QString& e : expected) EXPECT_TRUE(seen.contains(e)) << e.toStdString() << "\nin:\n" << seen.join("\n").toStdString();
  for (const QString& s : seen) EXPECT_FALSE(s.contains("cambiado")) << "a script ran: " << s.toStdString();
}

TEST(Preview, RefusesWhatIsNoPublication) {
  QTemporaryDir tmp;
  QFile junk(tmp.filePath("junk.bin"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray("\x00\x01 no container", 16));
  junk.close();
  struct Row {
    QString path;
    const char* why;
  } rows[] = {{tmp.filePath("missing.pkg"), "no such file"}, {junk.fileName(), "neither a container nor a publication text"}};
  for (const Row& r : rows) {
    ReadPublication read;
    std::string error;
    EXPECT_FALSE(openPublication(r.path, read, error));
    EXPECT_NE(error.find(r.why), std::string::npos) << error;
  }
}

// The tool itself on the demo: a picture per page and the contact sheet, one page's pixels.
TEST(Preview, ToolSnapshotsTheDemo) {
  const QString tool = QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-pack");
  const QString demo = QStringLiteral(RIVAZE_BINARY_DIR "/examples/demo.pkg");
  if (!QFile::exists(tool) || !QFile::exists(demo)) GTEST_SKIP() << "folvane-pack and the demo are not built";
  QFile text(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/RUNTIME.PUB"));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  const int pages = int(text.readAll().count("\nNewPage="));
  QTemporaryDir tmp;
  QProcess p;
  p.start(tool, {"snapshot", "--scale", "0.5", demo, tmp.filePath("demo")});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QStringList pngs = QDir(tmp.filePath("demo")).entryList({"*.png"}, QDir::Files, QDir::Name);
  EXPECT_EQ(pngs.size(), pages);
  EXPECT_TRUE(QFile::exists(tmp.filePath("demo/index.html")));
  // "Imagenes": a red rectangle at 300,20 of 120 x 80 on a 640 x 480 page.
  const QImage shot(tmp.filePath("demo/005-Imagenes.png"));
  ASSERT_EQ(shot.size(), QSize(320, 240));
  EXPECT_LT(distance(shot.pixel(180, 30), QColor(255, 0, 0)), 60);
}

}  // namespace
