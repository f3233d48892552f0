/*
 * Exercises the system-command family through the CommandTest fixture: random numbers, day numbers
 * and dates, delays, input suspension, error display, environment and variable lookups, registry
 * reads and writes, the mouse pointer, exit requests and icons. Each test runs commands by name
 * with `run` and reads results back with `var`, `lastError` and the runtime's run state. Suspend
 * and Delay share the run state's sync count: raising it makes later waits hold input back, and
 * lowering it decides whether queued input is dropped or kept. The registry tests rely on SetUp
 * giving every runtime its own store under the fixture's temporary directory.
 */
#include "cmd_fixture.h"
#include "script/vartypes.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <set>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QMouseEvent>

#include "platform/registry_store.h"
#include "script/events.h"
#include "script/messages.h"

// Stands for the tray icon the main window owns (the widgets library is not linked here):
// LoadIcon finds it by its class name and sets its icon property.
class QSystemTrayIcon : public QObject {
  Q_OBJECT
  Q_PROPERTY(QIcon icon READ icon WRITE setIcon)

 public:
  using QObject::QObject;
  QIcon icon() const { return icon_; }
  void setIcon(const QIcon& i) { icon_ = i; }

 private:
  QIcon icon_;
};

using namespace rivaze;
using namespace rivaze::script;
using rivaze::script::testing::CommandTest;

namespace {

// Adds a per-test registry store to the shared command fixture, so registry commands write to
// files under the temporary directory.
class SystemCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    store = std::make_unique<platform::RegistryStore>(tmp.path() + "/registry");
    // The runtime keeps only the pointer, so the store must outlive every command run in the test;
    // the fixture member does.
    rt.setRegistryStore(store.get());
  }
  std::unique_ptr<platform::RegistryStore> store;
};

// Counts the key presses it receives.
class KeyCounter : public QObject {
 public:
  int keys = 0;
  // Counts the event and then forwards it, so the object's normal handling still runs.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) ++keys;
    return QObject::event(e);
  }
};

}  // namespace

TEST_F(SystemCommands, RandomStaysInRange) {
  // A fixed seed keeps the 400 draws of each case the same on every run, so the coverage check
  // below cannot fail by chance.
  seedRandom(7);
  // A negative maximum gives the range from that value up to 0; "x", which is not a number, gives
  // only 0.
  struct Case { const char* max; long long lo, hi; } cases[] = {
      {"0", 0, 0}, {"1", 0, 1}, {"6", 0, 6}, {"-3", -3, 0}, {"x", 0, 0}};
  for (const auto& c : cases) {
    std::set<long long> seen;
    for (int i = 0; i < 400; ++i) {
      run("Random", {c.max, "r"});
      // An empty result is read as 0 so that std::stoll does not throw.
      long long v = std::stoll(var("r").empty() ? "0" : var("r"));
      ASSERT_GE(v, c.lo) << c.max;
      ASSERT_LE(v, c.hi) << c.max;
      seen.insert(v);
    }
    // For "-3" the set must hold exactly the 4 values -3, -2, -1 and 0.
    EXPECT_EQ(seen.size(), std::size_t(c.hi - c.lo + 1)) << c.max;  // every value turns up
  }
}

TEST_F(SystemCommands, DayNumbers) {
  // Day 0 is 30/12/1899, so 31/12/1999 is 36525 and 29/12/1899 is -1. Day 60 falls on 1900-02-28:
  // day 2 is 1 Jan 1900, day 32 is 31 Jan, and day 60 is 28 Feb, with no 29 Feb in between.
  struct Case { const char* cmd; const char* a; const char* b; const char* result; } cases[] = {
      {"DateToNum", "31/12/1999", "d/m/y", "36525"},
      {"DateToNum", "1999-12-31", "yyyy-mm-dd", "36525"},
      {"DateToNum", "12/31/1999", "m/d/y", "36525"},
      {"DateToNum", "30/12/1899", "d/m/y", "0"},
      {"DateToNum", "29/12/1899", "dd/mm/yyyy", "-1"},
      {"DateToNum", "hello", "Default", "Error"},
      {"DateToNum", "31/02/2000", "d/m/y", "Error"},
      {"NumToDate", "36526", "yyyy-mm-dd", "2000-01-01"},
      {"NumToDate", "0", "dd/mm/yyyy", "30/12/1899"},
      {"NumToDate", "60", "yyyy-mm-dd", "1900-02-28"},
      {"NumToDate", "x", "yyyy-mm-dd", "1899-12-30"},   // not a number: day 0
  };
  // The C locale (a fresh machine) writes its short dates with month names and blanks.
  const QLocale locales[] = {QLocale(QLocale::Spanish, QLocale::Spain), QLocale::c(),
                             QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                             QLocale(QLocale::Chinese, QLocale::China)};
  // The locale in force before the test, restored at the end so later tests see it again.
  const QLocale before;
  for (const QLocale& loc : locales) {
    QLocale::setDefault(loc);
    const std::string where = loc.name().toStdString();
    for (const auto& c : cases) {
      run(c.cmd, {c.a, c.b, "r"});
      std::string want = c.result;  // "/" in a format writes the locale's date separator
      // The expected text is rewritten the same way, so the cases hold in every locale in the
      // list.
      std::replace(want.begin(), want.end(), '/', systemDateSeparator());
      EXPECT_EQ(var("r"), want) << where << ": " << c.cmd << " " << c.a << " " << c.b;
    }
    // Round trip through the system's own format.
    run("NumToDate", {"45000", "Default", "d"});
    run("DateToNum", {var("d"), "Default", "n"});
    EXPECT_EQ(var("n"), "45000") << where << ": " << var("d");
  }
  QLocale::setDefault(before);
}

TEST_F(SystemCommands, DelayWaitsAndProcessesOnlyWhenPositive) {
  // A negative time still waits its absolute value but runs no events; 0 neither waits nor runs
  // events.
  struct Case { const char* ms; int minMs; bool processes; } cases[] = {
      {"60", 55, true}, {"-60", 55, false}, {"0", 0, false}};
  for (const auto& c : cases) {
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    run("Delay", {c.ms});
    EXPECT_GE(t.elapsed(), c.minMs) << c.ms;
    EXPECT_EQ(fired, c.processes) << c.ms;
    // Runs the timer left pending by a case that did not process events. Otherwise it would fire
    // later and write to `fired` after that variable has gone out of scope.
    QCoreApplication::processEvents();
  }
  // The abort flag ends a wait early.
  QTimer::singleShot(20, [this] { rt.runState().setAborted(true); });
  QElapsedTimer t;
  t.start();
  run("Delay", {"5000"});
  EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(SystemCommands, SuspendCountsAndDiscardsInput) {
  KeyCounter target;
  // Each true word raises the sync count by one.
  run("Suspend", {"True"});
  EXPECT_EQ(rt.runState().syncCount(), 1);
  // Queued while suspended; the plain "False" below throws it away rather than delivering it.
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  run("Suspend", {"False"});
  EXPECT_EQ(rt.runState().syncCount(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(target.keys, 0);  // given while suspended: dropped

  // "Yes" counts as a true word, just as "True" does.
  run("Suspend", {"Yes"});
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  // The NOBUFFER part keeps the queued key, so it is delivered once events run.
  run("Suspend", {"False+NOBUFFER"});
  QCoreApplication::processEvents();
  EXPECT_EQ(target.keys, 1);  // kept

  // With the count already at 0, another release leaves it at 0.
  run("Suspend", {"False"});  // never below zero
  EXPECT_EQ(rt.runState().syncCount(), 0);
}

TEST_F(SystemCommands, ShowErrorsSwitch) {
  // A word with a plus part ("1+x") is judged by the part before the plus. "Checked" and "OK" are
  // also true, and an unknown word such as "maybe" is false.
  struct Case { const char* word; bool on; } cases[] = {
      {"True", true}, {"no", false}, {"1+x", true}, {"Checked", true}, {"maybe", false}, {"OK", true}};
  for (const auto& c : cases) {
    run("ShowErrors", {c.word});
    EXPECT_EQ(rt.showErrors(), c.on) << c.word;
  }
}

TEST_F(SystemCommands, SystemInfoReadsEnvironmentAndVariables) {
  qputenv("RIVAZE_TEST_VAR", "valor");
  rt.vars().set("Mine", "mine value");
  // A name in percent signs, or one led by "%%", reads the environment. A bare or bracketed name
  // reads a script variable, and an unknown name of either kind gives empty text.
  struct Case { const char* name; std::string result; } cases[] = {
      {"%RIVAZE_TEST_VAR%", "valor"},
      {"%rivaze_test_var%", "valor"},          // environment names ignore case as on Windows
      {"%%RIVAZE_TEST_VAR", "valor"},
      {"%NO_SUCH_VARIABLE_X%", ""},
      {"Mine", "mine value"},
      {"[Mine]", "mine value"},
      {"Unknown", ""},
  };
  for (const auto& c : cases) {
    run("SystemInfo", {c.name, "r"});
    EXPECT_EQ(var("r"), c.result) << c.name;
  }
  qunsetenv("RIVAZE_TEST_VAR");
  // Windows names that this system lacks are still answered.
  const QByteArray temp = qgetenv("TEMP");
  qunsetenv("TEMP");
  run("SystemInfo", {"%TEMP%", "r"});
  // The answer is the temporary folder without its trailing backslash, hence the appended one in
  // the comparison.
  EXPECT_EQ(var("r") + "\\", platform::specialFolder(platform::SpecialFolder::TempDir));
  if (!temp.isEmpty()) qputenv("TEMP", temp);
}

TEST_F(SystemCommands, RegistryCommands) {
  run("RegistryWrite", {"HKEY_CURRENT_USER", "Software\\Demo\\Name", "Espa\xf1" "a"});
  EXPECT_EQ(lastError(), "");
  // Any root word other than the local-machine one reads the current user's branch; "whatever"
  // and, further down, the empty root both end up there.
  run("RegistryRead", {"whatever", "Software\\Demo\\Name", "r"});  // other roots: current user
  EXPECT_EQ(var("r"), "Espa\xf1" "a");
  run("RegistryRead", {"HKEY_LOCAL_MACHINE", "Software\\Demo\\Name", "r2"});
  // A local-machine read fails with message 253 and leaves the result variable unset.
  EXPECT_EQ(lastError(), message(253));
  EXPECT_FALSE(rt.vars().exists("r2"));

  ASSERT_TRUE(store->setValue(platform::RegRoot::CurrentUser, "Software\\Demo", "Count",
                              {platform::RegValue::Integer, {}, 3}));
  // The path is trimmed before use. The value was stored as an integer, and writing the text "41"
  // keeps that type, as the check below the read shows.
  run("RegistryWrite", {"HKCU", " Software\\Demo\\Count ", "41"});
  run("RegistryRead", {"", "Software\\Demo\\Count", "r"});
  EXPECT_EQ(var("r"), "41");
  EXPECT_EQ(store->value(platform::RegRoot::CurrentUser, "Software\\Demo", "Count")->type,
            platform::RegValue::Integer);

  rt.vars().set("LastError", "stale");
  // LastError is preset to "stale"; if it stays unchanged, the empty path ran without recording an
  // error.
  run("RegistryRead", {"", "", "r"});  // an empty path does nothing
  EXPECT_EQ(lastError(), "stale");
}

// Each runtime keeps to the store it was given: what one publication writes, another with a
// store of its own neither reads nor overwrites.
TEST_F(SystemCommands, EachRuntimeKeepsToItsOwnRegistryStore) {
  // A second runtime with its own store in a sibling directory of the fixture's store.
  platform::RegistryStore otherStore(tmp.path() + "/other-registry");
  ScriptRuntime other;
  bindSystemCommands(other);
  other.setRegistryStore(&otherStore);
  EXPECT_EQ(&other.registryStore(), &otherStore);
  run("RegistryWrite", {"HKCU", "Software\\Demo\\Who", "first"});
  runOn(other, "RegistryRead", {"HKCU", "Software\\Demo\\Who", "r"});
  // The first store's value is not visible through the other runtime.
  EXPECT_EQ(other.vars().get("r"), "");
  runOn(other, "RegistryWrite", {"HKCU", "Software\\Demo\\Who", "second"});
  run("RegistryRead", {"HKCU", "Software\\Demo\\Who", "r"});
  // The other runtime's write did not overwrite the first store.
  EXPECT_EQ(var("r"), "first");
  runOn(other, "RegistryRead", {"HKCU", "Software\\Demo\\Who", "r"});
  EXPECT_EQ(other.vars().get("r"), "second");
  EXPECT_FALSE(otherStore.keyExists(platform::RegRoot::CurrentUser, "Software\\Demo\\Nothing"));
  // Without a store of its own a runtime uses the user's.
  EXPECT_EQ(&ScriptRuntime().registryStore(), &platform::defaultRegistry());
}

TEST_F(SystemCommands, MousePathIsStraightAndEndsAtTarget) {
  // Each case gives the expected step count. A path to the start point itself still has one step,
  // the target.
  struct Case { QPoint from, to; std::size_t steps; } cases[] = {
      {{0, 0}, {80, 0}, 10}, {{0, 0}, {5, 3}, 1}, {{100, 100}, {0, 0}, 12}, {{0, 0}, {100, 3}, 12},
      {{10, 10}, {10, 10}, 1}};
  for (const auto& c : cases) {
    auto path = mousePath(c.from, c.to);
    ASSERT_EQ(path.size(), c.steps) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(path.back(), c.to);
    // Each point is compared with the one before it, along both axes separately.
    for (std::size_t i = 1; i < path.size(); ++i) {
      // Monotonic on both axes: no step passes the target.
      EXPECT_LE(std::abs(c.to.x() - path[i].x()), std::abs(c.to.x() - path[i - 1].x()));
      EXPECT_LE(std::abs(c.to.y() - path[i].y()), std::abs(c.to.y() - path[i - 1].y()));
    }
  }
}

TEST_F(SystemCommands, PointerInPublicationCoordinates) {
  // The pointer is moved to the origin first, so the later position checks start from a known
  // place.
  QCursor::setPos(0, 0);
  run("SetMousePos", {"30", "20"});
  run("GetMousePos", {"x", "y"});
  EXPECT_EQ(var("x"), "30");
  EXPECT_EQ(var("y"), "20");
  EXPECT_EQ(QCursor::pos(), QPoint(30, 20));  // the default host's publication area is at 0,0
  // Far targets stop at the edge of the desktop (a path to 2^30 would take hours of steps).
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  // x far to the left and y far below end at the desktop's bottom-left corner.
  run("SetMousePos", {"-2000000000", "2000000000"});
  EXPECT_EQ(QCursor::pos(), QPoint(desk.left(), desk.bottom()));
  run("SetMousePos", {"30", "20"});
  rt.vars().set("LastError", "stale");
  // LastError is preset to "stale", so an unchanged value shows that ClickMouse neither clicked
  // nor recorded an error.
  run("ClickMouse", {});                      // no window under the pointer: nothing happens
  EXPECT_EQ(lastError(), "stale");
}

TEST_F(SystemCommands, ExitAsksThenRequestsTheClose) {
  // With an empty title and text, the close is requested without asking.
  run("Exit", {"", ""});
  EXPECT_EQ(host.closeRequests, 1);
  run("Exit", {"Salir", "\xbf" "Seguro?"});  // headless: the first button answers
  EXPECT_EQ(host.closeRequests, 2);
}

// Loads an icon from a publication file and from an embedded entry, and checks the error text for
// a missing file and for data that is no picture.
TEST_F(SystemCommands, LoadIconFromDiskAndEmbedded) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(pubFile("icon.png")));
  // An empty second parameter targets the application's window icon.
  run("LoadIcon", {"icon.png", ""});
  EXPECT_EQ(lastError(), "");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  run("LoadIcon", {"missing.ico", ""});
  EXPECT_EQ(lastError(), fileErrorText(2));
  // The embedded entry exists but holds text, so reading it as a picture fails with a different
  // error from the missing file.
  files->addEntry("embedded:\\\\\\bad.ico", "not a picture");
  run("LoadIcon", {"embedded:\\\\\\bad.ico", ""});
  EXPECT_EQ(lastError(), fileErrorText(106));
  // An empty file name is accepted and reports no error.
  run("LoadIcon", {"", ""});
  EXPECT_EQ(lastError(), "");
}

TEST_F(SystemCommands, LoadIconChangesTheTrayIconWhenThereIsOne) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(pubFile("tray.png")));
  // The cache key identifies the current application icon, so any change to it would show up in
  // the later comparisons.
  const qint64 appIcon = QGuiApplication::windowIcon().cacheKey();
  // The tray target word is matched without regard to case ("TrayIcon", "TRAYICON", "trayicon").
  run("LoadIcon", {"tray.png", "TrayIcon"});  // no tray icon: nothing happens
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), appIcon);

  QWindow main;
  // The tray object is parented to a created top-level window; the command finds it by class name
  // and sets its icon property.
  auto* tray = new QSystemTrayIcon(&main);
  main.create();
  run("LoadIcon", {"tray.png", "TRAYICON"});
  EXPECT_EQ(lastError(), "");
  ASSERT_FALSE(tray->icon().isNull());
  // The image was filled blue, so the sampled pixel shows that the loaded picture reached the tray
  // icon.
  EXPECT_EQ(tray->icon().pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::blue));
  EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), appIcon);  // the application's stays
  run("LoadIcon", {"missing.ico", "trayicon"});
  EXPECT_EQ(lastError(), fileErrorText(2));
  EXPECT_FALSE(tray->icon().isNull());                           // kept on failure
}

TEST_F(SystemCommands, SuspendInAScriptIsGivenBackWhenItEnds) {
  struct Case { const char* script; int during; } cases[] = {
      {"Suspend \"True\"\r\nSuspend \"True\"", 2},
      {"Suspend \"True\"\r\nSuspend \"False+NOBUFFER\"", 0},
      {"Suspend \"False\"", 0},
  };
  for (const auto& c : cases) {
    RunRequest req;
    // The appended SetMousePos line runs after the script's Suspend lines, while the suspension is
    // still in force.
    req.script = std::string(c.script) + "\r\nSetMousePos \"[#48]\" \"0\"";
    int seen = -1;
    // The count while the script runs is read by a handler bound for this test.
    static int* probe = nullptr;
    probe = &seen;
    HandlerBinding b{cmd::builtinId("SetMousePos"),
                     [](CommandCall& c) { *probe = c.rt.runState().syncCount(); }};
    rt.bindHandlers(std::span<const HandlerBinding>(&b, 1));
    EXPECT_TRUE(runScript(rt, req)) << c.script;
    EXPECT_EQ(seen, c.during) << c.script;
    // After the script ends the count is back to 0 even when the script left suspensions raised,
    // as in the first case.
    EXPECT_EQ(rt.runState().syncCount(), 0) << c.script;
  }
}

namespace {

// A window that records the mouse buttons it receives.
class ClickWindow : public QWindow {
 public:
  // Each entry holds the event type and the position in window coordinates.
  std::vector<std::pair<QEvent::Type, QPoint>> events;

 protected:
  void mousePressEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->position().toPoint()); }
};

}  // namespace

TEST_F(SystemCommands, ClickMouseReachesOurWindowUnderThePointer) {
  ClickWindow w;
  w.setGeometry(100, 80, 200, 150);
  w.show();
  QCoreApplication::processEvents();
  QCursor::setPos(130, 90);
  // The test is skipped where the platform cannot report which window is under the pointer, since
  // ClickMouse needs that information.
  if (QGuiApplication::topLevelAt(QCursor::pos()) != &w) GTEST_SKIP() << "platform cannot tell the window under the pointer";
  run("ClickMouse", {});
  ASSERT_EQ(w.events.size(), 2u);
  EXPECT_EQ(w.events[0].first, QEvent::MouseButtonPress);
  EXPECT_EQ(w.events[1].first, QEvent::MouseButtonRelease);
  // 130 - 100 = 30 and 90 - 80 = 10: the screen point minus the window's top-left corner.
  EXPECT_EQ(w.events[0].second, QPoint(30, 10));  // relative to the window's corner
  EXPECT_EQ(w.events[1].second, QPoint(30, 10));
}

TEST_F(SystemCommands, DelayInSynchronousModeHoldsInputBack) {
  KeyCounter target;
  bool timerFired = false;
  // One raised sync level puts the runtime in synchronous mode for the Delay below.
  rt.runState().raiseSync();
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  QTimer::singleShot(5, [&] { timerFired = true; });
  // The 40 ms wait is longer than the 5 ms timer, so the timer has fired by the time the wait
  // ends.
  run("Delay", {"40"});
  EXPECT_TRUE(timerFired);
  // The key is held in the queue during the wait and is delivered once the sync level is lowered
  // and events run.
  EXPECT_EQ(target.keys, 0);  // held back, not lost
  rt.runState().lowerSync();
  QCoreApplication::processEvents();
  EXPECT_EQ(target.keys, 1);

  // Escape still gets through: it may stop the publication.
  rt.runState().raiseSync();
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  run("Delay", {"20"});
  // Escape is delivered during the wait even in synchronous mode, so the count reaches 2 without
  // lowering the level.
  EXPECT_EQ(target.keys, 2);
  rt.runState().lowerSync();
}

#include "system_test.moc"
