// The demo's objects page, as the demo holds it, in the real main window: its buttons hide,
// show, move and resize a box, the text beside them shows what GetObjectInfo says, and a
// custom window shows the page's container until its own button closes it.
#include "objects/pagelist.h"
#include "objects/types.h"
#include "shell/workform.h"
#include "windows/custom_windows.h"
#include "played_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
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
  windows::TFloatingWindowForm* w = p.form().session().windows().find("Panel");
  ASSERT_NE(w, nullptr);
  objects::TFolvaneObj* panel = pages.findObject("Panel").object;
  EXPECT_EQ(panel->parentWidget(), w->background());
  EXPECT_TRUE(panel->isVisible());
  p.click("Cerrar");  // the window's own button closes it
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.form().session().windows().find("Panel"), nullptr);
  EXPECT_EQ(panel->parentWidget(), pages.surface(pages.currentIndex()));
  EXPECT_TRUE(panel->isHidden());
}

// Every page title of the demo fits its text box: laid out at the box's width, the title
// takes one line and no more height than the box has (long titles wrapped and were cut).
TEST(DemoTitles, EachTitleFitsOnOneLineOfItsBox) {
  const QByteArray all = demoText();
  QList<QByteArray> pages;
  for (qsizetype at = all.indexOf("NewPage="); at >= 0; at = all.indexOf("NewPage=", at + 1)) {
    const qsizetype end = all.indexOf("\r\n", at);
    pages << all.mid(at + 8, end - at - 8);
  }
  ASSERT_GE(pages.size(), 10);
  int titles = 0;
  for (const QByteArray& name : pages) {
    Played p(QByteArray("ShowErrors=No\r\n") + demoPage(name.constData()), {});
    p.settle();
    objects::TFVPageList& list = p.form().publication().pages;
    for (objects::TFolvaneObj* o : list.surface(list.currentIndex())->findChildren<objects::TFolvaneObj*>()) {
      auto* text = qobject_cast<objects::TFolvaneText*>(o);
      if (!text || !QString::fromStdString(o->Name()).endsWith(QStringLiteral("Title")) || !text->document()) continue;
      ++titles;
      QTextDocument* doc = text->document();
      EXPECT_EQ(doc->documentLayout()->documentSize().height() <= o->height(), true)
          << name.toStdString() << ": " << o->Name() << " is " << doc->documentLayout()->documentSize().height()
          << " high in a box of " << o->height();
      int lines = 0;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines += b.layout() ? b.layout()->lineCount() : 0;
      EXPECT_EQ(lines, 1) << name.toStdString() << ": " << o->Name() << " wraps";
    }
  }
  EXPECT_GE(titles, 7);  // the pages that carry a title box
}

}  // namespace
}  // namespace rivaze::shell
