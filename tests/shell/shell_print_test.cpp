// PrintPage in the real window: which pages become jobs, the pictures of pages that are not
// shown, and an unknown title.
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "script/variables.h"
#include "shell/print_page.h"
#include "shell/workform.h"
#include "windows/printing.h"
#include "pdf_jobs_fixture.h"
#include "played_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Three coloured pages; entering or leaving any of them is counted.
const std::vector<std::string> kPages = {
    "ShowErrors=No",
    "NewPage=Uno", "PageColor=255", "PgEnterAction=Math \"[enter]+1\" \"\" \"[enter]\"",
    "PgExitAction=Math \"[exit]+1\" \"\" \"[exit]\"",
    "NewPage=Dos", "PageColor=65280", "PgEnterAction=Math \"[enter]+1\" \"\" \"[enter]\"",
    "NewPage=Tres", "PageColor=16711680",
};

// An empty subclass, so these tests report under the PrintPage suite while using the fixture's
// pdfs(), which the tests read as the list of printed jobs.
class PrintPage : public PdfJobsTest {};

TEST_F(PrintPage, OtherPagesArePicturedWithoutLeavingTheShownOne) {
  Played p(pubText(kPages), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  // The counters are read after start-up has settled. Any later rise would mean that drawing
  // another page's picture ran its enter or exit action.
  const std::string enters = p.var("[enter]"), exits = p.var("[exit]");
  struct Case {
    int page;
    QColor colour;
  } cases[] = {{2, QColor(0, 255, 0)}, {3, QColor(0, 0, 255)}, {1, QColor(255, 0, 0)}};
  for (const Case& c : cases) {
    const QImage img = renderPageForPrint(pages, c.page);
    ASSERT_FALSE(img.isNull()) << c.page;
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), c.colour) << c.page;
    // Drawing a picture of a page never changes which page is shown.
    EXPECT_EQ(pages.currentIndex(), 1);
  }
  EXPECT_EQ(p.var("[enter]"), enters);  // no page actions ran
  EXPECT_EQ(p.var("[exit]"), exits);
  // The four commands are joined by "~". "All" gives jobs 1 to 3 in page order. "Tres|Uno" gives
  // jobs 4 and 5 in the order named. An empty title gives job 6 and "current" gives job 7, both
  // for the shown page, Uno.
  p.run("PrintPage \"All\"~PrintPage \"Tres|Uno\"~PrintPage \"\"~PrintPage \"current\" \"Final\"");
  EXPECT_EQ(pdfs(), (QStringList{"001-Uno.pdf", "002-Dos.pdf", "003-Tres.pdf", "004-Tres.pdf", "005-Uno.pdf",
                                 "006-Uno.pdf", "007-Uno.pdf"}));
  EXPECT_EQ(pages.currentIndex(), 1);
}

TEST_F(PrintPage, AnUnknownTitleStopsTheScriptAndPrintsNothing) {
  Played p(pubText(kPages), {});
  ASSERT_EQ(p.code(), 0);
  // "Nada" is no page title. The whole command fails before any job, even Uno's, and the SetVar
  // after it never runs.
  p.run("PrintPage \"Uno|Nada\"~SetVar \"[after]\" \"yes\"");
  EXPECT_TRUE(pdfs().isEmpty());
  EXPECT_EQ(p.var("[after]"), "");
  // LastError is held in the code page, so it is converted before the accented message is
  // searched.
  const QString error = platform::fromCodePage(p.var("[LastError]"));
  EXPECT_TRUE(error.contains(QStringLiteral("\"Nada\""))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("Esta p\u00e1gina no existe."))) << error.toStdString();
}

}  // namespace
