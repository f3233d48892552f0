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
#include <QProcessEnvironment>
#include <QUrl>

#include <cstdio>
#include <map>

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

// Three pages: a blue embedded picture, a red rectangle and a text showing a variable; a caption,
// an edit field, a hidden list, an RTF text and a hint; a title with characters file systems
// refuse. The start-up script paints the rectangle green, fills the field and the variable and
// tries to start a program; the first page's enter action would paint the rectangle yellow and
// the shutdown action says goodbye. Without --run-start nothing of it may show.
QString writeFixture(const QString& folder) {
  const QByteArray text = pubText({
      "Title=Vista previa", "ScreenWidth=400", "ScreenHeight=300", "ShowErrors=No",
      "StartupAction=SetObjectFill \"Marco\" \"Lime\" \"Solid\" \"No\"~SetVar \"[Campo]\" \"cambiado\"~"
      "SetVar \"[Marca]\" \"WWWWWWWW\"~"
      "Run \"/bin/true\" \"\" \"Wait\" \"\" \"[r]\"~AlertBox \"run\" \"=[LastError]=\"",
      "ShutdownAction=AlertBox \"cierre\" \"adios\"",
      "NewPage=Uno", "PageColor=16777215", "PgEnterAction=SetObjectFill \"Marco\" \"Yellow\" \"Solid\" \"No\"",
      "ObjectType=4", "Name=Foto", "X=10", "Y=10", "W=40", "H=30", "FileName=embedded:\\\\\\azul.png",
      "ObjectType=5", "Name=Marco", "X=100", "Y=100", "W=80", "H=60", "FillColor=255", "LineWidth=0",
      "ObjectType=8", "Name=Marca", "X=10", "Y=200", "W=380", "H=60", "LineWidth=0", "FillColor=16777215",
      "Text={\\rtf1\\fs48 [Marca]}",
      "NewPage=Dos: \xbfs\xed/no?", "PageColor=16777215",
      "ObjectType=3", "Name=Boton", "X=10", "Y=10", "W=100", "H=30", "Text=^Siguiente",
      "Hint=Pasa a la p\xe1gina siguiente",
      "ObjectType=9", "Name=Campo", "X=10", "Y=50", "W=100", "H=24", "Text=Ana",
      "ObjectType=10", "Name=Lista", "X=10", "Y=80", "W=100", "H=60", "Visible=No", "Text=Pera\xb6Manzana",
      "ObjectType=8", "Name=Nota", "X=150", "Y=10", "W=200", "H=60",
      "Text={\\rtf1\\ansi {\\b Negrita} y normal}",
      "NewPage=Tres", "PageColor=16777215"});
  PackEntry pic;
  pic.name = std::string(kEmbeddedPrefix) + "azul.png";
  pic.kind = kKindPicture;
  pic.data = pngOf(QColor(0, 0, 255), QSize(40, 30));
  pic.width = 40;
  pic.height = 30;
  const QString path = folder + "/vista.pkg";
  if (!writePublicationPackage(path, text, {pic})) return {};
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

// The contact sheet names each page by its title as written, whatever it holds: percent signs
// with digits (as in "%2"), markup, quotes.
TEST(Preview, ContactSheetShowsTitlesAsWritten) {
  ensureApp();
  QTemporaryDir tmp;
  const char* const titles[] = {"Ventas %2 anuales", "%1", "Descuento 50%4", "<b>&\"Uno\"</b>", "Normal"};
  std::vector<std::string> lines = {"Title=Resumen %2 del %1", "ScreenWidth=80", "ScreenHeight=60"};
  for (const char* t : titles) lines.push_back(std::string("NewPage=") + t);
  const QString pkg = tmp.filePath("titulos.pkg");
  ASSERT_TRUE(writePublicationPackage(pkg, pubText(lines)));
  ReadPublication read;
  std::string error;
  ASSERT_TRUE(openPublication(pkg, read, error)) << error;
  const QString out = tmp.filePath("hoja");
  ASSERT_EQ(snapshotPages(read, out, SnapshotOptions{}, error), 5) << error;
  QFile index(out + "/index.html");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(index.readAll());
  EXPECT_TRUE(html.contains("<title>Resumen %2 del %1</title>")) << html.toStdString();
  EXPECT_TRUE(html.contains("max-width:80px")) << html.toStdString();
  int n = 0;
  for (const char* t : titles) {
    const QString caption = QStringLiteral("<figcaption>%1. %2</figcaption>").arg(++n).arg(QString::fromLatin1(t).toHtmlEscaped());
    EXPECT_TRUE(html.contains(caption)) << caption.toStdString() << "\n" << html.toStdString();
    const QString file = pagePictureName(n, 5, QString::fromLatin1(t));
    EXPECT_TRUE(QFile::exists(out + "/" + file)) << file.toStdString();
    EXPECT_TRUE(html.contains("href=\"" + QString::fromLatin1(QUrl::toPercentEncoding(file)) + "\"")) << file.toStdString();
  }
}

// Writes bytes to a file, making its folder; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every text writeTexts gives, by object name (JSON lines read back).
std::map<QString, QString> textsByObject(ReadPublication& read, const QString& scratch) {
  std::map<QString, QString> out;
  std::FILE* f = std::fopen(QFile::encodeName(scratch).constData(), "wb");
  if (!f) return out;
  writeTexts(read, f, true);
  std::fclose(f);
  QFile in(scratch);
  if (!in.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : in.readAll().split('\n'))
    if (!line.isEmpty()) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o["kind"].toString() != "hint") out[o["object"].toString()] = o["text"].toString();
    }
  return out;
}

// A preview reads the container and, as a confined run does, the files of the publication's
// own folder (relative names taken from there); any other file of the host stays unread,
// however the publication names it: an absolute path, a drive letter, ".." or a link.
TEST(Preview, ReadsNothingOutsideThePublicationsFolder) {
  ensureApp();
  QTemporaryDir tmp;
  const QString pub = tmp.filePath("pub"), outside = tmp.filePath("fuera");
  const QByteArray green = pngOf(QColor(0, 255, 0), QSize(20, 20)), red = pngOf(QColor(255, 0, 0), QSize(20, 20));
  ASSERT_TRUE(writeFile(pub + "/junto.rtf", "{\\rtf1 DENTRO}"));
  ASSERT_TRUE(writeFile(pub + "/junto.html", "<p>DENTRO</p>"));
  ASSERT_TRUE(writeFile(pub + "/junto.png", green));
  ASSERT_TRUE(writeFile(pub + "/sub/junto.rtf", "{\\rtf1 DENTRO}"));
  ASSERT_TRUE(writeFile(pub + "/sub/junto.html", "<p>DENTRO</p>"));
  ASSERT_TRUE(writeFile(pub + "/sub/junto.png", green));
  ASSERT_TRUE(writeFile(outside + "/secreto.rtf", "{\\rtf1 FUERA}"));
  ASSERT_TRUE(writeFile(outside + "/secreto.html", "<p>FUERA</p>"));
  ASSERT_TRUE(writeFile(outside + "/secreto.png", red));
  for (const char* ext : {"rtf", "html", "png"})
    ASSERT_TRUE(QFile::link(outside + "/secreto." + ext, pub + "/enlace." + ext));
  QString winOutside = outside;
  winOutside.replace(u'/', u'\\');
  struct Row {
    const char* how;
    QString base;  // the file's name without its extension, as the publication writes it
    bool readable;
  } rows[] = {
      {"beside the publication, relative", "junto", true},
      {"in a subfolder, Windows separators", "sub\\junto", true},
      {"an absolute host path", outside + "/secreto", false},
      {"a drive letter", "C:" + winOutside + "\\secreto", false},
      {"climbing out with ..", "..\\fuera\\secreto", false},
      {"a link beside the publication", "enlace", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    const std::string base = r.base.toStdString();
    const QByteArray text = pubText({"Title=Archivos", "ScreenWidth=100", "ScreenHeight=100", "NewPage=Uno",
                                     "PageColor=16777215", "ObjectType=2", "Name=Articulo", "X=0", "Y=0", "W=100",
                                     "H=30", "FileName=" + base + ".rtf", "ObjectType=14", "Name=Web", "X=0", "Y=30",
                                     "W=50", "H=20", "FileName=" + base + ".html", "ObjectType=4", "Name=Foto",
                                     "X=60", "Y=60", "W=20", "H=20", "FileName=" + base + ".png"});
    const QString pkg = pub + "/archivos.pkg";
    ASSERT_TRUE(writePublicationPackage(pkg, text));
    ReadPublication read;
    std::string error;
    ASSERT_TRUE(openPublication(pkg, read, error)) << error;
    const std::map<QString, QString> texts = textsByObject(read, tmp.filePath("texts.jsonl"));
    const QString expected = r.readable ? "DENTRO" : "";
    EXPECT_EQ(texts.count("Articulo") ? texts.at("Articulo") : QString(), expected) << "the article";
    EXPECT_EQ(texts.count("Web") ? texts.at("Web") : QString(), expected) << "the page";
    const QString out = tmp.filePath("shots");
    QDir(out).removeRecursively();
    ASSERT_EQ(snapshotPages(read, out, SnapshotOptions{}, error), 1) << error;
    const QImage shot(out + "/001-Uno.png");
    ASSERT_FALSE(shot.isNull());
    if (r.readable) EXPECT_LT(distance(shot.pixel(70, 70), QColor(0, 255, 0)), 60) << "the picture";
    else EXPECT_GT(distance(shot.pixel(70, 70), QColor(255, 0, 0)), 200) << "the picture";
  }
}

// The text of an HTML page a browser object shows, in the page's own encoding: UTF-8 when it
// says so or its bytes are UTF-8, else the Windows code page pages of the time were written in.
TEST(Preview, HtmlPagesAreReadInTheirOwnEncoding) {
  ensureApp();
  QTemporaryDir tmp;
  struct Row {
    const char* how;
    QByteArray html;
  } rows[] = {
      {"Windows-1252, undeclared", "<p>Caf\xe9 y ni\xf1o \x80</p>"},
      {"UTF-8, undeclared", "<p>Caf\xc3\xa9 y ni\xc3\xb1o \xe2\x82\xac</p>"},
      {"UTF-8, declared", "<html><head><meta charset=\"utf-8\"></head><p>Caf\xc3\xa9 y ni\xc3\xb1o \xe2\x82\xac</p>"},
      {"Windows-1252, declared",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
       "<p>Caf\xe9 y ni\xf1o \x80</p>"},
      {"Latin-1 declared, Windows bytes",
       "<html><head><meta charset=\"iso-8859-1\"></head><p>Caf\xe9 y ni\xf1o \x80</p>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    PackEntry page;
    page.name = std::string(kEmbeddedPrefix) + "pagina.htm";
    page.kind = kKindOther;
    page.data = r.html;
    const QString pkg = tmp.filePath("web.pkg");
    ASSERT_TRUE(writePublicationPackage(pkg,
                                        pubText({"Title=Web", "NewPage=Uno", "ObjectType=14", "Name=Web", "X=0", "Y=0",
                                                 "W=50", "H=20", "FileName=embedded:\\\\\\pagina.htm"}),
                                        {page}));
    ReadPublication read;
    std::string error;
    ASSERT_TRUE(openPublication(pkg, read, error)) << error;
    const std::map<QString, QString> texts = textsByObject(read, tmp.filePath("texts.jsonl"));
    EXPECT_EQ(texts.count("Web") ? texts.at("Web") : QString(), QStringLiteral("Caf\u00e9 y ni\u00f1o \u20ac"));
  }
}

// Runs folvane-pack with HOME in home; false when it did not end. Its standard error goes to err.
bool runTool(const QStringList& args, const QString& home, int& code, QString& err) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("LC_ALL", "C");
  for (const char* v : {"FOLVANE_CONFINED", "FOLVANE_SNAPSHOT", "FOLVANE_TRACE"}) env.remove(v);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-pack"), args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return false;
  }
  code = p.exitCode();
  err = QString::fromUtf8(p.readAllStandardError());
  return true;
}

// Pixels of a rectangle darker than mid grey (the ink of a text).
int darkPixels(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

bool toolsBuilt() {
  return QFile::exists(QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-pack")) &&
         QFile::exists(QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5"));
}

// Without --run-start the pages show as entered; with it as the start-up script left them, the
// script run confined (no program started), no later script run (the enter action, the
// shutdown action), and nothing kept in the user's home.
TEST(Preview, RunStartShowsThePagesAfterTheStartUpScript) {
  if (!toolsBuilt()) GTEST_SKIP() << "folvane-pack and the player are not built";
  ensureApp();
  QTemporaryDir tmp;
  const QString pkg = writeFixture(tmp.path());
  ASSERT_FALSE(pkg.isEmpty());
  const QString home = tmp.filePath("home");
  ASSERT_TRUE(QDir().mkpath(home));
  struct Mode {
    const char* name;
    QStringList options;
    QColor frame;    // the rectangle's fill
    bool markShown;  // the variable's text drawn
  } modes[] = {
      {"plain", {}, QColor(255, 0, 0), false},
      {"run-start", {"--run-start"}, QColor(0, 255, 0), true},
  };
  for (const Mode& m : modes) {
    const QString out = tmp.filePath(m.name);
    int code = -1;
    QString err;
    ASSERT_TRUE(runTool(QStringList{"snapshot"} + m.options + QStringList{pkg, out}, home, code, err)) << m.name;
    ASSERT_EQ(code, 0) << m.name << "\n" << err.toStdString();
    const QStringList pngs = QDir(out).entryList({"*.png"}, QDir::Files, QDir::Name);
    EXPECT_EQ(pngs.size(), 3) << m.name;
    EXPECT_TRUE(QFile::exists(out + "/index.html")) << m.name;
    const QImage first(out + "/001-Uno.png");
    ASSERT_EQ(first.size(), QSize(400, 300)) << m.name;
    EXPECT_LT(distance(first.pixel(140, 130), m.frame), 60) << m.name << ": the rectangle";
    EXPECT_LT(distance(first.pixel(25, 20), QColor(0, 0, 255)), 60) << m.name << ": the embedded picture";
    const int ink = darkPixels(first, QRect(10, 200, 380, 60));
    if (m.markShown) EXPECT_GT(ink, 400) << m.name << ": the variable's text";
    else EXPECT_LT(ink, 50) << m.name << ": the variable's text";
    EXPECT_FALSE(err.contains("dialog: cierre")) << m.name << ": the shutdown action ran\n" << err.toStdString();
    if (m.markShown) {
      EXPECT_TRUE(err.contains(QStringLiteral("dialog: run: =\u00a1Acceso denegado!="))) << err.toStdString();
      EXPECT_TRUE(err.contains("RIVaze5: playing confined") || err.contains("own refusals only")) << err.toStdString();
    } else {
      EXPECT_FALSE(err.contains("dialog:")) << m.name << ": a script ran\n" << err.toStdString();
    }
  }
  // The confined run kept its data folder in a temporary folder, not in the user's home.
  EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/rivaze")) << "a data folder in the home folder";
}

// What --run-start cannot draw: a publication that closes itself while starting, one whose
// start-up script does not end in time, a bare publication text, a player that is not there.
TEST(Preview, RunStartSaysWhyNothingWasDrawn) {
  if (!toolsBuilt()) GTEST_SKIP() << "folvane-pack and the player are not built";
  QTemporaryDir tmp;
  const QString home = tmp.filePath("home");
  ASSERT_TRUE(QDir().mkpath(home));
  const QByteArray plain = pubText({"Title=Simple", "ScreenWidth=200", "ScreenHeight=100", "NewPage=Uno"});
  ASSERT_TRUE(writePublicationPackage(tmp.filePath("simple.pkg"), plain));
  ASSERT_TRUE(writePublicationPackage(
      tmp.filePath("cierra.pkg"), pubText({"Title=Cierra", "StartupAction=Exit \"\" \"\"", "NewPage=Uno"})));
  ASSERT_TRUE(writePublicationPackage(
      tmp.filePath("espera.pkg"), pubText({"Title=Espera", "StartupAction=Delay \"600000\"", "NewPage=Uno"})));
  QFile text(tmp.filePath("RUNTIME.PUB"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(plain);
  text.close();
  struct Case {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{"--run-start", tmp.filePath("cierra.pkg")}, 1, "closed itself during its start-up script"},
      {{"--run-start", "--timeout", "1", tmp.filePath("espera.pkg")}, 1, "did not finish within 1 seconds"},
      {{"--run-start", tmp.filePath("RUNTIME.PUB")}, 2, "it takes a container or a package"},
      {{"--run-start", "--player", tmp.filePath("nada"), tmp.filePath("simple.pkg")}, 1, "is not there"},
      {{"--timeout", "5", tmp.filePath("simple.pkg")}, 2, "go with --run-start"},
      {{"--run-start", "--timeout", "0", tmp.filePath("simple.pkg")}, 2, "--timeout takes whole seconds"},
  };
  for (const Case& c : cases) {
    const QString out = tmp.filePath("out");
    QDir(out).removeRecursively();
    int code = -1;
    QString err;
    ASSERT_TRUE(runTool(QStringList{"snapshot"} + c.args + QStringList{out}, home, code, err)) << c.says;
    EXPECT_EQ(code, c.code) << c.says << "\n" << err.toStdString();
    EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/index.html")) << c.says;
  }
  // The same file draws once its start-up script lets it.
  int code = -1;
  QString err;
  ASSERT_TRUE(runTool({"snapshot", "--run-start", tmp.filePath("simple.pkg"), tmp.filePath("out")}, home, code, err));
  EXPECT_EQ(code, 0) << err.toStdString();
  EXPECT_TRUE(QFile::exists(tmp.filePath("out/001-Uno.png")));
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
