// Termination signals reach the event loop: each one arrives as its number, a refused close
// lets the next signal ask again, a signal during an accepted close ends the process, a second
// watcher installs nothing, and the handlers in place before are back once the watcher goes.
#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace rivaze::platform;

namespace {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "stop_signals_test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The handler a signal has now.
void (*handlerOf(int number))(int) {
  struct sigaction sa {};
  ::sigaction(number, nullptr, &sa);
  return sa.sa_handler;
}

}  // namespace

TEST(StopSignals, EachSignalArrivesOnTheEventLoopAndRefusalsLetTheNextAsk) {
  ensureApp();
  std::vector<int> seen;
  StopSignals watcher([&seen](int number) {
    seen.push_back(number);
    return false;  // refused: the process goes on
  });
  ASSERT_TRUE(watcher.active());
  for (int number : kStopSignals) {
    SCOPED_TRACE(number);
    const std::size_t before = seen.size();
    ASSERT_EQ(::raise(number), 0);
    ASSERT_TRUE(spinUntil([&] { return seen.size() > before; }));
    EXPECT_EQ(seen.back(), number);
  }
  // The same signal again after a refusal is one more request, not the end of the process.
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}));
}

TEST(StopSignals, OneWatcherAtATimeAndThePreviousHandlersComeBack) {
  ensureApp();
  const auto previous = handlerOf(SIGTERM);
  {
    StopSignals first([](int) { return false; });
    ASSERT_TRUE(first.active());
    EXPECT_NE(handlerOf(SIGTERM), previous);
    const auto installed = handlerOf(SIGTERM);
    {
      StopSignals second([](int) { return false; });
      EXPECT_FALSE(second.active());
    }
    EXPECT_EQ(handlerOf(SIGTERM), installed) << "an inactive watcher must leave the handlers alone";
  }
  for (int number : kStopSignals) EXPECT_EQ(handlerOf(number), previous) << number;
  // A new watcher may follow the first.
  StopSignals again([](int) { return false; });
  EXPECT_TRUE(again.active());
}

TEST(StopSignalsDeathTest, ASignalWhileAnAcceptedCloseGoesOnEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ensureApp();
        bool accepted = false;
        StopSignals watcher([&accepted](int) { return accepted = true; });
        ::raise(SIGTERM);
        spinUntil([&] { return accepted; });
        ::raise(SIGTERM);  // the close is under way: this one ends the process
        spinUntil([] { return false; }, 2000);
        std::_Exit(3);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}
