// The demo's start page tells the zoom keys, and they work on it: the page grows on the screen
// while its objects keep their places in publication pixels.
#include "objects/pagelist.h"
#include "objects/types.h"
#include "shell/publication.h"
#include "shell/zoom.h"
#include "played_fixture.h"

#include <QFile>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace rivaze::shell {
namespace {

TEST(DemoZoom, TheStartPageTellsTheZoomKeysAndTheyWork) {
  // The demo keeps none of the zoom keys for itself (menus and objects of every page).
  const QByteArray all = demoText();
  {
    Publication whole;
    ASSERT_TRUE(loadPublicationText(whole, std::string_view(all.constData(), std::size_t(all.size()))).ok);
    EXPECT_FALSE(publicationUsesZoomKeys(whole));
  }
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Inicio"), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  auto* hint = qobject_cast<objects::TFolvaneText*>(pages.findObject("ZoomHint").object);
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  const std::string shown = hint->plainText();
  EXPECT_NE(shown.find("Ctrl +"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Ctrl 0"), std::string::npos) << shown;
  objects::TFolvaneObj* heading = pages.findObject("Heading").object;
  ASSERT_NE(heading, nullptr);
  const QRect before = heading->geometry();
  QWidget& window = p.form();
  QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return currentZoom() == 1.25; }, 3000));
  p.settle();
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_DOUBLE_EQ(window.windowHandle()->devicePixelRatio(), 1.25);
  EXPECT_EQ(heading->geometry(), before);
  EXPECT_TRUE(hint->isVisible());
  QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return currentZoom() == 1.0; }, 3000));
  applyZoom(1.0);
}

}  // namespace
}  // namespace rivaze::shell
