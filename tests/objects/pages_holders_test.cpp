// Groups and containers: the client area with border and margins, docking, the resize script,
// enabling that follows the holder, notifications at every depth, painting and positions.
#include "pages_fixture.h"

#include "objects/object_commands.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Packs a colour into one integer, the form the colour keys take: pc(0, 255, 0) is 0 + 255*256 + 0
// = "65280".
std::string pc(int r, int g, int b) { return std::to_string(r + g * 256 + b * 65536); }

// Runs one script line synchronously in the shown publication's runtime, under page "P". It then
// processes events so repaints and posted work land before the next check.
void run(const std::string& line) {
  script::runScript(shownRuntime(), line, "P", script::kFlagSynchronous, 0);
  QApplication::processEvents();
}

std::string var(const char* name) { return shownRuntime().vars().valueOf(name); }

}  // namespace

TEST(Holders, ClientAreaTakesBorderThenMargins) {
  struct Case { const char* line; const char* h; const char* v; QRect fill; };
  const Case cases[] = {{"2", "10", "5", QRect(12, 7, 76, 46)}, {"0", "10", "5", QRect(10, 5, 80, 50)},
                        {"2", "0", "0", QRect(2, 2, 96, 56)}, {"3", "-4", "-4", QRect(3, 3, 94, 54)}};
  for (const Case& c : cases) {
    ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "X=10", "Y=10", "W=100", "H=60",
                             std::string("LineWidth=") + c.line, std::string("HMargin=") + c.h,
                             std::string("VMargin=") + c.v, "ContainerBegin", "ObjectType=5", "Name=Fill",
                             "Anchor=5", "ContainerEnd"}));
    EXPECT_EQ(s.find("Fill")->geometry(), c.fill) << c.line << " " << c.h << " " << c.v;
  }
  // With no line, the margins alone shape the client area.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "W=100", "H=60", "LineWidth=0", "ContainerBegin",
                           "ObjectType=5", "Name=Fill", "Anchor=5", "ContainerEnd"}));
  // The setters are expected to re-dock children at once: a margin of 20 makes the width
  // 100-40=60, and a vertical margin of 4 makes the height 60-8=52.
  static_cast<TFolvaneContainer*>(s.find("Box"))->SetHorzMargin(20);
  EXPECT_EQ(s.find("Fill")->geometry(), QRect(20, 0, 60, 60));
  static_cast<TFolvaneContainer*>(s.find("Box"))->SetVertMargin(4);
  EXPECT_EQ(s.find("Fill")->geometry(), QRect(20, 4, 60, 52));
}

// Box's ObjAction appends "x" to [sized] each time it runs, so the length of [sized] counts the
// runs. Off carries the same kind of script but is disabled.
TEST(Holders, ResizeScriptRunsOnlyOnRealChangesOfAnEnabledContainer) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "W=100", "H=60",
                           "ObjAction=SetVar \"[sized]\" \"[sized]x\"", "ObjectType=21", "Name=Off", "W=50", "H=50",
                           "Enabled=No", "ObjAction=SetVar \"[off]\" \"ran\""}));
  // Lets SizeObject and MoveObject reach these pages. The binding is undone at the end because the
  // pages die with s.
  bindObjectCommands(shownRuntime(), &s.pub.pages);
  shownRuntime().vars().set("[sized]", "");
  shownRuntime().vars().set("[off]", "");
  QApplication::processEvents();
  EXPECT_EQ(var("[sized]"), "");  // loading ran nothing
  run("SizeObject \"Box\" \"120\" \"60\"");
  EXPECT_EQ(var("[sized]"), "x");
  run("SizeObject \"Box\" \"120\" \"60\"");
  EXPECT_EQ(var("[sized]"), "x");  // the same size: nothing
  run("MoveObject \"Box\" \"30\" \"30\"");
  EXPECT_EQ(var("[sized]"), "x");  // a move is no resize
  run("SizeObject \"Box\" \"120\" \"61\"");
  EXPECT_EQ(var("[sized]"), "xx");
  // The disabled container neither runs its script nor records the new size.
  run("SizeObject \"Off\" \"80\" \"80\"");
  EXPECT_EQ(var("[off]"), "");
  EXPECT_EQ(static_cast<TFolvaneContainer*>(s.find("Off"))->lastSize(), QSize(50, 50));
  bindObjectCommands(shownRuntime(), nullptr);
}

// G asks to be enabled but sits in a disabled Box. Its window follows Box, while its own flag
// (EnabledState) stays true.
TEST(Holders, ChildrenFollowTheirHolderAndKeepTheirOwnFlag) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "W=100", "H=60", "Enabled=No", "ContainerBegin",
                           "ObjectType=20", "Name=G", "Enabled=Yes", "GroupBegin", "ObjectType=3", "Name=Btn",
                           "GroupEnd", "ContainerEnd", "ObjectType=21", "Name=On", "X=120", "W=50", "H=50",
                           "ContainerBegin", "ObjectType=20", "Name=G2", "GroupBegin", "ObjectType=3", "Name=Btn2",
                           "GroupEnd", "ContainerEnd"}));
  EXPECT_FALSE(s.find("G")->isEnabled());
  EXPECT_FALSE(s.find("Btn")->isEnabled());
  EXPECT_TRUE(s.find("G")->EnabledState());
  s.find("On")->SetEnabledState(false);
  EXPECT_FALSE(s.find("Btn2")->isEnabled());
  s.find("On")->SetEnabledState(true);
  EXPECT_TRUE(s.find("Btn2")->isEnabled());
  // Enabling a holder enables every owned child's window whatever the child's own state, and
  // nested holders pass it on; the children's own flags stay as they were.
  s.find("G2")->SetEnabledState(false);
  EXPECT_FALSE(s.find("Btn2")->isEnabled());
  s.find("On")->SetEnabledState(false);
  s.find("On")->SetEnabledState(true);
  EXPECT_TRUE(s.find("G2")->isEnabled());
  EXPECT_FALSE(s.find("G2")->EnabledState());
  EXPECT_TRUE(s.find("Btn2")->isEnabled());
  // A child read disabled inside a holder: enabled with its holder.
  s.find("Box")->SetEnabledState(true);
  EXPECT_TRUE(s.find("G")->isEnabled());
  EXPECT_TRUE(s.find("Btn")->isEnabled());
}

TEST(Holders, AChildReadDisabledIsEnabledWithItsHolder) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=20", "Name=G", "W=100", "H=60", "GroupBegin", "ObjectType=3",
                           "Name=Off", "Enabled=No", "ObjectType=3", "Name=On", "Y=30", "GroupEnd"}));
  EXPECT_FALSE(s.find("Off")->isEnabled());  // nothing enabled the group yet
  s.find("G")->SetEnabledState(false);
  EXPECT_FALSE(s.find("On")->isEnabled());
  s.find("G")->SetEnabledState(true);
  EXPECT_TRUE(s.find("Off")->isEnabled());
  EXPECT_TRUE(s.find("On")->isEnabled());
  EXPECT_FALSE(s.find("Off")->EnabledState());
}

// The observer keeps only page-exit notices. The expected order is depth first, each holder before
// its children: G's child Deep comes before Box's next child Side.
TEST(Holders, NotificationsReachEveryDepthParentsFirst) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "W=100", "H=60", "ContainerBegin",
                           "ObjectType=20", "Name=G", "GroupBegin", "ObjectType=5", "Name=Deep", "GroupEnd",
                           "ObjectType=5", "Name=Side", "ContainerEnd", "NewPage=Q"}));
  std::vector<std::string> seen;
  setNoticeObserver([&](const TFolvaneObj& o, const Notice& n) {
    if (n.message == FVM_PAGEEXIT) seen.push_back(o.Name());
  });
  s.pub.pages.setPageIndex(2);
  // Cleared before seen goes out of scope, so no later notice calls a lambda holding a reference
  // to it.
  setNoticeObserver({});
  EXPECT_EQ(seen, (std::vector<std::string>{"Box", "G", "Deep", "Side"}));
}

// Inner fills Outer and Bar docks to Inner's top at height 10. One resize of Outer must re-dock
// Inner and then, through Inner, Bar.
TEST(Holders, RealignReachesNestedDockedChildren) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Outer", "W=100", "H=60", "LineWidth=0",
                           "ContainerBegin", "ObjectType=21", "Name=Inner", "Anchor=5", "LineWidth=0",
                           "ContainerBegin", "ObjectType=5", "Name=Bar", "H=10", "Anchor=1", "ContainerEnd",
                           "ContainerEnd"}));
  s.find("Outer")->resize(150, 80);
  EXPECT_EQ(s.find("Inner")->geometry(), QRect(0, 0, 150, 80));
  EXPECT_EQ(s.find("Bar")->geometry(), QRect(0, 0, 150, 10));
}

// G has a red fill and a line of width 3, yet (2,2) stays page white: groups draw neither. The
// blue child inside G still paints, and container C shows its green fill.
TEST(Holders, GroupsPaintNothingContainersPaintLikeRectangles) {
  ShownPublication s(crlf({"NewPage=P", "PageColor=" + pc(255, 255, 255), "ObjectType=20", "Name=G", "X=0", "Y=0",
                           "W=40", "H=40", "FillColor=" + pc(255, 0, 0), "LineWidth=3", "GroupBegin", "ObjectType=5",
                           "Name=In", "X=10", "Y=10", "W=10", "H=10", "LineWidth=0", "FillColor=" + pc(0, 0, 255),
                           "GroupEnd", "ObjectType=21", "Name=C", "X=100", "Y=0", "W=40", "H=40", "LineWidth=0",
                           "FillColor=" + pc(0, 255, 0)}));
  const QImage img = s.grab();
  EXPECT_EQ(img.pixel(2, 2), rgb(255, 255, 255));
  EXPECT_EQ(img.pixel(15, 15), rgb(0, 0, 255));
  EXPECT_EQ(img.pixel(120, 20), rgb(0, 255, 0));
  EXPECT_TRUE(s.find("G")->GetIsTransparent());
}

// The page area is 300x150 so that Box at x=100 fits on it.
TEST(Holders, NestedPositionsAddUpAndHidingAHolderHidesItsChildren) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "X=100", "Y=20", "W=80", "H=60", "ContainerBegin",
                           "ObjectType=5", "Name=In", "X=10", "Y=5", "W=10", "H=10", "ContainerEnd"}),
                     1, 300, 150);
  // Page positions add up: In at (10,5) inside Box at (100,20) gives (110,25). AbsLeft reports
  // that sum, and Left reports the offset within the holder.
  EXPECT_EQ(s.find("In")->pagePosition(), QPoint(110, 25));
  EXPECT_EQ(objectInfo(*s.find("In"), "AbsLeft"), "110");
  EXPECT_EQ(objectInfo(*s.find("In"), "Left"), "10");
  bindObjectCommands(shownRuntime(), &s.pub.pages);
  run("HideObject \"Box\" \"\" \"\"");
  EXPECT_FALSE(s.find("In")->isVisible());
  EXPECT_EQ(objectInfo(*s.find("In"), "Visible"), "True");  // its own flag stays
  run("ShowObject \"Box\" \"\" \"\"");
  // After the holder moves to the origin, the child's page position equals its own offset.
  run("MoveObject \"Box\" \"0\" \"0\"");
  EXPECT_EQ(s.find("In")->pagePosition(), QPoint(10, 5));
  bindObjectCommands(shownRuntime(), nullptr);
}
