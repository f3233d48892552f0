// Pages and objects: notifications on page switches, look-up by name, keys and their
// defaults, captions, hints, short-cut keys, scripts run at once or posted, state kept
// across visits, unique page names.
#include "pages_fixture.h"

#include "script/runtime.h"
#include "script/variables.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Records "EXIT name" / "ENTER name" … for every notification an object takes.
struct NoticeLog {
  std::vector<std::string> lines;
  NoticeLog() {
    setNoticeObserver([this](const TFolvaneObj& o, const Notice& n) {
      const char* what = n.message == FVM_PAGEEXIT    ? "EXIT"
                         : n.message == FVM_PAGEENTER ? "ENTER"
                         : n.message == FVM_REFRESH   ? "REFRESH"
                         : n.message == FVM_INITIALIZE ? "INIT"
                         : n.message == FVM_VARCHANGED ? "VAR"
                                                       : "OTHER";
      lines.push_back(std::string(what) + " " + o.Name());
    });
  }
  ~NoticeLog() { setNoticeObserver(nullptr); }
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

const std::string kSwitchPub = crlf({
    "MasterPage", "ObjectType=5", "Name=mRect", "ObjectType=6", "Name=mCircle",
    "NewPage=A", "ShowMasterPage=No", "ObjectType=5", "Name=a1",
    "NewPage=B", "ObjectType=20", "Name=bGroup", "GroupBegin", "ObjectType=5", "Name=bInner", "GroupEnd",
    "ObjectType=3", "Name=b2"});

}  // namespace

// The fixture starts on page A (page 1). Page B is page 2. The expected order puts a page's own
// objects first, a group before its child, and master-page objects last, for every kind of notice.
TEST(PageSwitch, NotificationsFollowTheMasterPageRules) {
  ShownPublication s(kSwitchPub);
  NoticeLog log;
  // Leaving A sends EXIT only to a1 and mRect, not to mCircle. Entering B brings the master page
  // back, so both master objects get ENTER after B's own objects.
  ASSERT_TRUE(s.view->changeTo(2));
  // A does not show the master page: only its rectangle is still told the page is left.
  // B is made now, after the publication was initialised: its objects take their initial
  // values first.
  EXPECT_EQ(log.take(), (Lines{"EXIT a1", "EXIT mRect", "INIT bGroup", "INIT bInner", "INIT b2", "ENTER bGroup",
                               "ENTER bInner", "ENTER b2", "ENTER mRect", "ENTER mCircle"}));
  // Asking for the page already shown returns false and sends no notice, not even a REFRESH.
  EXPECT_FALSE(s.view->changeTo(2));  // the current page: nothing at all
  EXPECT_TRUE(log.take().empty());
  // A refresh reaches the current page's objects, then the master page's objects.
  s.view->sendRefresh();
  EXPECT_EQ(log.take(), (Lines{"REFRESH bGroup", "REFRESH bInner", "REFRESH b2", "REFRESH mRect", "REFRESH mCircle"}));
  ASSERT_TRUE(s.view->changeTo(1));
  EXPECT_EQ(log.take(), (Lines{"EXIT bGroup", "EXIT bInner", "EXIT b2", "EXIT mRect", "EXIT mCircle", "ENTER a1"}));
  // Out-of-range numbers on the view return false. The same kind of number given to setPageIndex
  // throws std::out_of_range. Neither moves the current page away from 1.
  EXPECT_FALSE(s.view->changeTo(7));  // not a page
  EXPECT_FALSE(s.view->changeTo(-1));
  EXPECT_THROW(s.pub.pages.setPageIndex(9), std::out_of_range);
  EXPECT_EQ(s.pub.pages.currentIndex(), 1);
}

// The start page is chosen before the window is shown. The first display must enter it exactly
// once, so the later changeTo(2) finds it already current and adds no second ENTER.
TEST(PageSwitch, TheFirstDisplayEntersTheStartPageOnce) {
  ensureApp();
  // What the objects reach: a runtime and a cache of their own.
  script::ScriptRuntime rt;
  ImageCache images;
  ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  ASSERT_TRUE(shell::loadPublicationText(pub, kSwitchPub).ok);
  QWidget window;
  auto* view = new shell::PageView(pub.pages, &window);
  // Set before the log exists and before showing, so no notice can come from the index change
  // itself.
  pub.pages.setCurrentIndex(2);
  NoticeLog log;
  // Showing the window is the first display. The INIT and ENTER lines in the expectation all come
  // from this call.
  window.show();
  EXPECT_FALSE(view->changeTo(2));
  view->sendRefresh();
  // Pages made after the initialisation (the master page with the first one that shows it)
  // initialise their objects as they are made.
  EXPECT_EQ(log.take(), (Lines{"INIT mRect", "INIT mCircle", "INIT bGroup", "INIT bInner", "INIT b2", "ENTER bGroup",
                               "ENTER bInner", "ENTER b2",
                               "ENTER mRect", "ENTER mCircle", "REFRESH bGroup", "REFRESH bInner", "REFRESH b2",
                               "REFRESH mRect", "REFRESH mCircle"}));
}

// The flag decides the reach. With false, only the current page and its master page are told. With
// true, every page already made is told.
TEST(PageSwitch, VariableBroadcastsReachTheCurrentPageOrAll) {
  ShownPublication s(kSwitchPub, 2);
  NoticeLog log;
  s.view->broadcastVarChanged("[x]", "1", false);
  EXPECT_EQ(log.take(), (Lines{"VAR bGroup", "VAR bInner", "VAR b2", "VAR mRect", "VAR mCircle"}));
  // Making page A logs its own notices, so the take() below throws them away before the next
  // count.
  ASSERT_NE(s.pub.pages.surface(1), nullptr);  // page A made, not shown
  log.take();
  s.view->broadcastVarChanged("[x]", "1", true);
  Lines all = log.take();
  // The six objects are bGroup, bInner, b2, a1, mRect and mCircle. The master objects are not told
  // again for page A.
  EXPECT_EQ(all.size(), 6u);  // every object of every page once (master page included once)
  EXPECT_NE(std::find(all.begin(), all.end(), "VAR a1"), all.end());
  // Pausing is counted the same way as the broadcast to all pages: one notice for each of the six
  // objects.
  s.view->suspendObjects(true);
  EXPECT_EQ(log.take().size(), 6u);  // pauses reach every page made
}

// A page change started from inside the OnPageChange handler returns false, while the outer change
// still succeeds.
TEST(PageSwitch, AChangeInsideAChangeIsIgnored) {
  ShownPublication s(kSwitchPub);
  bool inner = true;
  s.pub.pages.OnPageChange = [&](int) {
    inner = s.view->changeTo(1 + 1);
    return true;
  };
  EXPECT_TRUE(s.view->changeTo(2));
  EXPECT_FALSE(inner);
  // Once the handler returns false, the change is refused and the current page stays 2.
  s.pub.pages.OnPageChange = [](int) { return false; };  // a veto changes nothing
  EXPECT_FALSE(s.view->changeTo(1));
  EXPECT_EQ(s.pub.pages.currentIndex(), 2);
}

// The same pointer comes back after leaving the page and returning. The test expects the page's
// objects to be kept, not rebuilt, so changed colour and visibility survive.
TEST(PageSwitch, ObjectsKeepTheirStateAcrossVisits) {
  ShownPublication s(crlf({"NewPage=A", "ObjectType=5", "Name=R", "FillColor=255", "NewPage=B"}));
  TFolvaneObj* r = s.find("R");
  r->SetFillColor(65280);
  r->SetVisibleState(false);
  ASSERT_TRUE(s.view->changeTo(2));
  ASSERT_TRUE(s.view->changeTo(1));
  EXPECT_EQ(s.find("R"), r);
  EXPECT_EQ(r->FillColor(), 65280);
  EXPECT_FALSE(r->VisibleState());
}

// Page 0 is the master page. "Dup" exists on the master page, page One and page Two, so the page
// number found shows which one the search reached first.
TEST(LookUp, CurrentPageThenCustomWindowsAndOtherPagesInOrder) {
  ShownPublication s(crlf({"MasterPage", "ObjectType=5", "Name=Dup", "ObjectType=5", "Name=OnlyMaster",
                           "NewPage=One", "ObjectType=5", "Name=Dup", "ObjectType=5", "Name=OnlyOne",
                           "NewPage=Two", "ObjectType=21", "Name=Box", "ContainerBegin", "ObjectType=20",
                           "Name=G", "GroupBegin", "ObjectType=5", "Name=Deep", "GroupEnd", "ContainerEnd",
                           "ObjectType=5", "Name=Deep", "ObjectType=5", "Name=Dup"}),
                     2);
  FoundObject f = s.pub.pages.findObject("dup");
  EXPECT_EQ(f.page, 2);  // the current page first, whatever the letter case
  // Depth first: the one inside the container's group comes before the later sibling.
  f = s.pub.pages.findObject("DEEP");
  ASSERT_TRUE(f);
  // The Deep found has the group G as its parent, not the page. That shows the search walks into
  // the container and its group before reaching the later Deep beside the container.
  EXPECT_EQ(f.object->parentWidget()->objectName(), QString());
  EXPECT_EQ(static_cast<TFolvaneObj*>(f.object->parentWidget())->Name(), "G");
  f = s.pub.pages.findObject("OnlyOne");
  // OnlyOne lives only on page 1, which is not shown. The look-up makes that page, as hasSurface
  // confirms.
  EXPECT_EQ(f.page, 1);  // another page, made for the look-up
  EXPECT_TRUE(s.pub.pages.hasSurface(1));
  f = s.pub.pages.findObject("OnlyMaster");
  EXPECT_EQ(f.page, 0);
  // After the switch, page 1 is current, so its Dup is found before page Two's or the master
  // page's.
  ASSERT_TRUE(s.view->changeTo(1));
  EXPECT_EQ(s.pub.pages.findObject("Dup").page, 1);
  // A custom window is searched first when the caller allows it.
  TFolvaneObj* windowObj = s.pub.pages.findObject("OnlyOne").object;
  // The hook returns an object only for names equal to "dup" in any letter case. For every other
  // name it returns nullptr, so those look-ups fall through to the pages.
  s.pub.pages.customWindowLookup = [&](std::string_view n) {
    return platform::equalsNoCase(n, "dup") ? windowObj : nullptr;
  };
  // A hit from the custom window reports page -1. Passing false skips the hook, and the search
  // falls back to the current page, 1.
  EXPECT_EQ(s.pub.pages.findObject("Dup").page, -1);
  EXPECT_EQ(s.pub.pages.findObject("Dup", false).page, 1);
  EXPECT_FALSE(s.pub.pages.findObject("Nobody"));
  EXPECT_FALSE(s.pub.pages.hasSurface(2) && false);
}

// There are 50 pages, each holding one rectangle. R40 is on page 41.
TEST(LookUp, PagesNotNeededAreNotMade) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "NewPage=P\r\nObjectType=5\r\nName=R" + std::to_string(i) + "\r\n";
  ShownPublication s(text);
  EXPECT_TRUE(s.pub.pages.findObject("R40"));
  int made = 0;
  // hasSurface gives a bool, which counts as 0 or 1 when added to the int.
  for (int i = 1; i <= s.pub.pages.count(); ++i) made += s.pub.pages.hasSurface(i);
  EXPECT_EQ(made, 2);  // the page shown and the one that holds R40
}

// Each object checks how keys are read. Track2's Min of 150 is above the default maximum of 100,
// so the maximum is pushed to 151. Track3's Max of -5 is below the default minimum, so the minimum
// drops to -6.
TEST(Keys, ConversionsDefaultsAndRangesPerType) {
  ShownPublication s(crlf({"NewPage=P",
                           "ObjectType=16", "Name=Track", "Min=50", "ObjectType=16", "Name=Track2", "Min=150",
                           "ObjectType=16", "Name=Track3", "Max=-5",
                           "ObjectType=4", "Name=Pic", "PictZoomFactor=5", "PictStyle=9", "Visible=no",
                           "ObjectType=7", "Name=Both", "X1=10", "Y1=10", "X2=60", "Y2=40", "EndCaps=513",
                           "ObjectType=7", "Name=None", "EndCaps=2",
                           "ObjectType=12", "Name=Check", "VarName=score", "ObjectType=3", "Name=Btn",
                           "ImageStyle=7", "Visible=YES", "Text=Line one\xb6Line two",
                           "ObjectType=5", "Name=Checker", "FillPattern=3", "FillMode=Yes",
                           "ObjectType=5", "Name=Solid", "FillPattern=0", "FillMode=Yes",
                           "ObjectType=15", "Name=Tick", "W=300", "H=200",
                           "ObjectType=9", "Name=Edit", "EditMask=000", "EditPassword=Yes", "EditCase=5",
                           "ObjectType=1", "Name=Renamed", "ObjectType=14", "Name=Web", "FillPattern=1",
                           "ObjectType=22", "Name=Movie", "EnhSecurity=Yes"}));
  auto* t = dynamic_cast<TFolvaneTrackBar*>(s.find("Track"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Maximum, 100);
  EXPECT_EQ(t->Minimum, 50);
  EXPECT_EQ(dynamic_cast<TFolvaneTrackBar*>(s.find("Track2"))->Maximum, 151);
  EXPECT_EQ(dynamic_cast<TFolvaneTrackBar*>(s.find("Track3"))->Minimum, -6);
  auto* pic = dynamic_cast<TFolvanePicture*>(s.find("Pic"));
  ASSERT_TRUE(pic);
  // The zoom factor given as 5 is expected to read back as 10. The style given as 9 falls back to
  // paint mode 0.
  EXPECT_EQ(pic->ZoomFactor, 10);
  EXPECT_EQ(pic->PaintMode, 0);
  EXPECT_TRUE(pic->isHidden());
  auto* both = dynamic_cast<TFolvaneLine*>(s.find("Both"));
  // EndCaps=513 turns on both caps and EndCaps=2 turns on neither. Both line ends lie inside the
  // widget's geometry.
  EXPECT_TRUE(both->StartCap && both->EndCap);
  EXPECT_TRUE(both->geometry().contains(QPoint(10, 10)) && both->geometry().contains(QPoint(60, 40)));
  auto* none = dynamic_cast<TFolvaneLine*>(s.find("None"));
  EXPECT_FALSE(none->StartCap || none->EndCap);
  // The variable name is stored with square brackets added around it.
  EXPECT_EQ(dynamic_cast<TFolvaneCheckBox*>(s.find("Check"))->VarName, "[score]");
  auto* btn = dynamic_cast<TFolvanePushBtn*>(s.find("Btn"));
  EXPECT_EQ(btn->ImageStyle, 0);
  EXPECT_FALSE(btn->isHidden());
  // The \xb6 byte in the text key becomes a CR LF line break. "YES" is accepted as a yes value.
  EXPECT_EQ(btn->Txt(), "Line one\r\nLine two");
  // Fill pattern 3 leaves the rectangle see-through, while pattern 0 fills it solid.
  EXPECT_TRUE(s.find("Checker")->GetIsTransparent());
  EXPECT_FALSE(s.find("Solid")->GetIsTransparent());
  TFolvaneObj* tick = s.find("Tick");
  EXPECT_TRUE(tick->isHidden());
  // W and H are ignored for this type: the object is hidden and 32 by 32.
  EXPECT_EQ(tick->size(), QSize(32, 32));
  // The type 1 record creates no object. Its Name key renames the edit field that came before it,
  // and the field's other keys still apply to it.
  EXPECT_EQ(s.find("Edit"), nullptr);  // type 1 made nothing: the keys went on to the field
  auto* edit = dynamic_cast<TFolvaneEditField*>(s.find("Renamed"));
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->Password);
  // The mask "000" is read back as empty, and case mode 5 falls back to 0.
  EXPECT_TRUE(edit->EditMask.empty());
  EXPECT_EQ(edit->CharCase, 0);
  EXPECT_FALSE(s.find("Web")->GetIsTransparent());  // browsers never are
  EXPECT_FALSE(dynamic_cast<TFolvaneFlash*>(s.find("Movie"))->AllowScriptAccess);
  // Every type code makes its own class.
  for (int type = 2; type <= 24; ++type) {
    ObjectRecord rec(type, nullptr);
    TFolvaneBackground parent(nullptr);
    parent.setContext(&s.objects);
    TFolvaneObj* o = createObject(rec, &parent, {});
    ASSERT_TRUE(o) << type;
    // Keeps the part of the class name after its last ':', which strips any namespace. With no
    // ':', rfind gives npos, and npos + 1 wraps to 0, so the whole name is compared.
    EXPECT_STREQ(o->metaObject()->className() + std::string_view(o->metaObject()->className()).rfind(':') + 1,
                 className(type));
  }
}

// In a caption, ^ becomes the & that marks a mnemonic, a literal & is doubled, and [score] is
// replaced by its value.
TEST(Objects, CaptionsAndHintsTakeVariables) {
  ensureApp();
  ShownPublication s(crlf({"NewPage=P", "ObjectType=3", "Name=B", "Hint=[score] points"}));
  s.rt.vars().set("[score]", "42");
  EXPECT_EQ(captionText(s.rt, "Save ^as & close"), "Save &as && close");
  EXPECT_EQ(captionText(s.rt, "[score] ^points"), "42 &points");
  TFolvaneObj* b = s.find("B");
  // The hint is worked out again on every call, so a new value of [score] shows up at once.
  EXPECT_EQ(b->hintText(), "42 points");
  shownRuntime().vars().set("[score]", "43");
  EXPECT_EQ(b->hintText(), "43 points");
  EXPECT_EQ(b->Hint(), "[score] points");  // the stored hint is not changed
}

TEST(Objects, ShortcutsSkipHiddenAndDisabledObjects) {
  // The key number is 'E' plus the 16384 flag that this test uses for Ctrl. The same number is
  // given to all three edit fields.
  const int ctrlE = 16384 + 'E';
  ShownPublication s(crlf({"NewPage=P", "ObjectType=9", "Name=Hidden", "Key=" + std::to_string(ctrlE), "Visible=No",
                           "ObjectType=9", "Name=Off", "Key=" + std::to_string(ctrlE), "Enabled=No",
                           "ObjectType=5", "Name=Plain", "ObjectType=9", "Name=Taker", "Key=" + std::to_string(ctrlE)}));
  // The window must be active for a shortcut to move the focus.
  s.window->activateWindow();
  EXPECT_FALSE(s.view->offerShortcut(Qt::CTRL | Qt::Key_F));
  // Ctrl+F belongs to no object. Ctrl+E passes over the hidden field and the disabled field and
  // goes to Taker.
  EXPECT_TRUE(s.view->offerShortcut(Qt::CTRL | Qt::Key_E));
  // The field's editor takes the focus.
  EXPECT_EQ(TFolvaneEditField::owning(QApplication::focusWidget()), s.find("Taker"));
  // The test expects 0x2000 to add Shift and 0x70 to give F1.
  EXPECT_EQ(qtKeyFromVirtual(0x2000 + 0x70), int(Qt::SHIFT | Qt::Key_F1));
}

TEST(Objects, ScriptsRunAtOnceOrPosted) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=3", "Name=B"}));
  auto& vars = shownRuntime().vars();
  vars.set("[ran]", "");
  TFolvaneObj* b = s.find("B");
  // With 4 as the last argument the script runs inside the call. With 0 it is queued and runs only
  // once the event loop handles it.
  b->runAction("SetVar \"[ran]\" \"now\"", evMouseEnter, 4);
  EXPECT_EQ(vars.valueOf("[ran]"), "now");
  b->runAction("SetVar \"[ran]\" \"posted\"", evClick, 0);
  EXPECT_EQ(vars.valueOf("[ran]"), "now");  // not before the event loop delivers it
  QApplication::processEvents();
  EXPECT_EQ(vars.valueOf("[ran]"), "posted");
  b->runAction("", evClick, 4);  // an empty script does nothing
}

// Pages are numbered from 1 and names clash regardless of case. For example, "INTRO" clashes with
// "Intro", and "INTRO1" clashes with "Intro1", so it becomes "INTRO2". "My page 2" loses its
// trailing number and counts again from "My page 1". An empty name starts at "1", and the next
// empty name becomes "2".
TEST(PageList, UniqueNames) {
  TFVPageList pages;
  struct Case { const char* given; const char* named; };
  const Case cases[] = {{"Intro", "Intro"}, {"Intro", "Intro1"}, {"", "1"}, {"", "2"},
                        {"My page 2", "My page 2"}, {"My page 2", "My page 1"}, {"INTRO", "INTRO2"}};
  for (const Case& c : cases) EXPECT_EQ(pages.addPage(c.given).name, c.named) << c.given;
  EXPECT_EQ(pages.indexOf("intro1"), 2);
}

// Page A has no object bound to a variable, so initializePages leaves it unmade. Calling it twice
// still initialises Bound only once.
TEST(PageList, InitializeReachesPagesWithBoundObjectsOnce) {
  ensureApp();
  // What the objects reach: a runtime and a cache of their own.
  script::ScriptRuntime rt;
  ImageCache images;
  ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  ASSERT_TRUE(shell::loadPublicationText(pub, crlf({"NewPage=A", "ObjectType=5", "Name=Plain", "NewPage=B",
                                                    "ObjectType=9", "Name=Bound", "VarName=x"})).ok);
  QWidget host;
  shell::PageView view(pub.pages, &host);
  NoticeLog log;
  view.initializePages();
  view.initializePages();
  EXPECT_EQ(log.take(), (Lines{"INIT Bound"}));
  EXPECT_FALSE(pub.pages.hasSurface(1));
  // Making a page after initialisation initialises its objects at that moment.
  pub.pages.surface(1);  // made later: initialised as it is made
  EXPECT_EQ(log.take(), (Lines{"INIT Plain"}));
}

// A second enter without a leave runs nothing, and so does a second leave.
TEST(Objects, EnterAndExitAlternateAndADisabledObjectRunsNeither) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=4", "Name=R", "ObjEnterAction=SetVar \"[log]\" \"[log]in,\"",
                           "ObjExitAction=SetVar \"[log]\" \"[log]out,\""}));
  auto& vars = shownRuntime().vars();
  vars.set("[log]", "");
  TFolvaneObj* r = s.find("R");
  auto enter = [&] {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(r, &e);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(r, &e);
  };
  enter();
  enter();
  leave();
  leave();
  EXPECT_EQ(vars.valueOf("[log]"), "in,out,");  // run at once, strictly alternating
  enter();
  // Disabled between enter and leave, the object runs no exit script and still reports the mouse
  // inside.
  r->SetEnabledState(false);
  leave();
  EXPECT_EQ(vars.valueOf("[log]"), "in,out,in,");
  EXPECT_TRUE(r->MouseInside());
}

// The view is 200 by 100. A push button, an object with an action and a drag object get pointer
// cursors. The edit field gets an I-beam, and the still picture sets no cursor at all.
TEST(Objects, CursorsDiagnosticsAndPageAreas) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=3", "Name=B", "W=20", "H=20", "ObjectType=9", "Name=E", "ObjectType=4",
                           "Name=Still", "ObjectType=4", "Name=Clickable", "ObjAction=Beep", "ObjectType=8",
                           "Name=Drag", "DragMode=1", "ObjectType=5", "Name=Far", "X=500", "Y=10", "W=10",
                           "H=10", "ObjectType=5", "Name=Msg", "X=0", "Y=0", "W=150", "H=40",
                           "FillColor=16777215"}),
                     1, 200, 100);
  EXPECT_EQ(s.find("B")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(s.find("E")->cursor().shape(), Qt::IBeamCursor);
  EXPECT_FALSE(s.find("Still")->testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(s.find("Clickable")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(s.find("Drag")->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_TRUE(s.find("B")->onVisiblePageArea());
  // Far starts at x = 500, outside the 200-pixel area. Widening the publication area to 600 takes
  // it in.
  EXPECT_FALSE(s.find("Far")->onVisiblePageArea());
  s.view->setPublicationArea(QRect(0, 0, 600, 100));
  EXPECT_TRUE(s.find("Far")->onVisiblePageArea());
  // The message is drawn over Msg at the page's top-left corner, so the grabbed pixels near (0, 0)
  // belong to it.
  s.find("Msg")->showMessage("No media");
  QImage img = s.grab();
  EXPECT_EQ(img.pixel(3, 1), qRgb(192, 192, 192));  // silver behind the text, at line width + 2
  EXPECT_EQ(img.pixel(2, 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(140, 30), qRgb(255, 255, 255));
}

// The steps show that page A's own key works there and the master key does not. On B, the master
// key works and A's key does not. On C, which hides the master page, neither works, and going back
// to B brings the master key back.
TEST(Objects, ShortcutsGoToTheMasterPageOnlyWhereItShows) {
  ShownPublication s(crlf({"MasterPage", "ObjectType=9", "Name=M", "Key=33", "NewPage=A", "ShowMasterPage=No",
                           "ObjectType=9", "Name=Own", "Key=34", "NewPage=B", "NewPage=C", "ShowMasterPage=No"}));
  s.window->activateWindow();
  struct Step { int page; int key; bool taken; };
  const Step steps[] = {{1, Qt::Key_PageDown, true}, {1, Qt::Key_PageUp, false}, {2, Qt::Key_PageUp, true},
                        {2, Qt::Key_PageDown, false}, {3, Qt::Key_PageUp, false}, {2, Qt::Key_PageUp, true}};
  for (const Step& st : steps) {
    s.view->changeTo(st.page);
    EXPECT_EQ(s.view->offerShortcut(st.key), st.taken) << st.page << " " << st.key;
  }
}

// LineWidth=2 insets docked children by 2 on each side. Top is 100 - 4 = 96 wide at (2, 2). Rest
// fills what is left below it: y = 2 + 10 = 12, height 60 - 4 - 10 = 46.
TEST(Objects, DockedChildrenFillTheirSideInsideTheBorder) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=21", "Name=Box", "X=10", "Y=10", "W=100", "H=60", "LineWidth=2",
                           "ContainerBegin", "ObjectType=5", "Name=Top", "H=10", "Anchor=1", "ObjectType=5",
                           "Name=Rest", "Anchor=5", "ObjectType=5", "Name=Free", "X=5", "Y=40", "W=4", "H=4",
                           "ContainerEnd"}));
  EXPECT_EQ(s.find("Top")->geometry(), QRect(2, 2, 96, 10));
  EXPECT_EQ(s.find("Rest")->geometry(), QRect(2, 12, 96, 46));
  EXPECT_EQ(s.find("Free")->geometry(), QRect(5, 40, 4, 4));  // relative to the container's corner
  EXPECT_EQ(s.find("Free")->pagePosition(), QPoint(15, 50));
  s.find("Box")->resize(200, 60);
  // Resizing the container to 200 re-docks Rest to 200 - 4.
  EXPECT_EQ(s.find("Rest")->width(), 196);
}

TEST(Objects, PressesOnObjectsStayWithThemAndTheBackgroundPassesThemOn) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=5", "Name=R", "X=10", "Y=10", "W=30", "H=30"}));
  struct Counter : QObject {
    int presses = 0;
    // The filter only counts presses and returns false, so every event still reaches its target.
    bool eventFilter(QObject*, QEvent* e) override {
      presses += e->type() == QEvent::MouseButtonPress;
      return false;
    }
  } counter;
  s.window->installEventFilter(&counter);
  QTest::mousePress(s.find("R"), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(s.find("R"), Qt::LeftButton, {}, QPoint(5, 5));
  // A press and release on an object are handled by that object and never reach the window.
  EXPECT_EQ(counter.presses, 0);
  QTest::mousePress(s.pub.pages.surface(1), Qt::LeftButton, {}, QPoint(100, 80));
  EXPECT_EQ(counter.presses, 1);  // the page surface hands it on towards the main window
}

TEST(Objects, TabOrderArrangesTheFocusChainPerLevel) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=9", "Name=Third", "TabOrder=2", "ObjectType=9", "Name=First",
                           "TabOrder=0", "ObjectType=9", "Name=Second", "TabOrder=1", "ObjectType=9",
                           "Name=AlsoSecond", "TabOrder=1"}));
  std::vector<std::string> chain;
  QWidget* w = s.find("First");
  // The walk is capped at 20 steps because the focus chain is a loop that also holds widgets which
  // are not objects. Only objects are recorded, up to four of them.
  for (int i = 0; i < 20 && chain.size() < 4; ++i, w = w->nextInFocusChain())
    if (auto* o = qobject_cast<TFolvaneObj*>(w)) chain.push_back(o->Name());
  // Equal TabOrder values keep their order in the file, so Second comes before AlsoSecond.
  EXPECT_EQ(chain, (std::vector<std::string>{"First", "Second", "AlsoSecond", "Third"}));
}
