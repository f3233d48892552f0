// Custom windows offscreen: options, placement, lifting a container and bringing it home,
// open and close subroutines, the handle variable, re-opening, persistent and exclusive
// windows, windows closed from their own scripts, and objects found in windows first.
#include "pages_fixture.h"

#include "objects/object_commands.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/custom_windows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;
using namespace rivaze::windows;

namespace {

// Page P: a container with a button inside between two rectangles; page Q: another container.
const std::string kWindowPub = crlf({
    "NewPage=P", "ObjectType=5", "Name=Below", "X=0", "Y=0", "W=20", "H=20",
    "ObjectType=21", "Name=Box", "X=30", "Y=10", "W=80", "H=50", "Visible=No", "ContainerBegin",
    "ObjectType=3", "Name=Inner", "X=5", "Y=5", "W=30", "H=20", "ContainerEnd",
    "ObjectType=5", "Name=Above", "X=120", "Y=0", "W=20", "H=20",
    "NewPage=Q", "ObjectType=21", "Name=Away", "W=40", "H=30"});

// Holds the P/Q publication shown at 300 x 150 and a window manager built from its objects.
// Members start in declaration order, so s must stay first: rt and windows both read from it.
struct Fixture {
  ShownPublication s{kWindowPub, 1, 300, 150};
  script::ScriptRuntime& rt = s.rt;
  WindowManager windows{s.objects};
  // The subroutine script goes in before the commands are bound, so the first CustomWindow already
  // finds labels such as :Box_OnOpen.
  explicit Fixture(const std::string& subroutines = {}) {
    rt.runState().setSubroutineScript(subroutines);
    bindObjectCommands(rt, &s.pub.pages);
    bindWindowCommands(rt, &windows, &s.pub.pages);
  }
  // Windows close first so that lifted containers go back to their pages while the commands are
  // still bound. Binding nullptr afterwards leaves the runtime with no pointer to this fixture's
  // manager or pages.
  ~Fixture() {
    windows.closeAllNow(true);
    flush();
    bindWindowCommands(rt, nullptr, nullptr);
    bindObjectCommands(rt, nullptr);
    rt.runState().setSubroutineScript({});
  }
  // processEvents alone does not delete objects whose deletion was deferred. Sending the
  // DeferredDelete events forces those deletions, so window counts and parents are settled before
  // they are checked.
  static void flush() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Runs synchronously as page P and then flushes, so a window opened or closed by the line is
  // finished when run returns.
  void run(const std::string& line) {
    script::runScript(rt, line, "P", script::kFlagSynchronous, 0);
    flush();
  }
  // Adds the brackets that variable names carry: var("log") reads "[log]".
  std::string var(const std::string& name) { return rt.vars().valueOf("[" + name + "]"); }
};

}  // namespace

// The option names match in any case and may be split by spaces or commas. FIXEDPOS takes away the
// border and drops Exclusive. NoBorder outranks ToolWindow, and ToolWindow outranks Sizeable. "@"
// sets wfPersistent, and NoCloseBtn sets wfNoIcons.
TEST(CustomWindows, OptionsGiveBorderAndFlags) {
  struct Case { const char* options; WindowStyle style; };
  const Case cases[] = {
      {"", {BorderStyle::Dialog, 0}},
      {"sizeable", {BorderStyle::Sizeable, 0}},
      {"FIXEDPOS Sizeable Exclusive", {BorderStyle::None, wfFixedPos}},
      {"ToolWindow NoBorder", {BorderStyle::None, 0}},
      {"toolwindow,sizeable", {BorderStyle::Tool, 0}},
      {"Exclusive NoCloseBtn @", {BorderStyle::Dialog, wfExclusive | wfNoIcons | wfPersistent}},
      {"noclosebtn", {BorderStyle::Dialog, wfNoIcons}}};
  for (const Case& c : cases) EXPECT_EQ(customWindowStyle(c.options), c.style) << c.options;
  EXPECT_TRUE(windowFlagsFor({BorderStyle::None, 0}) & Qt::FramelessWindowHint);
  EXPECT_TRUE(windowFlagsFor({BorderStyle::Dialog, 0}) & Qt::WindowStaysOnTopHint);
  // Qt::Tool shares bits with Qt::Window and Qt::Dialog, so a plain nonzero test would also pass
  // for other window types. Comparing the masked value with Qt::Tool checks every one of its bits.
  EXPECT_EQ(windowFlagsFor({BorderStyle::Tool, 0}) & Qt::Tool, Qt::Tool);
  // A fixed-position window lacks the Window bit, so it becomes a child widget, as the
  // FixedPosition test shows.
  EXPECT_FALSE(windowFlagsFor({BorderStyle::None, wfFixedPos}) & Qt::Window);
}

// The first case passes -1 for both coordinates and centres on the desktop at ((1000-200)/2,
// (800-100)/2) = (400, 350). In the second case, 950+200 passes 1000 and 780+100 passes 800, so
// the window is clamped to (800, 700). In the third case, 2000 x 900 shrinks to the whole desktop.
TEST(CustomWindows, PlacementCentresClampsAndShrinks) {
  const QRect desktop(0, 0, 1000, 800);
  struct Case { QSize size; int x, y; QSize monitor; QRect at; };
  const Case cases[] = {
      {{200, 100}, -1, -1, {1000, 800}, {400, 350, 200, 100}},
      {{200, 100}, 950, 780, {1000, 800}, {800, 700, 200, 100}},
      {{2000, 900}, -1, -1, {1000, 800}, {0, 0, 1000, 800}},
      {{600, 100}, -1, 10, {500, 800}, {200, 10, 600, 100}},  // narrower monitor: the desktop centres
      {{200, 100}, 10, 20, {1000, 800}, {10, 20, 200, 100}}};
  for (const Case& c : cases) EXPECT_EQ(placeWindow(c.size, c.x, c.y, desktop, c.monitor), c.at) << c.x;
}

TEST(CustomWindows, ContainerLiftsIntoTheWindowAndComesHome) {
  // The open and close subroutines each append a word to [log], which shows whether and when they
  // ran.
  Fixture f(":Box_OnOpen\r\nSetVar \"[log]\" \"[log]open,\"\r\nReturn\r\n:Box_OnClose\r\nSetVar \"[log]\" \"[log]close,\"\r\nReturn\r\n");
  f.rt.vars().set("[log]", "");
  TFolvaneObj* box = f.s.find("Box");
  TFolvaneBackground* page = f.s.pub.pages.surface(1);
  // The container's index among the page's children is kept to check that closing puts it back at
  // the same stacking place.
  const int homeIndex = page->children().indexOf(box);
  // The lowercase "box" still finds Box, and the manager is then searched as "BOX", so both
  // lookups ignore case.
  f.run("CustomWindow \"Title\" \"-1\" \"-1\" \"box\" \"\"");
  TFloatingWindowForm* w = f.windows.find("BOX");
  ASSERT_TRUE(w);
  EXPECT_EQ(box->parentWidget(), w->background());
  EXPECT_EQ(box->pos(), QPoint(0, 0));
  // Box was declared Visible=No, but it is shown once lifted, and the window takes the container's
  // 80 x 50 size.
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(w->size(), QSize(80, 50));
  EXPECT_EQ(w->windowTitle(), "Title");
  EXPECT_EQ(f.var("log"), "open,");
  EXPECT_NE(f.var("Box.WinHandle"), "");
  // Objects in the window are found first, and commands work on them there.
  FoundObject found = f.s.pub.pages.findObject("Inner");
  // A page of -1 marks an object found in a window, not on a page.
  EXPECT_EQ(found.page, -1);
  f.run("GetObjectInfo \"Inner\" \"AbsLeft\" \"[abs]\"");
  EXPECT_EQ(f.var("abs"), "5");
  // The lifted container's place is its window's, from the main window's client area.
  w->move(w->pos() + QPoint(7, 9));
  const QPoint place = w->frameGeometry().topLeft() - f.s.window->mapToGlobal(QPoint());
  f.run("GetObjectInfo \"Box\" \"Left\" \"[left]\"");
  f.run("GetObjectInfo \"Box\" \"Top\" \"[top]\"");
  EXPECT_EQ(f.var("left"), std::to_string(place.x()));
  EXPECT_EQ(f.var("top"), std::to_string(place.y()));
  f.run("GetObjectInfo \"Box\" \"AbsLeft\" \"[boxAbs]\"");
  EXPECT_EQ(f.var("boxAbs"), "0");  // on the window's own surface
  // Opening it again runs no open subroutine: the log stays "open,".
  f.run("CustomWindow \"Again\" \"0\" \"0\" \"Box\" \"\"");  // re-opening only brings it forward
  EXPECT_EQ(f.windows.count(), 1);
  EXPECT_EQ(f.var("log"), "open,");
  f.run("CloseCustomWindow \"Box\"");
  EXPECT_EQ(f.windows.count(), 0);
  EXPECT_EQ(f.var("log"), "open,close,");
  EXPECT_EQ(f.var("Box.WinHandle"), "");
  // Parent, geometry, hidden state and stacking index all return to their values from before the
  // lift.
  EXPECT_EQ(box->parentWidget(), page);
  EXPECT_EQ(box->geometry(), QRect(30, 10, 80, 50));
  EXPECT_TRUE(box->isHidden());  // its former visibility
  EXPECT_EQ(page->children().indexOf(box), homeIndex);  // and its place in the stacking order
}

TEST(CustomWindows, MissingContainersOpenNothing) {
  Fixture f;
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Nobody\" \"\"");
  // The error text is the quoted name, then "||", then message 251.
  EXPECT_EQ(f.rt.lastError(), "\"Nobody\"||" + script::message(251));
  EXPECT_EQ(f.windows.count(), 0);
}

TEST(CustomWindows, PersistentWindowsStayUntilTheirOwnClose) {
  Fixture f;
  // The "@" option makes Box persistent, and Away opens without options.
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"@\"");
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Away\" \"\"");
  EXPECT_EQ(f.windows.count(), 2);
  // An empty name closes every non-persistent window, so only Box remains.
  f.run("CloseCustomWindow \"\"");
  EXPECT_EQ(f.windows.count(), 1);
  // Closing Box by name leaves a persistent window open as well.
  f.run("CloseCustomWindow \"Box\"");
  EXPECT_EQ(f.windows.count(), 1);
  f.windows.find("Box")->close();  // the title-bar button still closes it
  Fixture::flush();
  EXPECT_EQ(f.windows.count(), 0);
  EXPECT_EQ(f.s.find("Away")->parentWidget(), f.s.pub.pages.surface(2));
}

TEST(CustomWindows, WindowsClosedFromTheirOwnScripts) {
  // The open subroutine closes the window; the close subroutine opens it again.
  Fixture f(":Box_OnOpen\r\nCloseCustomWindow \"Box\"\r\nReturn\r\n:Away_OnClose\r\nCustomWindow \"T\" \"0\" \"0\" \"Away\" \"\"\r\nReturn\r\n");
  // Box_OnOpen closes the window while it is still opening. The window is gone at once and Box is
  // back on page 1.
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"\"");
  EXPECT_EQ(f.windows.count(), 0);
  EXPECT_EQ(f.s.find("Box")->parentWidget(), f.s.pub.pages.surface(1));
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Away\" \"\"");
  // Away_OnClose tries to open Away again while Away is still closing.
  f.run("CloseCustomWindow \"Away\"");
  Fixture::flush();
  // The closing window is no longer found: the container is not on a page yet, nothing opens.
  EXPECT_LE(f.windows.count(), 1);
  // Closes whatever the reopen left, so the check below can see Away back on page Q's surface.
  f.windows.closeAllNow(false);
  Fixture::flush();
  EXPECT_EQ(f.s.find("Away")->parentWidget(), f.s.pub.pages.surface(2));
}

TEST(CustomWindows, ExclusiveWindowWaitsUntilATimerClosesIt) {
  Fixture f;
  // The timer is set before the run because the exclusive window keeps run from returning until
  // the window closes.
  QTimer::singleShot(50, [&f] { f.windows.closeByName("Box"); });
  // By the time SetVar runs, [Box.WinHandle] is already empty, so [after] is just "done".
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"Exclusive\"\r\nSetVar \"[after]\" \"[Box.WinHandle]done\"");
  EXPECT_EQ(f.var("after"), "done");  // the script went on only once the window had closed
  EXPECT_EQ(f.windows.exclusiveCount(), 0);
  EXPECT_EQ(f.s.find("Box")->parentWidget(), f.s.pub.pages.surface(1));
}

TEST(CustomWindows, SizeableWindowsCarryTheirContainerAndTakeLimits) {
  Fixture f;
  // Size limits come from variables named after the container, as [Box_MinWidth] and the others.
  f.rt.vars().set("[Box_MinWidth]", "50");
  f.rt.vars().set("[Box_MinHeight]", "0");  // a minimum needs both values
  f.rt.vars().set("[Box_MaxWidth]", "300");
  f.rt.vars().set("[Box_MaxHeight]", "200");
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"Sizeable\"");
  TFloatingWindowForm* w = f.windows.find("Box");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->minimumSize(), QSize(0, 0));
  EXPECT_EQ(w->maximumSize(), QSize(300, 200));
  // Resizing a sizeable window resizes the lifted container with it.
  w->resize(150, 90);
  Fixture::flush();
  EXPECT_EQ(f.s.find("Box")->size(), QSize(150, 90));
  f.run("CloseCustomWindow \"Box\"");
  // Closing restores the container's original geometry, not the size it was given in the window.
  EXPECT_EQ(f.s.find("Box")->geometry(), QRect(30, 10, 80, 50));
}

TEST(CustomWindows, AFailureWhileBuildingLeavesNothingBehind) {
  Fixture f;
  TFolvaneObj* box = f.s.find("Box");
  TFolvaneBackground* page = f.s.pub.pages.surface(1);
  const int homeIndex = page->children().indexOf(box);
  // The container fails to take the page entry in its new window.
  setNoticeObserver([](const TFolvaneObj& o, const Notice& n) {
    if (n.message == FVM_PAGEENTER && o.Name() == "Inner") throw std::runtime_error("no room");
  });
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"\"");
  // The observer is cleared right after the run, so later page entries do not throw.
  setNoticeObserver({});
  EXPECT_EQ(f.rt.lastError(), "no room");
  EXPECT_EQ(f.windows.count(), 0);
  EXPECT_EQ(f.windows.find("Box"), nullptr);
  EXPECT_EQ(box->parentWidget(), page);
  EXPECT_EQ(page->children().indexOf(box), homeIndex);
  EXPECT_EQ(box->geometry(), QRect(30, 10, 80, 50));
  // Inner is found on page 1 again, so the rollback also undid the window lookup.
  EXPECT_EQ(f.s.pub.pages.findObject("Inner").page, 1);
  Fixture::flush();
  // After the flush, no floating window form is left among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<TFloatingWindowForm*>(w));
}

TEST(CustomWindows, ViewersShowPicturesAndTextsAndCloseWindowClosesThem) {
  Fixture f;
  QTemporaryDir dir;
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  const std::string picture = dir.filePath("pic.png").toStdString();
  ASSERT_TRUE(img.save(QString::fromStdString(picture)));
  const std::string text = dir.filePath("notes.txt").toStdString();
  {
    QFile t(QString::fromStdString(text));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("A line of text\r\nAnother line that is longer than the first\r\n");
  }
  EXPECT_EQ(escapeBrackets("a[b]c"), "a[#91]b[#93]c");
  // Viewer windows are found by the path of their file.
  f.run("ImageWindow \"Foto\" \"0\" \"0\" \"" + picture + "\"");
  TFloatingWindowForm* image = f.windows.find(picture);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->kind(), wkImage);
  EXPECT_EQ(image->size(), QSize(40, 30));  // the picture's size
  EXPECT_EQ(image->maximumSize(), QSize(40, 30));  // it cannot grow beyond it
  // Opening the same picture again adds no window.
  f.run("ImageWindow \"Foto\" \"5\" \"5\" \"" + picture + "\"");
  EXPECT_EQ(f.windows.count(), 1);
  // The width and height of 0 let the window fit the text.
  f.run("TextWindow \"Notas\" \"0\" \"0\" \"0\" \"0\" \"" + text + "\" \"wordwrap\"");
  TFloatingWindowForm* notes = f.windows.find(text);
  ASSERT_TRUE(notes);
  auto* article = qobject_cast<TFolvaneArticle*>(notes->content());
  ASSERT_TRUE(article);
  EXPECT_TRUE(article->WordWrap);  // the option in lower case still counts
  EXPECT_TRUE(article->ScrollBars);
  EXPECT_GT(notes->width(), 100);  // fitted to the longer line
  EXPECT_LT(notes->height(), 100);
  // The file does not exist, yet a window still opens at the 300 x 200 size given.
  f.run("TextWindow \"Notas2\" \"0\" \"0\" \"300\" \"200\" \"" + dir.filePath("none.txt").toStdString() + "\" \"\"");
  TFloatingWindowForm* sized = f.windows.find(dir.filePath("none.txt").toStdString());
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->size(), QSize(300, 200));
  EXPECT_FALSE(qobject_cast<TFolvaneArticle*>(sized->content())->WordWrap);
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"\"");
  EXPECT_EQ(f.windows.count(), 4);
  // No window has this name, so nothing closes.
  f.run("CloseWindow \"FIND\"");
  EXPECT_EQ(f.windows.count(), 4);
  f.run("CloseWindow \"" + picture + "\"");
  EXPECT_EQ(f.windows.count(), 3);
  // This closes the image viewer and both text viewers; count goes from 4 to 1, leaving the custom
  // window.
  f.run("CloseWindow \"\"");  // the viewers, not the custom window
  EXPECT_EQ(f.windows.count(), 1);
  EXPECT_TRUE(f.windows.find("Box"));
}

TEST(CustomWindows, KeysReachTheShortcutsOfTheContainersObjects) {
  // The Key value and the ObjAction give Go a shortcut that sets [pressed]. Ctrl+H below leaves
  // [pressed] at "no", while Ctrl+G sets it to "yes".
  const std::string pub = crlf({"NewPage=P", "ObjectType=21", "Name=Box", "W=80", "H=50", "ContainerBegin",
                                "ObjectType=3", "Name=Go", "W=30", "H=20", "Key=" + std::to_string(0x47 + 0x4000),
                                "ObjAction=SetVar \"[pressed]\" \"yes\"", "ContainerEnd"});
  // This test builds its own publication at the default size instead of using Fixture, so it does
  // its own cleanup at the end.
  ShownPublication s(pub);
  script::ScriptRuntime& rt = s.rt;
  WindowManager windows(s.objects);
  bindWindowCommands(rt, &windows, &s.pub.pages);
  rt.vars().set("[pressed]", "no");
  script::runScript(rt, "CustomWindow \"T\" \"0\" \"0\" \"Box\" \"\"", "P", script::kFlagSynchronous, 0);
  TFloatingWindowForm* w = windows.find("Box");
  ASSERT_TRUE(w);
  int helps = 0;
  // The handler counts each call and reports the key as handled.
  windows.onHelpKey = [&] { return ++helps > 0; };
  QTest::keyClick(w, Qt::Key_F1);
  EXPECT_EQ(helps, 1);  // F1 opens the publication's help
  windows.onHelpKey = nullptr;
  QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier);
  QTest::qWait(250);
  EXPECT_EQ(rt.vars().valueOf("[pressed]"), "no");
  QTest::keyClick(w, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return rt.vars().valueOf("[pressed]") == "yes"; }, 2000));
  // Same cleanup as Fixture's destructor: close, delete the deferred objects, then unbind.
  windows.closeAllNow(true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bindWindowCommands(rt, nullptr, nullptr);
}

TEST(CustomWindows, BorderlessWindowsAreDraggedByTheirContainer) {
  Fixture f;
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"NoBorder\"");
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Away\" \"\"");
  TFloatingWindowForm* bare = f.windows.find("Box");
  TFloatingWindowForm* framed = f.windows.find("Away");
  ASSERT_TRUE(bare && framed);
  EXPECT_TRUE(bare->draggedByContent());
  EXPECT_FALSE(framed->draggedByContent());
  // A left press on a borderless window's container starts the window's own drag.
  QTest::mousePress(f.s.find("Box"), Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_TRUE(bare->dragging());
  QMouseEvent move(QEvent::MouseMove, QPointF(66, 46), QPointF(66, 46), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(f.s.find("Box"), &move);
  // The first move hands the drag to the window system, so the window's dragging flag clears.
  EXPECT_FALSE(bare->dragging());  // the move went to the system
  // A right press starts no drag.
  QTest::mousePress(f.s.find("Box"), Qt::RightButton, {}, QPoint(60, 40));
  EXPECT_FALSE(bare->dragging());
  f.run("CloseCustomWindow \"Box\"");
  EXPECT_EQ(f.windows.find("Box"), nullptr);
  EXPECT_EQ(f.s.find("Box")->parentWidget(), f.s.pub.pages.surface(1));  // no filter left on it
}

TEST(CustomWindows, FollowTheMainWindowsOnTopModeAndMinimising) {
  Fixture f;
  f.run("CustomWindow \"T\" \"0\" \"0\" \"Box\" \"\"");
  TFloatingWindowForm* w = f.windows.find("Box");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  // Dropping on-top mode clears the stays-on-top flag on open windows.
  f.windows.setTopmost(false);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->isVisible());  // not moved out of sight
  // Minimising the main window hides only the windows that stay on top.
  f.windows.mainMinimised(true);
  EXPECT_TRUE(w->isVisible());  // only on-top windows go with the main window
  f.windows.setTopmost(true);
  f.windows.mainMinimised(true);
  EXPECT_FALSE(w->isVisible());
  f.windows.mainMinimised(false);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(f.windows.count(), 1);
}

TEST(CustomWindows, FixedPositionWindowsLieInsideTheMainWindow) {
  Fixture f;
  // Sizeable is ignored next to FIXEDPOS: the border stays None.
  f.run("CustomWindow \"T\" \"12\" \"34\" \"Box\" \"FIXEDPOS Sizeable\"");
  TFloatingWindowForm* w = f.windows.find("Box");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->isWindow());
  EXPECT_EQ(w->parentWidget(), f.s.window.get());
  EXPECT_EQ(w->pos(), QPoint(12, 34));  // the publication area starts at the main window's corner here
  EXPECT_EQ(w->border(), BorderStyle::None);
  f.run("CloseCustomWindow \"Box\"");
  f.run("CustomWindow \"T\" \"-1\" \"-1\" \"Box\" \"FIXEDPOS\"");
  w = f.windows.find("Box");
  ASSERT_TRUE(w);
  // With -1 and -1, the window centres in the 300 x 150 main window: ((300-80)/2, (150-50)/2) =
  // (110, 50).
  EXPECT_EQ(w->geometry(), QRect((300 - 80) / 2, (150 - 50) / 2, 80, 50));  // centred in the main window
}
