// Window control commands: the player's own window (offscreen, through Qt) and, on a private X
// server, the window of a separate fixture program started with Run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

#include "script/cmd_common.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/control.h"
#include "services/programs.h"

namespace rivaze::services {
namespace {

// One widget application for the whole program.
QApplication& app() {
  // Offscreen unless a test run asks for a real X server.
  if (!std::getenv("RIVAZE_X11_TESTS")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so both are statics rather
  // than locals that would vanish when app() returns.
  static int argc = 1;
  static char name[] = "test_control";
  static char* argv[] = {name, nullptr};
  // Built on the first call only and never deleted, so every test shares one application. The
  // QT_QPA_PLATFORM choice above matters only before this first construction, because that is when
  // the platform plugin is picked.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Handles events for ms milliseconds.
void spin(int ms) {
  // A local loop quit by a single-shot timer. While it runs, the thread's pending events are
  // delivered: shown windows, focus changes, queued menu triggers and ends of started programs.
  // The tests spin after each asynchronous step for this reason.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A main window of ours: an edit with the focus, a menu, drops recorded.
class OwnWindow : public QMainWindow {
 public:
  // Archivo holds three actions, then the Recientes submenu as its fourth entry. That is why the
  // position path "1,3" reaches Salir and "1,4,1" reaches uno.txt.
  OwnWindow() {
    edit = new QLineEdit(this);
    setCentralWidget(edit);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
    for (const char* item : {"&Nuevo\tCtrl+N", "&Abrir...", "&Salir"}) {
      QAction* a = file->addAction(QString::fromLatin1(item));
      // The action is captured so that its full text, ampersands and the tab part included (for
      // example "&Nuevo\tCtrl+N"), is what the menu test compares against.
      connect(a, &QAction::triggered, this, [this, a] { triggered << a->text(); });
    }
    QMenu* sub = file->addMenu(QStringLiteral("&Recientes"));
    QAction* r = sub->addAction(QStringLiteral("uno.txt"));
    connect(r, &QAction::triggered, this, [this, r] { triggered << r->text(); });
  }
  // Public so the tests can read it. It is the focus widget into which SendKeys with an empty
  // target types.
  QLineEdit* edit;
  // Text of each action triggered, in order; cleared by the menu test before each path.
  QStringList triggered;
  // Local paths of the URLs in each accepted drop, in the order they arrived.
  QStringList dropped;

 protected:
  // The drag is accepted on entry so that the drop event is delivered at all. Whether drops are
  // offered still depends on setAcceptDrops.
  void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
  void dropEvent(QDropEvent* e) override {
    for (const QUrl& u : e->mimeData()->urls()) dropped << u.toLocalFile();
    e->acceptProposedAction();
  }
};

// The commands through a runtime, the main window being ours.
class Control : public ::testing::Test {
 protected:
  // The window is shown, activated and given focus, then events are spun for 50 ms so that the
  // focus is settled before any command runs. The window becomes the action receiver, which is
  // what an empty target "" in the commands acts on.
  void SetUp() override {
    app();
    script::bindAllFamilies(rt);
    bindProgramCommands(rt);
    bindWindowControlCommands(rt);
    rt.setDecimalSymbol(".");
    window = std::make_unique<OwnWindow>();
    window->setGeometry(50, 60, 400, 300);
    window->show();
    window->activateWindow();
    window->edit->setFocus();
    spin(50);
    rt.runState().hooks().actionReceiver = window.get();
  }
  // The receiver is cleared because window, as the later member, is destroyed before rt; otherwise
  // the runtime would hold a pointer to a deleted window.
  void TearDown() override { rt.runState().hooks().actionReceiver = nullptr; }
  // Runs the text as a whole script, with lines split on \r\n, no arguments, flags 0, as an
  // external event.
  void run(const std::string& line) { script::runScript(rt, line, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  script::ScriptRuntime rt;
  std::unique_ptr<OwnWindow> window;
};

// The list of unknown names is emptied first, so any name that binding the window commands fails
// to resolve shows up here. Then each command must have a handler.
TEST(ControlBindings, EveryCommandIsBound) {
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  bindWindowControlCommands(rt);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
  for (const char* name : {"SetWindowPos", "GetWindowPos", "BringAppToFront", "SendAppToBack", "DisableApp",
                           "EnableApp", "SendKeys", "SendMenuCommand", "DropFile"})
    EXPECT_NE(rt.handler(script::cmd::builtinId(name)), nullptr) << name;
}

// -1 for all four values keeps the size of 300x200 and centres the window in the work area. For an
// area at x 0 that is 1024 wide, x = 0 + 512 - 150 = 362.
TEST_F(Control, OwnWindowMovesSizesAndCentresInTheWorkArea) {
  run("SetWindowPos \"\" \"10\" \"20\" \"300\" \"200\"\r\nGetWindowPos \"\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(var("[x]") + "," + var("[y]") + " " + var("[w]") + "x" + var("[h]"), "10,20 300x200");
  const QRect area = window->screen()->availableGeometry();
  run("SetWindowPos \"\" \"-1\" \"-1\" \"-1\" \"-1\"\r\nGetWindowPos \"\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"");
  EXPECT_EQ(var("[w]"), "300");
  EXPECT_EQ(var("[x]"), std::to_string(area.x() + area.width() / 2 - 150));
  EXPECT_EQ(var("[y]"), std::to_string(area.y() + area.height() / 2 - 100));
  // Places off the screen are taken as given (a window parked out of sight comes back later);
  // a size larger than the screen is cut to it.
  struct Place { const char* x; const char* y; int wantX; int wantY; };
  // Each place is set with a size of -1 and read back. The position must come back exactly as
  // given, even far off the screen, and the 300x200 size must be kept.
  const Place places[] = {{"5000", "-500", 5000, -500}, {"-400", "30", -400, 30}, {"-3", "-2", -3, -2},
                          {"40", "50", 40, 50}};
  for (const Place& p : places) {
    run(std::string("SetWindowPos \"\" \"") + p.x + "\" \"" + p.y +
        "\" \"-1\" \"-1\"\r\nGetWindowPos \"\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"");
    EXPECT_EQ(var("[x]") + "," + var("[y]"), std::to_string(p.wantX) + "," + std::to_string(p.wantY)) << p.x << " " << p.y;
    EXPECT_EQ(var("[w]") + "x" + var("[h]"), "300x200") << p.x << " " << p.y;
  }
  // A width of 99999 is cut to the work area's width, and a height of -1 keeps 200.
  run("SetWindowPos \"\" \"0\" \"0\" \"99999\" \"-1\"\r\nGetWindowPos \"\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"");
  EXPECT_EQ(var("[w]"), std::to_string(area.width()));
}

// Every one of the six commands, including DisableApp given a bare number, must set message 332
// when its target runs nowhere. GetWindowPos must leave [x] as it was set.
TEST_F(Control, TargetsThatRunNowhereAreNotFoundAndNothingIsWritten) {
  rt.vars().set("x", "kept");
  for (const char* cmd : {"SetWindowPos \"no-such-program-here\" \"1\" \"1\" \"1\" \"1\"",
                          "GetWindowPos \"no-such-program-here\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"",
                          "BringAppToFront \"no-such-program-here\"", "SendAppToBack \"no-such-program-here\"",
                          "DisableApp \"12345\"", "EnableApp \"no-such-program-here\""}) {
    run(cmd);
    EXPECT_EQ(rt.lastError(), script::message(332)) << cmd;
  }
  EXPECT_EQ(var("[x]"), "kept");
}

TEST_F(Control, OwnWindowIsDisabledAndEnabled) {
  run("DisableApp \"\"");
  EXPECT_FALSE(window->isEnabled());
  run("EnableApp \"\"");
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(rt.lastError(), "");
}

// Each case starts from an empty edit. {LEFT}, {END} and {HOME} move the cursor, and {BS 2}
// repeats a key. SHIFTDN and CTRLDN hold a modifier until the matching UP, so "hola" turns into
// "HOLA" and Ctrl+A selects all. A bare "+", "^" or "(" is typed as itself. The last case sends
// two single code-page bytes that must arrive as the two accented letters.
TEST_F(Control, SendKeysTypesIntoOurFocusWidget) {
  struct Case { const char* keys; const char* text; };
  const Case cases[] = {
      {"ab{LEFT}X{END}+c", "aXb+c"},  // "+" is typed, not held
      {"1+2=3", "1+2=3"},
      {"{SHIFTDN}hola{SHIFTUP} mundo", "HOLA mundo"},
      {"abc{BS 2}", "a"},
      {"xyz{HOME}{DEL}", "yz"},
      {"xyz{CTRLDN}a{CTRLUP}b", "b"},  // Ctrl+A selects all; b replaces it
      {"a^(b)", "a^(b)"},
      {"\xe1\xf1", "\u00e1\u00f1"},
  };
  for (const Case& c : cases) {
    window->edit->clear();
    run(std::string("SendKeys \"\" \"") + c.keys + "\"");
    EXPECT_EQ(window->edit->text().toStdString(), c.text) << c.keys;
    EXPECT_EQ(rt.lastError(), "") << c.keys;
  }
}

// A bad key stops typing at that point and keeps what was already typed. An unknown key name gives
// message 336 and an unclosed brace gives 337. find is used because the error text may carry more
// than the message.
TEST_F(Control, SendKeysErrorsKeepWhatWasTyped) {
  window->edit->clear();
  run("SendKeys \"\" \"ab{NOSUCHKEY}cd\"");
  EXPECT_EQ(window->edit->text(), QStringLiteral("ab"));
  EXPECT_NE(rt.lastError().find(script::message(336)), std::string::npos) << rt.lastError();
  window->edit->clear();
  run("SendKeys \"\" \"xy{TAB\"");
  EXPECT_EQ(window->edit->text(), QStringLiteral("xy"));
  EXPECT_NE(rt.lastError().find(script::message(337)), std::string::npos) << rt.lastError();
}

// Each part of a path is either a caption or a 1-based position, and the two may be mixed.
// Captions match without case, ampersands, the tab part or spaces after the commas.
TEST_F(Control, SendMenuCommandFindsItemsByCaptionOrPosition) {
  struct Case { const char* path; const char* item; };
  const Case cases[] = {
      {"Archivo,Nuevo", "&Nuevo\tCtrl+N"}, {"archivo, abrir", "&Abrir..."}, {"1,3", "&Salir"},
      {"Archivo,Recientes,uno.txt", "uno.txt"}, {"1,4,1", "uno.txt"},
  };
  for (const Case& c : cases) {
    window->triggered.clear();
    run(std::string("SendMenuCommand \"\" \"") + c.path + "\"");
    EXPECT_EQ(rt.lastError(), "") << c.path;
    // The trigger list is read only after spinning, so that an activation delivered through the
    // event loop has arrived.
    spin(20);
    EXPECT_EQ(window->triggered, QStringList{QString::fromUtf8(c.item)}) << c.path;
  }
  // These paths fail in turn: an unknown caption, a second menu that does not exist, an item past
  // the end, a submenu asked of a plain item, and an empty path. Each must give message 242 and
  // trigger nothing.
  for (const char* path : {"Archivo,Nada", "2", "1,9", "1,1,1", ""}) {
    window->triggered.clear();
    run(std::string("SendMenuCommand \"\" \"") + path + "\"");
    EXPECT_EQ(rt.lastError(), script::message(242)) << path;
    spin(20);
    EXPECT_TRUE(window->triggered.isEmpty()) << path;
  }
  // menuCaption drops every ampersand and everything from the tab on.
  EXPECT_EQ(menuCaption("&Guardar &como...\tCtrl+S"), "Guardar como");
}

// A plain widget has no menu bar, so the command fails with message 334 instead of 242.
TEST_F(Control, SendMenuCommandWithoutAMenu) {
  QWidget plain;
  plain.show();
  rt.runState().hooks().actionReceiver = &plain;
  run("SendMenuCommand \"\" \"1\"");
  EXPECT_EQ(rt.lastError(), script::message(334));
}

// The "|" in the list separates files, and a space inside a name is kept. When the window refuses
// drops, the result is message 335 and nothing arrives.
TEST_F(Control, DropFileReachesOurWindowWhenItTakesDrops) {
  window->setAcceptDrops(true);
  run("DropFile \"\" \"/tmp/a.txt|/tmp/b c.txt\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(window->dropped, (QStringList{"/tmp/a.txt", "/tmp/b c.txt"}));
  window->dropped.clear();
  window->setAcceptDrops(false);
  run("DropFile \"\" \"/tmp/a.txt\"");
  EXPECT_EQ(rt.lastError(), script::message(335));
  EXPECT_TRUE(window->dropped.isEmpty());
}

// A program started by a runtime that is gone (a test's, a replaced language) is let go at
// once: its end, coming later, has no variables to write and no label to call.
TEST(ProgramsOfAGoneRuntime, AreLetGoAndTheirEndReachesNothing) {
  // The runtime lives only inside the inner block. Its started-program count rises by one while it
  // lives and falls back when it is destroyed, before the program ends.
  app();
  const int before = startedProgramCount();
  std::string pid;
  {
    script::ScriptRuntime gone;
    script::bindAllFamilies(gone);
    bindProgramCommands(gone);
    // The arguments are the program, its parameters, an empty field, the label to call at its end,
    // and the variable that receives the process fields such as [s.ProcessID].
    script::runScript(gone, "Run \"/bin/sleep\" \"0.4\" \"\" \":Ended\" \"[s]\"", {}, 0, script::kEventExternal);
    ASSERT_EQ(gone.lastError(), "");
    pid = gone.vars().valueOf("[s.ProcessID]");
    ASSERT_NE(pid, "");
    EXPECT_EQ(startedProgramCount(), before + 1);
  }
  EXPECT_EQ(startedProgramCount(), before);
  // The program ends after its runtime: nothing may touch the runtime that is gone.
  const QString proc = QStringLiteral("/proc/%1").arg(QString::fromStdString(pid));
  // This waits up to 100 × 50 ms = 5 s for the process to go, then spins once more so that any end
  // handler would have run. A process that has not been waited for keeps its /proc entry, so a
  // vanished entry shows it was reaped.
  for (int i = 0; i < 100 && QFile::exists(proc); ++i) spin(50);
  spin(100);
  EXPECT_FALSE(QFile::exists(proc)) << "the program was not reaped";
  EXPECT_EQ(startedProgramCount(), before);
}

// Another program's window with no X display: the error names X11.
TEST_F(Control, ForeignWindowsWithoutADisplayNameX11) {
  // DISPLAY is saved and unset so that no X connection can be opened. It is put back only when it
  // held a value.
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  // Thirty seconds keeps the program alive through every check. CloseApp with an empty mode ends
  // it at the close of the test.
  run("Run \"/bin/sleep\" \"30\" \"\" \"\" \"[s]\"");
  ASSERT_NE(var("[s]"), "");
  for (const char* cmd : {"SetWindowPos \"[s]\" \"1\" \"1\" \"1\" \"1\"", "BringAppToFront \"[s]\"",
                          "SendKeys \"[s]\" \"a\"", "CloseApp \"[s]\" \"RequestClose\""}) {
    run(cmd);
    EXPECT_NE(rt.lastError().find("X11"), std::string::npos) << cmd << ": " << rt.lastError();
  }
  run("CloseApp \"[s]\" \"\"");
  if (!display.isEmpty()) qputenv("DISPLAY", display);
}

// On a private X server: the fixture program's window, controlled through the commands.
class ControlOnX11 : public Control {
 protected:
  void SetUp() override {
    // The report path carries this process's id so that runs side by side do not share one file.
    // It is removed first so that a stale report cannot satisfy a check.
    if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (control_commands_on_x11)";
    Control::SetUp();
    report = QStringLiteral("/tmp/rivaze-control-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(report);
  }
  void TearDown() override {
    Control::TearDown();
    if (!report.isEmpty()) QFile::remove(report);
  }
  // Returns an empty string while the fixture has not written its report yet.
  std::string readReport() {
    QFile f(report);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  template <typename F>
  bool until(F done) {
    // 750 × 40 ms = 30 s at most, polling done between spins.
    for (int i = 0; i < 750 && !done(); ++i) spin(40);  // 30 s: a loaded machine starts the fixture slowly
    return done();
  }
  // Builds the start of a Run line, with the fixture and a parameter made of the title and the
  // report path. Callers append the remaining fields.
  std::string startFixture(const char* title) {
    return std::string("Run \"") + RIVAZE_WINDOW_FIXTURE + "\" \"" + title + " " + report.toStdString() + "\" ";
  }
  QString report;
};

TEST_F(ControlOnX11, RunFindsTheWindowAndTheCommandsReachIt) {
  run(startFixture("uno") + "\"\" \"\" \"[f]\"");
  ASSERT_NE(var("[f]"), "");
  // An empty [f.WinHandle] means the fixture's window has not been found yet, and every window
  // command below needs it.
  ASSERT_TRUE(until([&] { return !var("[f.WinHandle]").empty(); }));
  run("SetWindowPos \"[f]\" \"15\" \"25\" \"330\" \"210\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_TRUE(until([&] {
    run("GetWindowPos \"[f]\" \"[x]\" \"[y]\" \"[w]\" \"[h]\"");
    return var("[x]") + "," + var("[y]") + " " + var("[w]") + "x" + var("[h]") == "15,25 330x210";
  })) << var("[x]") << "," << var("[y]") << " " << var("[w]") << "x" << var("[h]");
  // Shift is held only for c, giving C. {LEFT} then puts X before it, so the fixture reports
  // "a+bXC".
  run("SendKeys \"[f]\" \"a+b{SHIFTDN}c{SHIFTUP}{LEFT}X\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_TRUE(until([&] { return readReport().find("text a+bXC\n") != std::string::npos; })) << readReport();
  run("SendMenuCommand \"[f]\" \"1,1\"");
  // A foreign window's menu cannot be reached here, so the command gives message 334.
  EXPECT_EQ(rt.lastError(), script::message(334));
  run("DisableApp \"[f]\"");
  EXPECT_NE(rt.lastError(), "");
  run("BringAppToFront \"[f]\"\r\nSendAppToBack \"[f]\"");
  EXPECT_EQ(rt.lastError(), "");
  run("CloseApp \"[f]\" \"RequestClose\"");
  EXPECT_EQ(rt.lastError(), "");
  // RequestClose asks the fixture to close itself; it reports "closed" and its exit code of 0
  // reaches [f.ExitCode].
  EXPECT_TRUE(until([&] { return var("[f.ExitCode]") == "0"; }));
  EXPECT_NE(readReport().find("closed\n"), std::string::npos);
}

// Files dropped on another program's window arrive through XDND as the URI list a file manager
// would offer.
TEST_F(ControlOnX11, DropFileReachesAForeignWindowThroughXdnd) {
  run(startFixture("drop") + "\"\" \"\" \"[f]\"");
  ASSERT_NE(var("[f]"), "");
  ASSERT_TRUE(until([&] { return !var("[f.WinHandle]").empty(); }));
  run("DropFile \"[f]\" \"/tmp/a.txt|/tmp/b c.txt\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_TRUE(until([&] { return readReport().find("drop /tmp/a.txt|/tmp/b c.txt\n") != std::string::npos; }))
      << readReport();
  run("CloseApp \"[f]\" \"\"");
}

TEST_F(ControlOnX11, RunOnceBringsTheRunningCopyForward) {
  // With RunOnce, the second Run finds the copy already running. It brings that copy forward,
  // starts nothing, leaves [b] empty and keeps the count at one.
  run(startFixture("once") + "\"RunOnce\" \"\" \"[a]\"");
  ASSERT_TRUE(until([&] { return !var("[a.WinHandle]").empty(); }));
  run(startFixture("once") + "\"RunOnce\" \"\" \"[b]\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(var("[b]"), "");  // nothing started
  EXPECT_EQ(startedProgramCount(), 1);
  run("CloseApp \"[a]\" \"\"");
  EXPECT_TRUE(until([&] { return var("[a.ExitCode]") == "0"; }));
}

}  // namespace
}  // namespace rivaze::services
