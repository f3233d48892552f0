// The demo's printing and search page, as the demo holds it: its button prints the page in final
// mode (a PDF here), the text beside it says so, the word asked for is found on the page or the
// search says it cannot, and the search window opens; the File menu prints the page shown too.
#include "objects/pagelist.h"
#include "objects/types.h"
#include "shell/workform.h"
#include "windows/printing.h"
#include "windows/search.h"
#include "pdf_jobs_fixture.h"
#include "played_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace rivaze::shell {
namespace {

// PDF jobs go to a folder of the test's own.
class DemoPrint : public PdfJobsTest {
 protected:
  // The find window goes with its publication.
  void TearDown() override { PdfJobsTest::TearDown(); }
};

TEST_F(DemoPrint, ThePagePrintsItselfAndSearchesItsText) {
  Played p(QByteArray("ShowErrors=No\r\nL_FINDTITLE=Buscar\r\nL_FINDERROR=No se encuentra.\r\n") +
               demoPage("Impresion"),
           {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  EXPECT_EQ(p.shownText("ImpEstado"), "Impresa: No");

  p.click("Imprimir");
  ASSERT_EQ(pdfs(), QStringList{"001-Impresion.pdf"});
  EXPECT_EQ(p.shownText("ImpEstado"), "Impresa: S\xed");
  const QString text = pdfText("001-Impresion.pdf");
  EXPECT_TRUE(text.contains("Imprimir y buscar")) << text.toStdString();  // drawn as text: final mode
  EXPECT_TRUE(text.contains("Un tesoro escondido")) << text.toStdString();

  // The word asked for is "tesoro": found on the page, no box; a word that is not there: the box.
  EXPECT_EQ(p.var("[Buscar]"), "tesoro");
  ::testing::internal::CaptureStderr();
  p.click("Buscar");
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("palabra busco?"), std::string::npos) << said;
  EXPECT_EQ(said.find("No se encuentra"), std::string::npos) << said;
  p.run("SetVar \"[Buscar]\" \"dragon\"");
  ::testing::internal::CaptureStderr();
  p.click("Buscar");
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("dialog: Buscar: No se encuentra.\n"), std::string::npos) << said;

  p.click("VentanaBuscar");
  ASSERT_NE(windows::findWindow(&p.form().publication().pages), nullptr);
  EXPECT_TRUE(windows::findWindow(&p.form().publication().pages)->isVisible());
}

TEST_F(DemoPrint, TheFileMenuPrintsThePageShown) {
  Played p(demoText(), {demoFile("tile.png", kKindPicture)});
  ASSERT_EQ(p.code(), 0);
  p.run("GotoPage \"Impresion\"");
  p.settle();
  QAction* print = p.form().menuAction("Imprimir");
  ASSERT_NE(print, nullptr);
  print->trigger();
  p.settle();
  ASSERT_EQ(pdfs(), QStringList{"001-Impresion.pdf"});
  EXPECT_TRUE(pdfText("001-Impresion.pdf").contains("Imprimir y buscar"));
  QAction* find = p.form().menuAction("BuscarMenu");
  ASSERT_NE(find, nullptr);
  find->trigger();
  ASSERT_NE(windows::findWindow(&p.form().publication().pages), nullptr);
  EXPECT_TRUE(windows::findWindow(&p.form().publication().pages)->isVisible());
}

}  // namespace
}  // namespace rivaze::shell
