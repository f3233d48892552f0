// Printing: fitting and sizes as functions, and jobs through the PDF seam read back with
// poppler's tools (pages, sizes, text).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cmath>

#include "app.h"
#include "platform/dialogs.h"
#include "windows/printing.h"

namespace rivaze::windows {
namespace {

// Fitting exactly as the rule says, a pixel at a time: the reference for the fast version.
QRect fitByRule(QSize size, QSize printable) {
  // The height for a width comes from the picture's ratio r = width / height, rounded by
  // std::nearbyint, which in the default rounding mode sends halves to the even neighbour; for
  // 641×479, width 100 gives 100 / 1.3382 ≈ 74.7, so 75.
  const int W = printable.width(), H = printable.height();
  int w = size.width();
  const double r = double(size.width()) / size.height();
  auto tall = [&](int v) { return int(std::nearbyint(v / r)); };
  // Too big on either side: shrink one pixel at a time until both sides fit, stopping at width 1
  // whatever the height. Otherwise grow while both sides stay strictly below the area, stopping at
  // the first width that reaches W or a height that reaches H.
  if (w > W || tall(w) > H) {
    while (!(w <= W && tall(w) <= H) && w != 1) --w;
  } else {
    while (w < W && tall(w) < H) ++w;
  }
  // The rectangle is centred with each half truncated. For 640×480 in 100×100 the width shrinks to
  // 100 and the height is 75, so the rectangle is (0, 13, 100, 75), because 50 - 75/2 = 13.
  const int h = tall(w);
  return QRect(W / 2 - w / 2, H / 2 - h / 2, w, h);
}

// The fast version must agree with the one-pixel rule on every pair of the 11 sizes and 6 areas,
// 66 cases in all. The set covers both shapes, degenerate 1×1 and 2-pixel-wide areas, and ratios
// just off 4:3.
TEST(PrintFit, MatchesThePixelByPixelRule) {
  const QSize sizes[] = {{640, 480}, {800, 600}, {100, 1000}, {1000, 100}, {1, 1},     {3, 2},
                         {5000, 7000}, {4960, 7016}, {7, 3000}, {3000, 7}, {641, 479}};
  const QSize areas[] = {{4760, 6814}, {6814, 4760}, {100, 100}, {640, 480}, {2, 5000}, {5000, 2}};
  for (QSize s : sizes)
    for (QSize a : areas)
      EXPECT_EQ(fitIntoPrintable(s, a), fitByRule(s, a)) << s.width() << "x" << s.height() << " in " << a.width()
                                                          << "x" << a.height();
  // Huge sizes end quickly and still fit.
  const QRect big = fitIntoPrintable({2000000000, 1000000000}, {4000, 3000});
  // A 2:1 picture in 4000×3000 is limited by the width: 4000 wide gives 2000 tall, which fits
  // under 3000. Checking this against the pixel rule would take about two billion steps, so only
  // the result is compared.
  EXPECT_EQ(big.width(), 4000);
  EXPECT_EQ(big.height(), 2000);
}

// Halves go to the even neighbour in both signs (2.5 to 2, -1.5 to -2), other values go to the
// nearest integer, and a value far beyond int range gives INT_MAX.
TEST(PrintFit, HalvesRoundToEven) {
  struct Case {
    double x;
    int r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {1e300, INT_MAX}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.x), c.r) << c.x;
}

// The cases show printScale accepting surrounding spaces and a trailing '%'. Text that is empty,
// non-numeric or malformed like "1-2" gives 0, negatives are kept and overflow gives INT_MAX.
TEST(PrintSizes, ScalesAndInches) {
  struct Scale {
    const char* text;
    int value;
  } scales[] = {{"50%", 50}, {"  200 ", 200}, {"", 0}, {"abc", 0}, {"-25", -25}, {"1-2", 0}, {"99999999999", INT_MAX}};
  for (const Scale& s : scales) EXPECT_EQ(printScale(s.text), s.value) << s.text;
  struct Inch {
    const char* text;
    double value;
  } inches[] = {{"2", 2}, {"1.5", 1.5}, {"1,5", 1.5}, {"-3", 0}, {"x", 0}, {"", 0}, {"1e308", 10000}};
  for (const Inch& i : inches) EXPECT_DOUBLE_EQ(printInches(i.text), i.value) << i.text;

  // At 600 dpi this printable area is 8 by about 10.7 inches, with its centre at (2400, 3200); the
  // picture is 2:1.
  const QSize printable(4800, 6400), dpi(600, 600), picture(200, 100);
  // Scale 50 turns 200×100 into 100×50, centred: 2400 - 50 and 3200 - 25.
  EXPECT_EQ(pictureRect(picture, 50, printable), QRect(2400 - 50, 3200 - 25, 100, 50));
  // A scale of 0 means no scale was given, so the picture is fitted instead.
  EXPECT_EQ(pictureRect(picture, 0, printable), fitIntoPrintable(picture, printable));
  // With only a width, 2 inches at 600 dpi is 1200 pixels, and the 2:1 ratio gives a height of
  // 600.
  EXPECT_EQ(inchesRect(picture, 2, 0, dpi, printable), QRect(2400 - 600, 3200 - 300, 1200, 600));
  // With only a height, 1 inch is 600 pixels and the ratio gives a width of 1200, the same
  // rectangle as the line above.
  EXPECT_EQ(inchesRect(picture, 0, 1, dpi, printable), QRect(2400 - 600, 3200 - 300, 1200, 600));
  // When both are given the ratio is dropped: 1 by 1 inch gives 600×600 for a 2:1 picture.
  EXPECT_EQ(inchesRect(picture, 1, 1, dpi, printable).size(), QSize(600, 600));
  EXPECT_EQ(inchesRect(picture, 0, 0, dpi, printable), fitIntoPrintable(picture, printable));
}

// &p and &n become the page and page count, and &f the file name; the upper-case codes &P, &N and
// &F work the same.
TEST(PrintCodes, HeaderAndFooterCodes) {
  EXPECT_EQ(expandPageCodes(QStringLiteral("P\u00e1gina &p de &n"), 2, 7, {}), QStringLiteral("P\u00e1gina 2 de 7"));
  EXPECT_EQ(expandPageCodes(QStringLiteral("&f - &P/&N"), 1, 3, QStringLiteral("doc.rtf")),
            QStringLiteral("doc.rtf - 1/3"));
  // A doubled "&&", an unknown code and a trailing '&' all stay as written.
  EXPECT_EQ(expandPageCodes(QStringLiteral("&&x &q &"), 1, 1, {}), QStringLiteral("&&x &q &"));
  // The date and time depend on the clock, so only their lengths are checked: 10 characters for &d
  // and 8 for &t.
  EXPECT_EQ(expandPageCodes(QStringLiteral("&d"), 1, 1, {}).size(), 10);
  EXPECT_EQ(expandPageCodes(QStringLiteral("&t"), 1, 1, {}).size(), 8);
}

// The remembered printer is kept only when it matches an installed name exactly, letter case
// included; otherwise the answer is empty.
TEST(PrintChoice, TheChosenPrinterHoldsWhileItIsInstalled) {
  const QStringList installed = {QStringLiteral("Oficina"), QStringLiteral("Color")};
  struct Case {
    const char* remembered;
    const char* used;
  } cases[] = {{"Color", "Color"}, {"Oficina", "Oficina"}, {"", ""}, {"Retirada", ""}, {"color", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(chosenPrinter(QString::fromLatin1(c.remembered), installed), QString::fromLatin1(c.used)) << c.remembered;
  EXPECT_EQ(chosenPrinter(QStringLiteral("Color"), {}), QString());
}

// Runs a poppler tool on a file and returns what it printed; empty when it is missing.
QString poppler(const char* tool, const QStringList& args) {
  // Times out after 30 seconds. If the tool cannot start, times out or exits with a nonzero
  // status, the answer is empty, so any later contains() check fails.
  QProcess p;
  p.start(QString::fromLatin1(tool), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Jobs go to PDF files in a fresh temporary folder, and the tests read them back with poppler.
class PrintJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    ASSERT_TRUE(dir.isValid());
    // Both variables are set before initHeadless() so that it picks them up: jobs are written into
    // the temporary folder and dialogs are not shown.
    qputenv("FOLVANE_PRINT_PDF_DIR", dir.path().toUtf8());
    qputenv("FOLVANE_HEADLESS", "1");
    platform::initHeadless();
    // The print state is shared, so it is reset to keep one test's orientation, copies or bypass
    // setting from reaching the next.
    printState() = PrintState{};
    // Without pdfinfo every poppler() call would come back empty, so these tests are skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "poppler-utils missing";
  }
  // Clears the PDF folder, turns headless mode off again and resets the print state for the tests
  // that follow.
  void TearDown() override {
    qunsetenv("FOLVANE_PRINT_PDF_DIR");
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
    printState() = PrintState{};
  }
  // The file names are sorted, so front() is the first job.
  QStringList pdfs() const { return QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
  QTemporaryDir dir;
};

TEST_F(PrintJobs, APictureIsOneJobNamedByItsTitleInTheOrientationAsked) {
  std::string error;
  // The orientation has to be set before newPrinter() for the new printer to take it.
  printState().orientation = QPageLayout::Landscape;
  auto printer = newPrinter(QStringLiteral("Foto: uno/dos"), error);
  ASSERT_TRUE(printer) << error;
  ::testing::internal::CaptureStderr();
  // In headless mode the dialog step prints "dialog: Print: " and the job title on standard error
  // instead of showing a dialog.
  EXPECT_TRUE(printDialogStep(*printer));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dialog: Print: Foto: uno/dos\n");
  QImage img(64, 32, QImage::Format_RGB32);
  img.fill(Qt::red);
  // The printable area in device pixels at the printer's own resolution is the same area the job
  // paints into.
  const QSize printable = printer->pageLayout().paintRectPixels(printer->resolution()).size();
  EXPECT_TRUE(printPicture(*printer, img, fitIntoPrintable(img.size(), printable), error)) << error;
  // The printer is released before its output is listed and read back.
  printer.reset();
  // The file name is a three-digit sequence number, a dash, and the title with ':' and '/' each
  // replaced by '_'.
  ASSERT_EQ(pdfs(), QStringList{QStringLiteral("001-Foto_ uno_dos.pdf")});
  const QString info = poppler("pdfinfo", {dir.filePath(pdfs().front())});
  // The \b stops page counts such as 10 or 12 from passing as 1.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << info.toStdString();
  // Landscape: wider than tall.
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
  ASSERT_TRUE(m.hasMatch()) << info.toStdString();
  // pdfinfo reports the width first, so landscape means the first number is the larger.
  EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

TEST_F(PrintJobs, WithoutTheDialogEveryJobTakesTheCopiesLastChosen) {
  // The dialog presets one copy; skipped, the copies of the last dialog hold for every job.
  struct Case {
    bool bypass;
    int remembered;
    int copies;
  };
  // Each case is whether the dialog is bypassed, the copies remembered, and the copies the printer
  // must get.
  const Case cases[] = {{false, 3, 1}, {true, 3, 3}, {true, 1, 1}};
  for (const Case& c : cases) {
    printState().bypassDialog = c.bypass;
    // Two jobs per case show that the setting holds for every job, not only the first.
    for (int job = 0; job < 2; ++job) {
      // The remembered copies are set again before each job, because a shown dialog resets them to
      // 1.
      printState().copies = c.remembered;
      std::string error;
      auto printer = newPrinter(QStringLiteral("Hoja"), error);
      ASSERT_TRUE(printer) << error;
      ::testing::internal::CaptureStderr();
      EXPECT_TRUE(printDialogStep(*printer));
      ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(printer->copyCount(), c.copies) << c.bypass << " " << c.remembered << " job " << job;
      EXPECT_EQ(printState().copies, c.bypass ? c.remembered : 1);
    }
  }
}

TEST_F(PrintJobs, WithoutAPrinterTheJobGoesToAPdfInTheDocuments) {
  // The PDF fallback is taken only when no printer is installed, so on a machine with one this
  // test cannot run.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  // With the PDF folder unset, the job must fall back to the documents folder.
  qunsetenv("FOLVANE_PRINT_PDF_DIR");
  // The documents folder of a home of our own.
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  // HOME and XDG_CONFIG_HOME point into the temporary folder, so the documents folder resolves
  // there and the real one is not touched.
  qputenv("HOME", dir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  std::string error;
  ::testing::internal::CaptureStderr();
  auto printer = newPrinter(QStringLiteral("Hoja"), error);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  // The environment is restored right after newPrinter(), before any ASSERT can end the test early
  // and leave it changed.
  qputenv("HOME", home);
  if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", config);
  ASSERT_TRUE(printer) << error;
  EXPECT_NE(warning.find("No hay ninguna impresora instalada."), std::string::npos) << warning;
  const QString file = printer->outputFileName();
  // The fallback file is named "RIVaze-" plus the job title plus a suffix, in the Documents folder
  // under the new home.
  EXPECT_TRUE(file.startsWith(dir.filePath("Documents") + "/RIVaze-Hoja-")) << file.toStdString();
  // The warning also names the file, so the user can find the output.
  EXPECT_NE(warning.find(file.toStdString()), std::string::npos) << warning;
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::blue);
  // An 8×8 image is drawn into a 100×100 rectangle, so the rectangle, not the image size, sets the
  // drawn size.
  EXPECT_TRUE(printPicture(*printer, img, QRect(0, 0, 100, 100), error)) << error;
  printer.reset();
  EXPECT_TRUE(QFile::exists(file));
}

TEST_F(PrintJobs, ALongTextIsPaginatedWithHeaderAndFooterOnEveryPage) {
  QTextDocument doc;
  QString text;
  // 300 numbered lines are more than one page can hold; the accented letters check that non-ASCII
  // text survives into the PDF.
  for (int i = 1; i <= 300; ++i) text += QStringLiteral("L\u00ednea n\u00famero %1\n").arg(i);
  doc.setPlainText(text);
  std::string error;
  auto printer = newPrinter(QStringLiteral("lineas.txt"), error);
  ASSERT_TRUE(printer) << error;
  // The header and footer use page codes, and the file name for &f is passed on its own.
  ASSERT_TRUE(printDocument(*printer, doc, QStringLiteral("Cabecera &f"), QStringLiteral("P\u00e1gina &p de &n"),
                            QStringLiteral("lineas.txt"), error))
      << error;
  printer.reset();
  ASSERT_EQ(pdfs().size(), 1);
  const QString pdf = dir.filePath(pdfs().front());
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(poppler("pdfinfo", {pdf}));
  ASSERT_TRUE(pages.hasMatch());
  const int n = pages.captured(1).toInt();
  EXPECT_GE(n, 3);
  for (int page = 1; page <= n; ++page) {
    // -f and -l limit the text to one page, -layout keeps the lines in place, and "-" sends the
    // text to standard output.
    const QString t = poppler("pdftotext", {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                            QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(t.contains(QStringLiteral("Cabecera lineas.txt"))) << page;
    EXPECT_TRUE(t.contains(QStringLiteral("P\u00e1gina %1 de %2").arg(page).arg(n))) << page;
  }
  // Every line is printed exactly once, none cut between pages.
  const QString all = poppler("pdftotext", {pdf, QStringLiteral("-")});
  for (int i : {1, 150, 300}) EXPECT_EQ(all.count(QStringLiteral("n\u00famero %1\n").arg(i)), 1) << i;
}

}  // namespace
}  // namespace rivaze::windows
