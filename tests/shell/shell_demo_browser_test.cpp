// The demo's browser page in the real main window: its HTML menu loads from the embedded file,
// reads a variable through the bridge, and drives the publication through its links (colour
// of a shape, a counter, the page change) and its form; the page's buttons read and fill the
// form.
#include "played_fixture.h"

#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"

#include <QTest>

using namespace rivaze;
using namespace rivaze::shell;

TEST(DemoBrowser, HtmlMenuDrivesThePublication) {
#ifndef RIVAZE_HAVE_WEB
  GTEST_SKIP() << "the player was built without a web engine";
#endif
  Played p(demoText(), {demoFile("tile.png", kKindPicture), demoFile("navegador.html", kKindOther)});
  ASSERT_EQ(p.code(), 0);
  TWorkForm& f = p.form();
  objects::TFVPageList& pages = f.publication().pages;
  const int page = f.pageIndexOf("Navegador");
  ASSERT_GT(page, 0);
  f.changePage(page, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[WebTitulo]") == platform::toCodePage(u"Menú web"); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[WebDir]") == "embedded:\\\\\\navegador.html"; }, 5000)) << p.var("[WebDir]");
  // The page read [LastPage] through the bridge while it loaded.
  p.run("BrowserGetElement \"Web\" \"nombre\" \"[Vacio]\"");
  EXPECT_EQ(p.var("[LastError]"), "");
  p.run("BrowserExecScript \"Web\" \"window.external.fvSetVar('Ultima', document.getElementById('ultima').textContent)\" \"\"");
  EXPECT_EQ(p.var("[Ultima]"), p.var("[LastPage]"));
  EXPECT_FALSE(p.var("[Ultima]").empty());

  // The publication's buttons fill and read the page's form; the page greets through the bridge.
  QTest::mouseClick(pages.findObject("PonerNombre").object, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    p.run("BrowserGetElement \"Web\" \"nombre\" \"[Puesto]\"");
    return p.var("[Puesto]") == "Ana";
  }, 5000));
  p.run("BrowserExecScript \"Web\" \"document.getElementById('saludar').click()\" \"\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[WebMensaje]") == "Hola Ana"; }, 5000));
  auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("WebTexto").object);
  ASSERT_TRUE(text);
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->plainText().find("Hola Ana") != std::string::npos; }, 5000));

  // Links: "FOLVANE:" and the title's prefix colour the shape; the bridge's action counts.
  objects::TFolvaneObj* sample = pages.findObject("Muestra").object;
  p.run("BrowserExecScript \"Web\" \"document.getElementById('rojo').click()\" \"\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sample->FillColor() == 255; }, 5000)) << sample->FillColor();
  p.run("BrowserExecScript \"Web\" \"document.getElementById('azul').click()\" \"\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sample->FillColor() == 16711680; }, 5000)) << sample->FillColor();
  for (int i = 0; i < 2; ++i) p.run("BrowserExecScript \"Web\" \"document.getElementById('contar').click()\" \"\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[WebClics]") == "2"; }, 5000));
  EXPECT_EQ(f.currentPage(), page);

  // The last link changes the page (page changes are allowed to links).
  p.run("BrowserExecScript \"Web\" \"document.getElementById('fin').click()\" \"\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.currentPage() == f.pageIndexOf("Final"); }, 10000));
}
