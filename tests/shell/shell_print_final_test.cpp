// Final-mode page printing: the rectangles and sizes it computes, the composed fill pictures,
// and a whole page printed to PDF and read back with poppler.
#include "objects/painting.h"
#include "objects/background.h"
#include "objects/pagelist.h"
#include "shell/print_final.h"
#include "shell/print_page.h"
#include "shell/workform.h"
#include "windows/printing.h"
#include "pdf_jobs_fixture.h"
#include "played_fixture.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

TEST(FinalPrintGeometry, PrintedBoxes) {
  struct Case {
    double sx, sy;
    QPoint offset;
    QRect object;
    int lineWidth;
    QRect r;
    int lw;
  } cases[] = {
      {2, 3, {0, 0}, {10, 20, 30, 40}, 1, {100, 50, 60, 120}, 2},   // at the area's corner
      {2, 3, {5, 5}, {10, 20, 30, 40}, 1, {110, 65, 60, 120}, 2},   // inside a holder
      {2.5, 2.5, {0, 0}, {11, 21, 3, 5}, 3, {102, 52, 8, 12}, 8},   // 2.5 → 2, 7.5 → 8, 12.5 → 12
      {0.5, 0.5, {0, 0}, {13, 23, 5, 7}, 0, {102, 52, 2, 4}, 1},    // no line still gives 1
      {0.5, 0.5, {0, 0}, {4, 14, 10, 10}, 1, {97, 47, 5, 5}, 1},    // left of the area
  };
  for (const Case& c : cases) {
    FinalScale s;
    s.sx = c.sx;
    s.sy = c.sy;
    s.target = QRect(100, 50, 1000, 1000);
    s.areaOrigin = QPoint(10, 20);
    const PrintedBox b = printedBox(s, c.offset, c.object, c.lineWidth);
    EXPECT_EQ(b.r, c.r) << c.sx << " " << c.object.x();
    EXPECT_EQ(b.lw, c.lw) << c.sx << " " << c.lineWidth;
  }
}

TEST(FinalPrintGeometry, ScaleFitsTheAreaAndCentresIt) {
  const FinalScale s = finalScaleFor(QSize(640, 480), QPoint(7, 9), QSize(4800, 6400));
  EXPECT_EQ(s.target, QRect(0, 1400, 4800, 3600));
  EXPECT_DOUBLE_EQ(s.sx, 7.5);
  EXPECT_DOUBLE_EQ(s.sy, 7.5);
  EXPECT_EQ(s.areaOrigin, QPoint(7, 9));
}

TEST(FinalPrintGeometry, RoundedCorners) {
  struct Case {
    QRect r;
    double sx, sy;
    QRect outline;
    int corner;
  } cases[] = {
      {{0, 0, 200, 40}, 4, 4, {0, 0, 196, 36}, 10},        // a quarter of the height, not 60
      {{10, 10, 200, 200}, 1, 1, {10, 10, 199, 199}, 15},  // the plain corner
      {{0, 0, 200, 200}, 0.5, 0.5, {0, 0, 200, 200}, 8},   // 7.5 → 8, round(0.5) = 0
      {{0, 0, 30, 400}, 3, 3, {0, 0, 27, 397}, 7},         // a quarter of the width
  };
  for (const Case& c : cases) {
    const RoundedOutline o = roundedOutline(c.r, c.sx, c.sy);
    EXPECT_EQ(o.outline, c.outline) << c.r.width() << "x" << c.r.height();
    EXPECT_EQ(o.cornerW, c.corner);
    EXPECT_EQ(o.cornerH, c.corner);
  }
}

TEST(FinalPrintGeometry, RichTextRectanglesAndZoom) {
  EXPECT_EQ(articleTextRect(QRect(100, 100, 400, 200), 2, 2, 2, 190), QRect(108, 104, 364, 192));
  EXPECT_EQ(articleTextRect(QRect(0, 0, 100, 50), 1, 1, 1, 80), QRect(4, 2, 72, 46));
  EXPECT_EQ(textObjectTextRect(QRect(100, 100, 400, 200), 2, 2, 3, 4, 1), QRect(112, 108, 376, 184));
  EXPECT_EQ(textObjectTextRect(QRect(0, 0, 100, 50), 1, 1, 1, 0, 0), QRect(2, 2, 96, 46));
  struct Zoom {
    QRect r;
    QSize object;
    int dpi, zoom;
  } zooms[] = {
      {{0, 0, 800, 400}, {100, 92}, 600, 98},   // the same size on paper: 98
      {{0, 0, 1000, 500}, {140, 100}, 300, 196},
      {{0, 0, 100, 99}, {100, 100}, 96, 97},    // 97.51 is cut, not rounded
      {{0, 0, 100, 100}, {0, 0}, 96, 0},        // no size on screen
      {{0, 0, 100, 100}, {10, 10}, 0, 0},       // no resolution
  };
  for (const Zoom& z : zooms) EXPECT_EQ(richTextZoom(z.r, z.object, z.dpi), z.zoom) << z.dpi;
}

TEST(FinalPrintGeometry, HollowKindsPrintNoComposedPicture) {
  using namespace objects;
  struct Case {
    int type, pattern;
    bool composed;
  } cases[] = {
      {otRect, 1, false},      {otRect, 0, true},      {otCircle, 1, false},   {otRoundRect, 1, false},
      {otText, 1, false},      {otArticle, 1, false},  {otLinkedArticle, 1, false},
      {otGroup, 1, false},     {otContainer, 1, false}, {otContainer, 2, true},
      {otPicture, 1, true},    {otTimer, 1, true},     {otEditField, 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(printsComposedImage(c.type, c.pattern), c.composed) << c.type;
}

// A light yellow page: a green rectangle under a blue one with a thick red border, a hollow
// red rectangle, a text, a hollow push button and a solid ellipse; page "Otra" counts visits.
const std::vector<std::string> kPage = {
    "ShowErrors=No", "ScreenWidth=400", "ScreenHeight=300",
    "NewPage=Hoja", "PageColor=8454143",
    "PgEnterAction=Math \"[enter]+1\" \"\" \"[enter]\"", "PgExitAction=Math \"[exit]+1\" \"\" \"[exit]\"",
    "ObjectType=5", "Name=Abajo", "X=0", "Y=0", "W=100", "H=100", "LineWidth=0", "FillColor=65280",
    "ObjectType=5", "Name=Arriba", "X=50", "Y=50", "W=100", "H=100", "LineWidth=6", "LineColor=255",
    "FillColor=16711680",
    "ObjectType=5", "Name=Hueco", "X=200", "Y=20", "W=100", "H=80", "LineWidth=4", "LineColor=255",
    "FillPattern=1",
    "ObjectType=8", "Name=Texto", "X=20", "Y=180", "W=300", "H=40", "FillPattern=1", "LineWidth=0",
    "Text=Impreso en papel",
    "ObjectType=3", "Name=Boton", "X=250", "Y=240", "W=120", "H=40", "FillPattern=1", "Text=Aceptar",
    "ObjectType=6", "Name=Bola", "X=330", "Y=120", "W=50", "H=50", "LineWidth=0", "FillColor=0",
    "NewPage=Otra", "PageColor=16777215",
    "PgEnterAction=Math \"[enter]+1\" \"\" \"[enter]\"",
};

class FinalPrint : public PdfJobsTest {};

TEST_F(FinalPrint, ComposedPicturesShowTheFillAndWhatLiesBelowOnly) {
  Played p(kPage, {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  objects::TFolvaneObj* upper = pages.findObject("Arriba").object;
  objects::TFolvaneObj* lower = pages.findObject("Abajo").object;
  ASSERT_TRUE(upper && lower);
  const QImage up = composedImage(pages, 1, *upper);
  ASSERT_EQ(up.size(), QSize(100, 100));
  EXPECT_EQ(up.pixelColor(1, 1), QColor(0, 0, 255));  // the fill without its red border
  EXPECT_EQ(up.pixelColor(98, 98), QColor(0, 0, 255));
  const QImage low = composedImage(pages, 1, *lower);
  EXPECT_EQ(low.pixelColor(75, 75), QColor(0, 255, 0));  // the object above is not drawn
  EXPECT_EQ(objects::compositionFlags().fillOnly, false);
  EXPECT_EQ(objects::compositionFlags().membersSkipped, false);

  objects::TFolvaneObj* button = pages.findObject("Boton").object;
  ASSERT_TRUE(button);
  auto darkPixels = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 80;
    return n;
  };
  const QImage withCaption = composedImage(pages, 1, *button);
  const QImage withoutCaption = composedImage(pages, 1, *button, true);
  EXPECT_GT(darkPixels(withCaption), 20);
  EXPECT_EQ(darkPixels(withoutCaption), 0);
  EXPECT_EQ(objects::compositionFlags().captionOmitted, false);
  // A text's picture is its fill only: its text is drawn on the printer.
  objects::TFolvaneObj* text = pages.findObject("Texto").object;
  ASSERT_TRUE(text);
  const QImage textPicture = composedImage(pages, 1, *text);
  EXPECT_EQ(darkPixels(textPicture), 0);
  EXPECT_EQ(textPicture.pixelColor(5, 5), QColor(255, 255, 128));  // the page under the hollow text
}

TEST_F(FinalPrint, APageGoesToPaperObjectByObject) {
  Played p(kPage, {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  p.run("PrintPage \"\" \"fInAl\"~PrintPage \"\" \"\"~GotoPage \"Otra\"");
  p.settle();
  // Another page in final mode: the shown page stays and no page actions run.
  const std::string enters = p.var("[enter]"), exits = p.var("[exit]");
  p.run("PrintPage \"Hoja\" \"Final\"");
  ASSERT_EQ(pdfs(), (QStringList{"001-Hoja.pdf", "002-Hoja.pdf", "003-Hoja.pdf"}));
  EXPECT_EQ(pages.currentIndex(), 2);
  EXPECT_EQ(p.var("[enter]"), enters);
  EXPECT_EQ(p.var("[exit]"), exits);
  EXPECT_FALSE(objects::compositionFlags().fillOnly);
  EXPECT_TRUE(tool("pdftotext", {dir.filePath("003-Hoja.pdf"), "-"}).contains("Aceptar"));
  const QString finalPdf = dir.filePath("001-Hoja.pdf"), standardPdf = dir.filePath("002-Hoja.pdf");

  // Texts and captions are drawn, not pictured: only the final job has them as text.
  const QString finalText = QString::fromUtf8(tool("pdftotext", {finalPdf, "-"}));
  EXPECT_TRUE(finalText.contains("Impreso en papel")) << finalText.toStdString();
  EXPECT_TRUE(finalText.contains("Aceptar")) << finalText.toStdString();
  EXPECT_FALSE(QString::fromUtf8(tool("pdftotext", {standardPdf, "-"})).contains("Impreso"));

  // Pictures: the two solid rectangles and the ellipse; the hollow ones, the text and the
  // hollow button have none.
  const QList<QByteArray> images = tool("pdfimages", {"-list", finalPdf}).trimmed().split('\n');
  EXPECT_EQ(images.size() - 2, 3) << tool("pdfimages", {"-list", finalPdf}).toStdString();

  // The page at 72 dpi: the yellow area is the target; positions scale from 400 × 300.
  ASSERT_TRUE(tool("pdftoppm", {"-r", "72", "-png", "-singlefile", finalPdf, dir.filePath("final")}).isEmpty());
  QImage img(dir.filePath("final.png"));
  ASSERT_FALSE(img.isNull());
  img = img.convertToFormat(QImage::Format_RGB32);
  QRect target;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != QColor(Qt::white)) target |= QRect(x, y, 1, 1);
  ASSERT_GT(target.width(), 300);
  const double s = target.width() / 400.0;
  EXPECT_NEAR(target.height(), 300 * s, 2);
  auto at = [&](int x, int y) { return img.pixelColor(target.left() + int(x * s), target.top() + int(y * s)); };
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
  };
  const QColor yellow(255, 255, 128), red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
  EXPECT_TRUE(near(at(250, 60), yellow)) << at(250, 60).name().toStdString();  // hollow: the page shows
  EXPECT_TRUE(near(at(201, 60), red)) << at(201, 60).name().toStdString();     // its outline
  EXPECT_TRUE(near(at(100, 100), blue)) << at(100, 100).name().toStdString();  // the solid fill
  EXPECT_TRUE(near(at(52, 100), red)) << at(52, 100).name().toStdString();     // and its frame on top
  EXPECT_TRUE(near(at(25, 25), green)) << at(25, 25).name().toStdString();
  EXPECT_TRUE(near(at(355, 145), QColor(0, 0, 0))) << at(355, 145).name().toStdString();
  EXPECT_TRUE(near(at(390, 10), yellow));
}

TEST_F(FinalPrint, MembersAtTheirHoldersOffsetsAndPolygonsByTheirCorners) {
  // A grey container with a red member that reaches past its right edge, and a green triangle
  // drawn from its corners, on a white page.
  Played p(std::vector<std::string>{
               "ShowErrors=No", "ScreenWidth=400", "ScreenHeight=300", "NewPage=Hoja", "PageColor=16777215",
               "ObjectType=21", "Name=Caja", "X=200", "Y=100", "W=150", "H=100", "LineWidth=0", "FillColor=8421504",
               "ContainerBegin",
               "ObjectType=5", "Name=Dentro", "X=100", "Y=20", "W=100", "H=40", "LineWidth=0", "FillColor=255",
               "ContainerEnd",
               "ObjectType=5", "Name=Marca", "X=0", "Y=0", "W=10", "H=10", "LineWidth=0", "FillColor=0",
               "ObjectType=23", "Name=Tri", "X=20", "Y=150", "W=100", "H=100", "LineWidth=0", "FillColor=65280",
               "Points=3,0,0,100,0,0,100"},
           {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  p.run("PrintPage \"\" \"Final\"");
  ASSERT_EQ(pdfs(), QStringList{"001-Hoja.pdf"});
  ASSERT_TRUE(tool("pdftoppm", {"-r", "72", "-png", "-singlefile", dir.filePath("001-Hoja.pdf"), dir.filePath("m")}).isEmpty());
  QImage img = QImage(dir.filePath("m.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  // The black mark sits at the area's top-left corner; the fitted width gives the scale.
  QRect mark;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 40) mark |= QRect(x, y, 1, 1);
  ASSERT_FALSE(mark.isEmpty());
  const double s = mark.width() / 10.0;
  auto at = [&](int x, int y) { return img.pixelColor(mark.left() + int(x * s), mark.top() + int(y * s)); };
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
  };
  EXPECT_TRUE(near(at(325, 140), QColor(255, 0, 0))) << at(325, 140).name().toStdString();   // member at 200+100+25
  EXPECT_TRUE(near(at(250, 180), QColor(128, 128, 128))) << at(250, 180).name().toStdString();  // the container
  EXPECT_TRUE(near(at(375, 140), QColor(255, 255, 255))) << at(375, 140).name().toStdString();  // clipped at its edge
  EXPECT_TRUE(near(at(35, 165), QColor(0, 255, 0))) << at(35, 165).name().toStdString();      // inside the triangle
  EXPECT_TRUE(near(at(105, 235), QColor(255, 255, 255))) << at(105, 235).name().toStdString();  // beyond its slant
}

// Line style 7 draws no border on screen, whatever the width: on paper neither, for every kind
// that prints an outline or a frame; the same objects with style 0 print theirs in red.
TEST_F(FinalPrint, ClearLineStylePrintsNoOutline) {
  struct Kind {
    const char* type;
    const char* extra;
  } kinds[] = {
      {"5", ""},                                 // rectangle: a frame
      {"6", ""},                                 // ellipse: its outline
      {"17", ""},                                // rounded rectangle
      {"23", "Points=4,0,0,100,0,100,60,0,60"},  // polygon by its corners
      {"8", "Text=x"},                           // text object: a frame
  };
  for (const char* style : {"7", "0"}) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string("type ") + k.type + ", style " + style);
      std::vector<std::string> pub = {"ShowErrors=No", "ScreenWidth=400", "ScreenHeight=300", "NewPage=Hoja",
                                      "PageColor=16777215", "ObjectType=5", "Name=Marca", "X=0", "Y=0", "W=10",
                                      "H=10", "LineWidth=0", "FillColor=0", std::string("ObjectType=") + k.type,
                                      "Name=Borde", "X=20", "Y=20", "W=100", "H=60", "LineWidth=4", "LineColor=255",
                                      std::string("LineStyle=") + style, "FillPattern=1"};
      if (*k.extra) pub.push_back(k.extra);
      Played p(pub, {});
      ASSERT_EQ(p.code(), 0);
      p.settle();
      for (const QString& f : pdfs()) QFile::remove(dir.filePath(f));
      p.run("PrintPage \"\" \"Final\"");
      ASSERT_EQ(pdfs().size(), 1);
      const QString pdf = dir.filePath(pdfs().front());
      ASSERT_TRUE(tool("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir.filePath("b")}).isEmpty());
      QImage img = QImage(dir.filePath("b.png")).convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(img.isNull());
      QRect mark;
      int red = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          if (qGray(c.rgb()) < 40) mark |= QRect(x, y, 1, 1);
          if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
      ASSERT_FALSE(mark.isEmpty());
      if (std::string(style) == "7") EXPECT_EQ(red, 0);
      else EXPECT_GT(red, 20);
    }
  }
}

// Texts on pages that are not shown: the master page's on every page that shows it, a text
// object and an article on "Uno", a text on "Dos" without the master page; "Tres" is empty.
const std::vector<std::string> kPagesWithTexts = {
    "ShowErrors=No", "ScreenWidth=400", "ScreenHeight=300",
    "MasterPage",
    "ObjectType=8", "Name=Pie", "X=10", "Y=260", "W=380", "H=30", "FillPattern=1", "LineWidth=0",
    "Text=Pie maestro",
    "NewPage=Uno", "PageColor=16777215",
    "ObjectType=8", "Name=TextoUno", "X=10", "Y=10", "W=380", "H=40", "FillPattern=1", "LineWidth=0",
    "Text={\\rtf1 Texto {\\b de} Uno}",
    "ObjectType=2", "Name=ArticuloUno", "X=10", "Y=80", "W=380", "H=120", "LineWidth=1", "LineColor=0",
    "FillColor=16777215", "ScrollBar=No", "FileName=embedded:\\\\\\uno.rtf",
    "NewPage=Dos", "SHOWMASTERPAGE=No", "PageColor=16777215",
    "ObjectType=8", "Name=TextoDos", "X=10", "Y=10", "W=380", "H=40", "FillPattern=1", "LineWidth=0",
    "Text=Texto de Dos",
    "NewPage=Tres", "PageColor=16777215",
};

std::vector<PackEntry> articleFile() {
  PackEntry e;
  e.name = std::string(kEmbeddedPrefix) + "uno.rtf";
  e.kind = kKindOther;
  e.data = QByteArray("{\\rtf1\\ansi Art\\'edculo impreso desde otra p\\'e1gina\\par segunda l\\'ednea}");
  return {e};
}

// A page printed while another is shown has its texts laid out as they would show on it, in
// final mode as text on paper; the shown page keeps its own and the printed one frees them.
TEST_F(FinalPrint, TextsOfAPageNotShown) {
  struct Case {
    const char* shown;
    const char* printed;
    std::vector<QString> texts;
  } cases[] = {
      {"Tres", "Uno", {"Texto de Uno", QString::fromUtf8("Artículo impreso desde otra página"), "Pie maestro"}},
      {"Dos", "Uno", {"Texto de Uno", QString::fromUtf8("segunda línea"), "Pie maestro"}},
      {"Uno", "Dos", {"Texto de Dos"}},
      {"Dos", "Tres", {"Pie maestro"}},
  };
  Played p(kPagesWithTexts, articleFile());
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  auto textDoc = [&](const char* name) {
    return static_cast<objects::TFolvaneText*>(pages.findObject(name).object)->document();
  };
  int job = 0;
  for (const Case& c : cases) {
    p.run(std::string("GotoPage \"") + c.shown + "\"");
    p.settle();
    p.run(std::string("PrintPage \"") + c.printed + "\" \"Final\"");
    const QString pdf = QStringLiteral("%1-%2.pdf").arg(++job, 3, 10, QChar('0')).arg(c.printed);
    ASSERT_TRUE(pdfs().contains(pdf)) << pdfs().join(' ').toStdString();
    const QString text = pdfText(pdf).simplified();
    for (const QString& t : c.texts) EXPECT_TRUE(text.contains(t)) << c.printed << " from " << c.shown << ": " << text.toStdString();
    EXPECT_EQ(pages.page(pages.currentIndex())->name, c.shown);
  }
  // After the jobs: the shown page "Dos" keeps its text's view, the printed pages have none,
  // and "Dos" still hides the master page.
  EXPECT_NE(textDoc("TextoDos"), nullptr);
  EXPECT_EQ(textDoc("TextoUno"), nullptr);
  EXPECT_EQ(static_cast<objects::TBaseArticle*>(pages.findObject("ArticuloUno").object)->document(), nullptr);
  EXPECT_FALSE(pages.surface(pages.currentIndex())->showsMaster());
  EXPECT_EQ(textDoc("Pie"), nullptr);
  // On "Tres", which shows the master page, printing "Dos" (without it) leaves the master
  // page's text as it shows.
  p.run("GotoPage \"Tres\"");
  p.settle();
  ASSERT_NE(textDoc("Pie"), nullptr);
  p.run("PrintPage \"Dos\" \"Final\"");
  EXPECT_NE(textDoc("Pie"), nullptr);
  EXPECT_TRUE(pages.surface(pages.currentIndex())->showsMaster());
  EXPECT_FALSE(pdfText(QStringLiteral("005-Dos.pdf")).contains(QStringLiteral("Pie maestro")));

  // The standard picture of "Uno" printed from "Tres" shows the article's text too.
  const QImage picture = renderPageForPrint(pages, pages.indexOf("Uno"));
  ASSERT_FALSE(picture.isNull());
  int dark = 0;
  for (int y = 85; y < 195; ++y)
    for (int x = 15; x < 385; ++x) dark += qGray(picture.pixel(x, y)) < 100;
  EXPECT_GT(dark, 50);
}

TEST_F(FinalPrint, AFailedJobLeavesPageFlagsAndWindowAsTheyWere) {
  Played p(kPage, {});
  ASSERT_EQ(p.code(), 0);
  p.run("GotoPage \"Otra\"");
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("no-such-folder/hoja.pdf"));
  std::string error;
  EXPECT_FALSE(printPageFinal(pages, 1, printer, error));
  EXPECT_EQ(error, "No se pudo imprimir.");
  EXPECT_EQ(pages.currentIndex(), 2);
  EXPECT_FALSE(objects::compositionFlags().fillOnly);
  EXPECT_FALSE(objects::compositionFlags().membersSkipped);
  EXPECT_FALSE(objects::compositionFlags().captionOmitted);
  EXPECT_TRUE(p.form().updatesEnabled());
  // The shown page still has the master page laid on it, as before the job.
  objects::TFolvaneBackground* shown = pages.surface(2);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->showsMaster(), shown->MasterPage() && shown->ShowMasterPage());
}

}  // namespace
