// The timer object: repeated and single ticks, the interval clamps of TimerStart, the elapsed
// time in its variable, scripts that stop or restart their own timer, the page rules
// (AutoStart, AutoStop, suspension) and the missing-object error.
#include "pages_fixture.h"

#include "objects/timer.h"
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

// Two pages; page 1 holds timer T with these keys, counting its ticks in [n].
std::string timerPages(std::initializer_list<std::string> keys) {
  std::string text = crlf({"NewPage=Uno", "ObjectType=15", "Name=T", "X=0", "Y=0", "W=32", "H=32",
                           "ObjAction=Math \"[n]+1\" \"0\" \"[n]\""});
  for (const std::string& k : keys) text += k + "\r\n";
  text += crlf({"NewPage=Dos"});
  return text;
}

script::VariableStore& vars() { return shownRuntime().vars(); }
int ticks() { return std::atoi(vars().valueOf("[n]").c_str()); }
void run(const std::string& line) {
  script::runScript(shownRuntime(), line, "Uno", script::kFlagSynchronous, 0);
}

struct TimerFixture {
  ShownPublication s;
  TFolvaneTimer* timer;
  explicit TimerFixture(std::initializer_list<std::string> keys) : s(timerPages(keys)) {
    vars().set("[n]", "0");
    bindTimerCommands(shownRuntime(), &s.pub.pages);
    timer = qobject_cast<TFolvaneTimer*>(s.find("T"));
    EXPECT_NE(timer, nullptr);
    s.pub.pages.sendRefresh();
  }
};

}  // namespace

TEST(Timer, TicksUntilStoppedOrOnceWithRunOnce) {
  struct Case { const char* runOnce; int minTicks, maxTicks; };
  for (const Case c : {Case{"No", 4, 1000}, Case{"Yes", 1, 1}}) {
    TimerFixture f({"Interval=30", std::string("RunOnce=") + c.runOnce});
    QTest::qWait(600);
    EXPECT_GE(ticks(), c.minTicks) << c.runOnce;
    EXPECT_LE(ticks(), c.maxTicks) << c.runOnce;
    EXPECT_EQ(f.timer->running(), std::string(c.runOnce) == "No");
  }
}

TEST(Timer, TimerStartTakesAbsoluteClampedIntervals) {
  TimerFixture f({"Interval=100000", "AutoStart=No"});
  struct Case { const char* value; int period; };
  const Case cases[] = {{"-500", 500},         {"250", 250},         {"abc", 10},          {"0", 10},
                        {"3", 10},             {"3000000000", 2147483647}, {"-2147483648", 2147483647},
                        {"99999999999999999999", 10}};
  for (const Case& c : cases) {
    run(std::string("TimerStart \"T\" \"") + c.value + "\"");
    EXPECT_EQ(f.timer->effectiveInterval(), c.period) << c.value;
    EXPECT_TRUE(f.timer->running()) << c.value;
    run("TimerStop \"t\"");
    EXPECT_FALSE(f.timer->running()) << c.value;
  }
  // A zero interval does not tick in a busy loop: 10 ms apart at the most.
  run("TimerStart \"T\" \"0\"");
  QTest::qWait(300);
  run("TimerStop \"T\"");
  EXPECT_GE(ticks(), 3);
  EXPECT_LE(ticks(), 31);
}

TEST(Timer, VariableHoldsTheElapsedTime) {
  TimerFixture f({"Interval=150", "AutoStart=No", "RunOnce=Yes", "VarName=[t]"});
  run("TimerStart \"T\" \"150\"");
  EXPECT_EQ(vars().valueOf("[t]"), "0");
  ASSERT_TRUE(QTest::qWaitFor([] { return ticks() == 1; }, 5000));
  const int elapsed = std::atoi(vars().valueOf("[t]").c_str());
  EXPECT_GE(elapsed, 140);
  EXPECT_LT(elapsed, 3000);
}

TEST(Timer, ScriptsStopOrRestartTheirOwnTimer) {
  struct Case { const char* action; const char* runOnce; int expected; };
  const Case cases[] = {
      // stops itself on the first tick: no second one
      {"Math \"[n]+1\" \"0\" \"[n]\"\xb6TimerStop \"T\"", "No", 1},
      // a single-shot timer restarted by its script until the third tick
      {"Math \"[n]+1\" \"0\" \"[n]\"\xb6If \"[n]\" \"<\" \"3\"\xb6TimerStart \"T\" \"20\"\xb6" "ENDIF", "Yes", 3},
  };
  for (const Case& c : cases) {
    TimerFixture f({"Interval=20", std::string("RunOnce=") + c.runOnce, std::string("ObjAction=") + c.action});
    QTest::qWait(500);
    EXPECT_EQ(ticks(), c.expected) << c.action;
    EXPECT_FALSE(f.timer->running());
  }
}

TEST(Timer, ALongScriptDelaysTheNextTickInsteadOfQueuingThem) {
  // The script itself waits 200 ms; with an interval of 20 ms ticks come about 220 ms apart.
  TimerFixture f({"Interval=20", "ObjAction=Math \"[n]+1\" \"0\" \"[n]\"\xb6" "Delay \"200\""});
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([] { return ticks() >= 3; }, 10000));
  EXPECT_GE(clock.elapsed(), 2 * 200 + 3 * 20 - 10);
}

TEST(Timer, PageRulesFollowAutoStartAndAutoStop) {
  {  // AutoStop: leaving the page stops it for good
    TimerFixture f({"Interval=20"});
    ASSERT_TRUE(QTest::qWaitFor([] { return ticks() >= 1; }, 5000));
    f.s.pub.pages.setPageIndex(2);
    const int atExit = ticks();
    QTest::qWait(200);
    EXPECT_LE(ticks(), atExit + 1);
    EXPECT_FALSE(f.timer->running());
  }
  {  // without AutoStop it keeps ticking away from its page and is not restarted on return
    TimerFixture f({"Interval=20", "AutoStop=No", "VarName=[t]"});
    QTest::qWait(100);
    f.s.pub.pages.setPageIndex(2);
    const int atExit = ticks();
    QTest::qWait(200);
    EXPECT_GT(ticks(), atExit);
    f.s.pub.pages.setPageIndex(1);
    f.s.pub.pages.sendRefresh();
    QTest::qWait(60);
    EXPECT_GE(std::atoi(vars().valueOf("[t]").c_str()), 250);
  }
  {  // without AutoStart it waits for TimerStart
    TimerFixture f({"Interval=20", "AutoStart=No"});
    QTest::qWait(150);
    EXPECT_EQ(ticks(), 0);
    EXPECT_FALSE(f.timer->running());
  }
}

TEST(Timer, SuspensionPausesWithoutLeavingTheRunningState) {
  TimerFixture f({"Interval=20"});
  ASSERT_TRUE(QTest::qWaitFor([] { return ticks() >= 1; }, 5000));
  f.s.pub.pages.broadcastSuspend(true);
  const int atSuspend = ticks();
  QTest::qWait(150);
  EXPECT_EQ(ticks(), atSuspend);
  EXPECT_TRUE(f.timer->running());
  f.s.pub.pages.broadcastSuspend(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks() > atSuspend; }, 5000));
}

TEST(Timer, StaysHiddenAt32By32AndReportsMissingObjects) {
  TimerFixture f({"Interval=1000", "W=300", "H=200"});
  EXPECT_EQ(f.timer->size(), QSize(32, 32));
  EXPECT_FALSE(f.timer->isVisible());
  run("TimerStop \"Nadie\"");
  EXPECT_EQ(shownRuntime().lastError(), "\"Nadie\"||" + script::message(251));
}
