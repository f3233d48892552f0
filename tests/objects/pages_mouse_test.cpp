// Mouse actions of the object base: a press and a release of the same button inside the
// object click, right clicks, double clicks, event codes, posted or run at once.
#include "pages_fixture.h"

#include "script/runtime.h"
#include "script/variables.h"

#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// A page with a push button (click and right click), a list box (double click), a combo box
// and a picture, each appending its event to [log].
const std::string kMousePub = crlf({
    "NewPage=P",
    "ObjectType=3", "Name=Btn", "X=10", "Y=10", "W=40", "H=20",
    "ObjAction=SetVar \"[log]\" \"[log]click,\"", "ObjRAction=SetVar \"[log]\" \"[log]right,\"",
    "ObjEnterAction=SetVar \"[log]\" \"[log]in,\"",
    "ObjectType=10", "Name=List", "X=60", "Y=10", "W=40", "H=40",
    "DblClick=SetVar \"[log]\" \"[log]double,\"",
    "ObjectType=11", "Name=Combo", "X=110", "Y=10", "W=40", "H=20",
    "DblClick=SetVar \"[log]\" \"[log]combo,\"",
    "ObjectType=4", "Name=Pic", "X=10", "Y=50", "W=40", "H=40",
    "ObjAction=SetVar \"[log]\" \"[log]pic,\""});

std::string runLog() {
  QApplication::processEvents();
  return shownRuntime().vars().valueOf("[log]");
}

// What the window system delivers for a quick double click: press, release, double-click
// press, release.
void doubleClick(QWidget* w, QPoint at) {
  const QEvent::Type kinds[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
  for (QEvent::Type k : kinds) {
    const bool down = k != QEvent::MouseButtonRelease;
    QMouseEvent e(k, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

void clearLog() { shownRuntime().vars().set("[log]", ""); }

}  // namespace

TEST(MouseActions, PressAndReleaseOfOneButtonInsideClick) {
  ShownPublication s(kMousePub);
  TFolvaneObj* btn = s.find("Btn");
  struct Case {
    const char* what;
    Qt::MouseButton press, release;
    QPoint releaseAt;
    const char* log;
  };
  const Case cases[] = {
      {"left inside", Qt::LeftButton, Qt::LeftButton, {5, 5}, "click,"},
      {"right inside", Qt::RightButton, Qt::RightButton, {5, 5}, "right,"},
      {"released outside", Qt::LeftButton, Qt::LeftButton, {60, 5}, ""},
      {"right released outside", Qt::RightButton, Qt::RightButton, {-3, 5}, ""},
      {"other button released", Qt::LeftButton, Qt::RightButton, {5, 5}, ""},
      {"middle button", Qt::MiddleButton, Qt::MiddleButton, {5, 5}, ""},
  };
  for (const Case& c : cases) {
    clearLog();
    QTest::mousePress(btn, c.press, {}, QPoint(5, 5));
    QTest::mouseRelease(btn, c.release, {}, c.releaseAt);
    if (c.release != c.press) QTest::mouseRelease(btn, c.press, {}, QPoint(60, 5));
    EXPECT_EQ(runLog(), c.log) << c.what;
  }
  // A release without its press (the press went to another object) does not click.
  clearLog();
  QTest::mouseRelease(btn, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runLog(), "");
}

TEST(MouseActions, ClickScriptsArePostedWithTheirEventCodes) {
  ShownPublication s(kMousePub);
  TFolvaneObj* pic = s.find("Pic");
  clearLog();
  QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(3, 3));
  // Posted: nothing has run until the event loop delivers the request.
  EXPECT_EQ(shownRuntime().vars().valueOf("[log]"), "");
  EXPECT_EQ(runLog(), "pic,");
  struct Case { int event; const char* object; bool has; };
  const Case cases[] = {{evClick, "Btn", true},         {evRightClick, "Btn", true},
                        {evDoubleClick, "Btn", false},  {evDoubleClick, "List", true},
                        {evDoubleClick, "Combo", false}, {evClick, "Pic", true},
                        {evRightClick, "Pic", true},     {evMouseEnter, "List", true},
                        {evMouseExit, "Combo", true},    {evClick, "List", false}};
  for (const Case& c : cases)
    EXPECT_EQ(s.find(c.object)->actionFor(c.event) != nullptr, c.has) << c.object << " " << c.event;
}

TEST(MouseActions, ADoubleClickIsTwoClicksAndTheListsDoubleClick) {
  ShownPublication s(kMousePub);
  struct Case { const char* object; const char* log; };
  const Case cases[] = {{"Btn", "click,click,"}, {"List", "double,"}, {"Combo", ""}};
  for (const Case& c : cases) {
    clearLog();
    doubleClick(s.find(c.object), QPoint(5, 5));
    EXPECT_EQ(runLog(), c.log) << c.object;
  }
}

TEST(MouseActions, DisabledObjectsAndSuppressedEventsRaiseNothing) {
  ShownPublication s(kMousePub);
  TFolvaneObj* btn = s.find("Btn");
  clearLog();
  setEventsSuppressed(true);
  QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(5, 5));
  setEventsSuppressed(false);
  EXPECT_EQ(runLog(), "");
  btn->SetEnabledState(false);
  btn->raiseEvent(evClick);
  EXPECT_EQ(runLog(), "");
  btn->SetEnabledState(true);
  btn->raiseEvent(evRightClick);
  EXPECT_EQ(runLog(), "right,");
  // Enter and exit run at once, before the event loop turns.
  clearLog();
  btn->raiseEvent(evMouseEnter);
  EXPECT_EQ(shownRuntime().vars().valueOf("[log]"), "in,");
}
