// The demo's moving page in the real main window: it comes in with its page effect, its clock
// ticks, its windmill turns, its ball moves and stops on the buttons, and leaving it for the
// last page turns the page and ends the motion.
#include "played_fixture.h"

#include "effects/player.h"
#include "objects/motion.h"
#include "objects/pagelist.h"
#include "objects/types.h"

using namespace rivaze;
using namespace rivaze::shell;

TEST(DemoMotion, ClockWindmillBallAndPageEffects) {
  Played p(demoText(), {demoFile("tile.png", kKindPicture), demoFile("molino.gif", kKindPicture)});
  ASSERT_EQ(p.code(), 0);
  TWorkForm& f = p.form();
  objects::TFVPageList& pages = f.publication().pages;
  const int page = f.pageIndexOf("Movimiento");
  ASSERT_GT(page, 0);
  int frames = 0;
  effects::setFrameObserver([&](const QImage&) { ++frames; });
  f.changePage(page, true);
  EXPECT_GT(frames, 3);  // the page came in with its wipe
  // The clock: a tick every 250 ms publishes the seconds on the page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Segundos]") != "0" && !p.var("[Segundos]").empty(); }, 5000));
  auto* clock = qobject_cast<objects::TFolvaneText*>(pages.findObject("RelojTexto").object);
  ASSERT_TRUE(clock);
  EXPECT_NE(clock->plainText().find(p.var("[Segundos]") + " s"), std::string::npos) << clock->plainText();
  // The windmill turns.
  auto* mill = qobject_cast<objects::TFolvaneAnimator*>(pages.findObject("Molino").object);
  ASSERT_TRUE(mill);
  ASSERT_TRUE(mill->loaded());
  EXPECT_EQ(mill->frameCount(), 8);
  const int shown = mill->currentFrame();
  ASSERT_TRUE(QTest::qWaitFor([&] { return mill->currentFrame() != shown; }, 3000));
  // The ball moves on "Mover" and stops on "Parar".
  QWidget* ball = pages.findObject("Pelota").object;
  const QPoint start = ball->pos();
  QTest::mouseClick(pages.findObject("Mover").object, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ball->pos() != start; }, 5000));
  EXPECT_TRUE(objects::isMoving("Pelota"));
  QTest::mouseClick(pages.findObject("Parar").object, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !objects::isMoving("Pelota"); }, 5000));
  // Moving again, then leaving for the last page: the page turns and the motion ends.
  QTest::mouseClick(pages.findObject("Mover").object, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return objects::isMoving("Pelota"); }, 5000));
  frames = 0;
  f.changePage(f.pageIndexOf("Final"), true);
  effects::setFrameObserver(nullptr);
  EXPECT_GT(frames, 10);
  EXPECT_FALSE(objects::isMoving("Pelota"));
  EXPECT_FALSE(mill->loaded());  // frames are held only while the page is shown
}
