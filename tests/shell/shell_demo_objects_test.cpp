// The demo's objects page, as the demo holds it, in the real main window: its buttons hide,
// show, move and resize a box, the text beside them shows what GetObjectInfo says, and a
// custom window shows the page's container until its own button closes it.
#include "objects/pagelist.h"
#include "objects/types.h"
#include "shell/workform.h"
#include "windows/custom_windows.h"
#include "played_fixture.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace rivaze::shell {
namespace {

TEST(DemoObjects, ButtonsShowHideMoveAndResizeTheBoxAndOpenAWindow) {
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Objetos"), {});
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  auto info = [&] { return p.shownText("CajaInfo"); };
  objects::TFolvaneObj* box = pages.findObject("Caja").object;
  ASSERT_TRUE(box);
  EXPECT_EQ(info(), "Caja: 300, 100, 100 x 60, visible True");
  p.click("Ocultar");
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(info(), "Caja: 300, 100, 100 x 60, visible False");
  p.click("Mostrar");
  EXPECT_TRUE(box->isVisible());
  p.click("Mover");
  p.click("Agrandar");
  EXPECT_EQ(box->geometry(), QRect(420, 300, 160, 100));
  EXPECT_EQ(info(), "Caja: 420, 300, 160 x 100, visible True");
  p.click("Ventana");
  windows::TFloatingWindowForm* w = windows::WindowManager::instance().find("Panel");
  ASSERT_NE(w, nullptr);
  objects::TFolvaneObj* panel = pages.findObject("Panel").object;
  EXPECT_EQ(panel->parentWidget(), w->background());
  EXPECT_TRUE(panel->isVisible());
  p.click("Cerrar");  // the window's own button closes it
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(windows::WindowManager::instance().find("Panel"), nullptr);
  EXPECT_EQ(panel->parentWidget(), pages.surface(pages.currentIndex()));
  EXPECT_TRUE(panel->isHidden());
}

}  // namespace
}  // namespace rivaze::shell
