// Printing to PDF: a 50-object page in final mode (object by object) against the same page in
// standard mode (one picture), and a 200-page text file through our pagination with header and
// footer against QTextDocument::print. Medians of several rounds; pages and sizes printed too.
#include "richtext/document.h"
#include "objects/image_cache.h"
#include "script/runtime.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "shell/print_final.h"
#include "shell/print_page.h"
#include "windows/printing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Middle value of a list of times.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One object of the mix: ten kinds in turn (solid and hollow rectangles, a text, a button, an
// ellipse, a rounded rectangle, a line, a check box, a raised frame, a container with a member).
std::string object(int i) {
  static const char* const kinds[] = {
      "ObjectType=5\r\nFillColor=12632256\r\nLineWidth=2\r\n",
      "ObjectType=5\r\nFillPattern=1\r\nLineColor=255\r\nLineWidth=3\r\n",
      "ObjectType=8\r\nText=Texto impreso de prueba\r\nFillPattern=1\r\nLineWidth=0\r\n",
      "ObjectType=3\r\nText=Aceptar\r\n",
      "ObjectType=6\r\nFillColor=65280\r\n",
      "ObjectType=17\r\nFillPattern=1\r\nLineWidth=2\r\n",
      "ObjectType=7\r\nX1=0\r\nY1=0\r\nX2=60\r\nY2=40\r\nLineWidth=2\r\n",
      "ObjectType=12\r\nText=Opci\xf3n\r\n",
      "ObjectType=5\r\nLineStyle=5\r\nLineWidth=3\r\nFillColor=16711680\r\n",
      "ObjectType=21\r\nFillColor=8421504\r\nLineWidth=1\r\n",
  };
  const int col = i % 10, row = i / 10;
  std::string o = std::string(kinds[i % 10]) + "Name=O" + std::to_string(i) + "\r\nX=" + std::to_string(col * 100 + 10) +
                  "\r\nY=" + std::to_string(row * 150 + 10) + "\r\nW=80\r\nH=60\r\n";
  if (i % 10 == 9) o += "ContainerBegin\r\nObjectType=6\r\nName=M" + std::to_string(i) +
                        "\r\nX=10\r\nY=10\r\nW=20\r\nH=20\r\nFillColor=255\r\nContainerEnd\r\n";
  return o;
}

std::string publication() {
  std::string t = "Title=Bench\r\nScreenWidth=1024\r\nScreenHeight=768\r\nShowErrors=No\r\n";
  t += "NewPage=Hoja\r\nPageStyle=1\r\nPageGradient1=16777215\r\nPageGradient2=12632256\r\n";
  for (int i = 0; i < 50; ++i) t += object(i);
  return t;
}

// Pages of a PDF file, counted by their page objects.
int pdfPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray all = f.readAll();
  return int(all.count("/Type /Page\n") + all.count("/Type /Page ") + all.count("/Type /Page/") +
             all.count("/Type /Page>"));
}

// The newest PDF file in a folder.
QString newestPdf(const QString& folder) {
  const QFileInfoList l = QDir(folder).entryInfoList({"*.pdf"}, QDir::Files, QDir::Name);
  return l.isEmpty() ? QString() : l.back().filePath();
}

// Final against standard mode on the 50-object page.
void pagePrinting(const QString& folder) {
  objects::ImageCache images;
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  objects::ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  shell::loadPublicationText(pub, publication());
  QWidget window;
  auto* view = new shell::PageView(pub.pages, &window);
  view->setGeometry(0, 0, 1024, 768);
  window.resize(1024, 768);
  view->changeTo(1);
  window.show();
  QApplication::processEvents();
  std::vector<double> standard, final;
  qint64 standardSize = 0, finalSize = 0;
  for (int round = 0; round < 9; ++round) {
    std::string error;
    auto t0 = Clock::now();
    {
      std::unique_ptr<QPrinter> printer = windows::newPrinter("standard", error);
      const QImage img = shell::renderPageForPrint(pub.pages, 1);
      const QSize printable = printer->pageLayout().paintRectPixels(printer->resolution()).size();
      windows::printPicture(*printer, img, windows::fitIntoPrintable(img.size(), printable), error);
    }
    standard.push_back(msSince(t0));
    standardSize = QFileInfo(newestPdf(folder)).size();
    t0 = Clock::now();
    {
      std::unique_ptr<QPrinter> printer = windows::newPrinter("final", error);
      if (!shell::printPageFinal(pub.pages, 1, *printer, error)) std::fprintf(stderr, "final: %s\n", error.c_str());
    }
    final.push_back(msSince(t0));
    finalSize = QFileInfo(newestPdf(folder)).size();
  }
  const double s = median(standard), f = median(final);
  std::printf("50 objects at 1024 x 768 to PDF (median of %zu)\n", standard.size());
  std::printf("standard mode (one picture): %8.1f ms, %lld bytes\n", s, static_cast<long long>(standardSize));
  std::printf("final mode (object by object): %6.1f ms, %lld bytes\n", f, static_cast<long long>(finalSize));
  std::printf("ratio final/standard:        %8.2f (goal <= 3)\n", f / s);
}

// Our pagination with header and footer against QTextDocument::print, 200 pages of text.
void textPrinting(const QString& folder) {
  std::string text;
  for (int i = 1; i <= 13780; ++i)  // 200 pages of A4 at 10 points
    text += "L\xednea " + std::to_string(i) + " del archivo de texto que se imprime para medir.\r\n";
  QTextDocument doc;
  richtext::Defaults defaults;
  defaults.font = QFont(QStringLiteral("Arial"));
  defaults.font.setPointSize(10);
  richtext::prepareDocument(doc, defaults);
  richtext::loadText(doc, text, defaults);
  std::vector<double> ours, peer;
  int ourPages = 0, peerPages = 0;
  for (int round = 0; round < 3; ++round) {
    std::string error;
    auto t0 = Clock::now();
    {
      std::unique_ptr<QPrinter> printer = windows::newPrinter("texto", error);
      windows::printDocument(*printer, doc, "Cabecera", "P\xe1gina &p de &n", "texto.txt", error);
    }
    ours.push_back(msSince(t0));
    ourPages = pdfPages(newestPdf(folder));
    t0 = Clock::now();
    {
      std::unique_ptr<QPrinter> printer = windows::newPrinter("qt", error);
      doc.print(printer.get());
    }
    peer.push_back(msSince(t0));
    peerPages = pdfPages(newestPdf(folder));
  }
  const double o = median(ours), p = median(peer);
  std::printf("text file to PDF (median of %zu)\n", ours.size());
  std::printf("PrintTextFile pagination:    %8.1f ms, %d pages\n", o, ourPages);
  std::printf("QTextDocument::print:        %8.1f ms, %d pages\n", p, peerPages);
  std::printf("ratio ours/Qt:               %8.2f (goal <= 1.5)\n", o / p);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "1");
  QTemporaryDir dir;
  qputenv("FOLVANE_PRINT_PDF_DIR", dir.path().toLocal8Bit());
  QApplication app(argc, argv);
  pagePrinting(dir.path());
  textPrinting(dir.path());
  return 0;
}
