// Object motion: paths with numbers and expressions, legs of equal steps that end on their
// target, the visiting order of loops, the option words, and motions of a real object: the
// centre or the corner following the points, waiting, restoring and calling the done label
// also after a stop, one motion per object, stopping all, paths without length.
#include "pages_fixture.h"

#include "objects/motion.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QElapsedTimer>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Runs one script line against page Uno with the synchronous flag; the tests check Wait motions
// right after it returns and expect them already finished, while motions without Wait are still
// going.
void run(const std::string& line) {
  script::runScript(shownRuntime(), line, "Uno", script::kFlagSynchronous, 0);
}

// A 20x20 Box at the origin on page Uno and an empty page Dos. The :Fin subroutine appends "+" to
// [fin], so the count of "+" characters is the count of done-label calls.
struct MotionFixture {
  ShownPublication s{crlf({"NewPage=Uno", "ObjectType=5", "Name=Box", "X=0", "Y=0", "W=20", "H=20",
                           "NewPage=Dos"})};
  TFolvaneObj* box = nullptr;
  script::ActionReceiver receiver{shownRuntime()};
  MotionFixture() {
    // Motion commands are bound to this publication's pages before any script line runs; the
    // receiver hook lets done labels reach the subroutine script.
    bindMotionCommands(shownRuntime(), &s.pub.pages);
    box = s.find("Box");
    shownRuntime().runState().hooks().actionReceiver = &receiver;
    shownRuntime().runState().setSubroutineScript(":Fin\r\nSetVar \"[fin]\" \"[fin]+\"\r\nReturn\r\n");
    // [fin] starts empty, so the first label call reads "+" and the second "++".
    shownRuntime().vars().set("[fin]", "");
  }
  ~MotionFixture() {
    // Motions are stopped first, and events are processed while the receiver and the subroutine
    // are still installed, so anything the stop posts still finds them before they are removed.
    stopAllMotions(true);
    QApplication::processEvents();
    shownRuntime().runState().hooks().actionReceiver = nullptr;
    shownRuntime().runState().setSubroutineScript("");
  }
  std::string fin() { return shownRuntime().vars().valueOf("[fin]"); }
};

}  // namespace

TEST(MotionPath, NumbersAndExpressionsInPairs) {
  struct Case { const char* text; std::vector<QPoint> points; };
  // Numbers are taken in x,y pairs, and an odd trailing number is dropped. Expressions are
  // evaluated and text that is not a number reads 0. Fractions round (1.6 to 2, -2.4 to -2), and
  // oversized values clamp to kMaxCoordinate. The last check sends 100000 numbers and expects
  // 50000 points, so no cap applies.
  const Case cases[] = {
      {"10,20,30,40", {{10, 20}, {30, 40}}},
      {"10,20,30", {{10, 20}}},
      {"5+5, 2*3", {{10, 6}}},
      {"abc,7", {{0, 7}}},
      {"1.6,-2.4", {{2, -2}}},
      {"", {}},
      {"99999999999999,1", {{kMaxCoordinate, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMotionPath(c.text, "."), c.points) << c.text;
  std::string many;
  for (int i = 0; i < 100000; ++i) many += std::to_string(i % 500) + ",";
  EXPECT_EQ(parseMotionPath(many, ".").size(), 50000u);
}

TEST(MotionPath, LegsTakeEqualStepsAndEndOnTheTarget) {
  struct Case { QPoint from, to; std::vector<QPoint> steps; };
  // The step count is the larger axis distance halved and rounded up, and each step moves up to 2
  // on that axis. From (0,0) to (10,5) that is 5 steps, with y going 1 per step. (-3,0) gives -2
  // and then -3, so the last step is shorter and lands on the target. An equal start and end gives
  // no steps.
  const Case cases[] = {
      {{0, 0}, {10, 0}, {{2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}}},
      {{0, 0}, {10, 5}, {{2, 1}, {4, 2}, {6, 3}, {8, 4}, {10, 5}}},
      {{10, 10}, {10, 10}, {}},
      {{0, 0}, {-3, 0}, {{-2, 0}, {-3, 0}}},
      {{0, 0}, {1, 0}, {{1, 0}}},
      {{5, 5}, {5, -1}, {{5, 3}, {5, 1}, {5, -1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(legPositions(c.from, c.to), c.steps) << c.to.x() << "," << c.to.y();
  // A distance of 1000000 gives 500000 steps, and the last one must hit the target exactly despite
  // the uneven y of 333333.
  const auto far = legPositions({0, 0}, {-1000000, 333333});
  EXPECT_EQ(far.size(), 500000u);
  EXPECT_EQ(far.back(), QPoint(-1000000, 333333));
}

TEST(MotionPath, LoopsGoBackAndForthAndOptionsAreWordsAnywhere) {
  // A looping path turns around at its ends: 0,1,2,1,0,1,2 for seven visits. Without looping, a
  // single pass of three is given even though seven were asked. A single point loops in place.
  EXPECT_EQ(visitOrder(3, true, 7), (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
  EXPECT_EQ(visitOrder(3, false, 7), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(visitOrder(1, true, 3), (std::vector<int>{0, 0, 0}));
  struct Case { const char* text; MotionOptions::Mode mode; bool restore, leftTop; };
  // Option words match in any case and may be joined by "+", spaces or commas. Center leaves
  // leftTop false, as does the empty text. In "loop wait" the result is Loop.
  const Case cases[] = {{"Normal+Restore+Center", MotionOptions::Normal, true, false},
                        {"loop wait", MotionOptions::Loop, false, false},
                        {"WAIT,lefttop", MotionOptions::Wait, false, true},
                        {"", MotionOptions::Normal, false, false}};
  for (const Case& c : cases) {
    const MotionOptions o = parseMotionOptions(c.text);
    EXPECT_EQ(o.mode, c.mode) << c.text;
    EXPECT_EQ(o.restore, c.restore) << c.text;
    EXPECT_EQ(o.leftTop, c.leftTop) << c.text;
  }
}

TEST(Motion, WaitingMotionsPutTheCentreOrTheCornerOnThePoints) {
  MotionFixture f;
  // With LeftTop the corner goes to each point, so the last point (40,0) becomes the position.
  // isMoving is already false when the synchronous run returns.
  run("MoveObjectAlongPath \"Box\" \"0,0,40,0\" \"1\" \"Wait+LeftTop\"");
  EXPECT_EQ(f.box->pos(), QPoint(40, 0));
  EXPECT_FALSE(isMoving("Box"));
  // Without LeftTop the centre lands on (50,50), so a 20x20 box has its corner at (40,40). The
  // name matches in another case.
  run("MoveObjectAlongPath \"box\" \"50,50\" \"x\" \"Wait\"");  // delay 15: 15 steps
  EXPECT_EQ(f.box->pos(), QPoint(40, 40));
  EXPECT_EQ(f.box->size(), QSize(20, 20));
  // An unknown object sets lastError to the quoted name, "||" and message 251.
  run("MoveObjectAlongPath \"Nadie\" \"1,1\" \"1\" \"Wait\"");
  EXPECT_EQ(shownRuntime().lastError(), "\"Nadie\"||" + script::message(251));
}

TEST(Motion, AWaitingMotionTakesItsDelays) {
  MotionFixture f;
  QElapsedTimer clock;
  clock.start();
  // 100 pixels in steps of 2 are 50 steps; at 10 ms each that is about 500 ms. The bounds allow 10
  // ms of timer slack below and a slow machine above.
  run("MoveObjectAlongPath \"Box\" \"100,0\" \"10\" \"Wait+LeftTop\"");  // 50 steps of 10 ms
  EXPECT_GE(clock.elapsed(), 490);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(f.box->pos(), QPoint(100, 0));
}

TEST(Motion, RestoreAndDoneLabelAlsoAfterAStop) {
  MotionFixture f;
  // The box starts away from the path's first point, so Restore has a distinct place to return to.
  f.box->move(7, 9);
  run("MoveObjectAlongPath \"Box\" \"0,0,200,0,200,200\" \"2\" \"Loop+Restore+LeftTop\" \":Fin\"");
  ASSERT_TRUE(isMoving("Box"));
  // This wait proves the looping motion has started moving the box before it is stopped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.box->pos() != QPoint(7, 9); }, 5000));
  // A second motion of the same object is ignored.
  run("MoveObjectAlongPath \"BOX\" \"500,500\" \"1\" \"LeftTop\"");
  // The path never goes past x 200. Had the second motion to (500,500) taken over, x would exceed
  // that within 100 ms.
  QTest::qWait(100);
  EXPECT_LT(f.box->x(), 201);
  run("StopMovingObject \"box\"");
  // The stop must both end the motion and call the done label once, and Restore puts the box back
  // at (7,9).
  ASSERT_TRUE(QTest::qWaitFor([&] { return !isMoving("Box") && f.fin() == "+"; }, 5000));
  EXPECT_EQ(f.box->pos(), QPoint(7, 9));
  // Ending on its own, with the label given without ":" and no Restore.
  run("MoveObjectAlongPath \"Box\" \"30,30\" \"1\" \"LeftTop\" \"fin\"");
  // The label given as "fin" still reaches :Fin, making the second "+". Without Restore the box
  // stays on the last point.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.fin() == "++"; }, 5000));
  EXPECT_EQ(f.box->pos(), QPoint(30, 30));
}

TEST(Motion, StoppingAllEndsEveryMotionAndPathsWithoutLengthDoNotSpin) {
  MotionFixture f;
  // The single point (10,10) is the centre, so the 20x20 box sits at (0,0) the whole time, which
  // is why the final position check holds.
  run("MoveObjectAlongPath \"Box\" \"10,10\" \"0\" \"Loop\"");  // one point, no delay: sleeps 1 ms per point
  QTest::qWait(150);
  EXPECT_TRUE(isMoving("Box"));
  // An empty name stops every motion at once.
  run("StopMovingObject \"\"");
  EXPECT_FALSE(isMoving("Box"));
  QElapsedTimer clock;
  clock.start();
  // With nothing left moving, stopping all again must return well within a second.
  stopAllMotions(true);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(f.box->pos(), QPoint(0, 0));
}
