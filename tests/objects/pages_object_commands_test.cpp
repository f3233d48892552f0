// The generic object commands on every object type: colour texts, facts, messages, state
// changes on and off the shown page, clamping, lines moving with their points, stacking,
// handles, the transition seam and the re-composed pixels.
#include "pages_fixture.h"

#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/object_commands.h"
#include "objects/transition.h"
#include "platform/handles.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/custom_windows.h"

#include <QLineEdit>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Packs a colour as r + g*256 + b*65536, the form the colour values are compared in. For example,
// pc(0,128,0) is 32768 and pc(255,0,0) is 255.
std::string pc(int r, int g, int b) { return std::to_string(r + g * 256 + b * 65536); }

// One object of each built type on page P (white), a second page Q and a master page.
const std::string kTypesPub = crlf({
    "MasterPage", "ObjectType=5", "Name=MasterBox", "X=0", "Y=0", "W=10", "H=10",
    "NewPage=P", "PageColor=" + pc(255, 255, 255),
    "ObjectType=5", "Name=Box", "X=10", "Y=20", "W=30", "H=40", "LineWidth=0", "FillColor=" + pc(255, 0, 0),
    "ObjectType=6", "Name=Circle", "X=50", "Y=5", "W=20", "H=20",
    "ObjectType=7", "Name=Line", "X1=100", "Y1=10", "X2=140", "Y2=30", "LineWidth=2",
    "ObjectType=9", "Name=Edit", "X=150", "Y=5", "W=40", "H=20", "Text=hello",
    "ObjectType=10", "Name=List", "X=10", "Y=70", "W=40", "H=40", "Text=a\xb6" "b\xb6" "c",
    "ObjectType=11", "Name=Combo", "X=60", "Y=70", "W=40", "H=20", "Text=x\xb6y",
    "ObjectType=3", "Name=Btn", "X=110", "Y=70", "W=40", "H=20", "Text=Go",
    "ObjectType=12", "Name=Check", "X=160", "Y=70", "W=40", "H=20", "Text=Tick",
    "ObjectType=13", "Name=Radio", "X=160", "Y=90", "W=40", "H=20", "Text=One",
    "ObjectType=8", "Name=Txt", "X=110", "Y=40", "W=40", "H=20", "Text=plain",
    "ObjectType=4", "Name=Pic", "X=210", "Y=5", "W=20", "H=20", "FileName=missing.png",
    "ObjectType=15", "Name=Tick", "Interval=1000",
    "ObjectType=16", "Name=Track", "X=210", "Y=40", "W=60", "H=20",
    "ObjectType=20", "Name=Grp", "X=200", "Y=80", "W=50", "H=40", "GroupBegin",
    "ObjectType=5", "Name=Inner", "X=5", "Y=6", "W=10", "H=10", "GroupEnd",
    "NewPage=Q", "ObjectType=5", "Name=Away", "X=1", "Y=2", "W=3", "H=4"});

// Shows kTypesPub and binds the object commands to its pages for one test. Binding with nullptr in
// the destructor leaves the runtime without a reference to pages that go away with the fixture.
struct Fixture {
  ShownPublication s{kTypesPub, 1, 300, 150};
  script::ScriptRuntime& rt = shownRuntime();
  Fixture() { bindObjectCommands(rt, &s.pub.pages); }
  ~Fixture() { bindObjectCommands(rt, nullptr); }
  // Events are processed after each line, so repaints and posted work are done before a test reads
  // pixels or state.
  void run(const std::string& line) {
    script::runScript(rt, line, "P", script::kFlagSynchronous, 0);
    QApplication::processEvents();
  }
  std::string info(const std::string& object, const std::string& property) {
    // [v] is preset to "unset", so a GetObjectInfo that fails leaves a visible marker instead of a
    // stale value.
    rt.vars().set("[v]", "unset");
    run("GetObjectInfo \"" + object + "\" \"" + property + "\" \"[v]\"");
    return rt.vars().valueOf("[v]");
  }
  TFolvaneObj* find(std::string_view n) { return s.find(n); }
};

}  // namespace

TEST(ObjectCommands, ColourTexts) {
  struct Case { const char* text; std::optional<int> colour; };
  // Names match in any case, but the "cl" prefix is not accepted. System colours are -16777216
  // plus an index. Comma lists may have spaces and fewer than three parts: "1,2" is 1 + 2*256 =
  // 513. A part above 255 gives 0 ("256,0,0"), and unknown names or bad parts give no value.
  const Case cases[] = {
      {"Red", 255}, {"clRed", std::nullopt}, {"bLuE", 16711680}, {"MoneyGreen", 12639424}, {"None", 536870911},
      {"Default", 536870912}, {"BtnFace", -16777216 + 15}, {"HotLight", -16777216 + 26},
      {"MenuBar", -16777216 + 30}, {"ScrollBar", -16777216}, {"0,128,0", 32768}, {"255", 255},
      {"1,2", 1 + 2 * 256}, {" 10 , 20 , 30 ", 10 + 20 * 256 + 30 * 65536}, {"256,0,0", 0},
      {"", std::nullopt}, {"Chartreuse", std::nullopt}, {"1,x,3", std::nullopt}, {"-", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(colourFromText(c.text), c.colour) << c.text;
}

TEST(ObjectCommands, FontStylesAndCharsets) {
  struct Style { const char* text; int bits; };
  // Style words are found anywhere, in any case and even run together. Bold is 1 and bold with
  // italic is 3. "underlinestrikeout" gives 12 and all four words give 15, while unknown words
  // like "plain" add nothing.
  const Style styles[] = {{"", 0}, {"bold", 1}, {"Italic+BOLD", 3}, {"underlinestrikeout", 12}, {"plain", 0},
                          {"BOLD ITALIC UNDERLINE STRIKEOUT", 15}};
  for (const Style& s : styles) EXPECT_EQ(fontStyleFromText(s.text), s.bits) << s.text;
  struct Set { const char* text; int value; };
  // Charset names match in any case and numbers like 161 are taken as written. Unknown names and
  // numbers such as 999 or -3 give 1.
  const Set sets[] = {{"ANSI_CHARSET", 0}, {"russian_charset", 204}, {"EASTEUROPE_CHARSET", 238},
                      {"OEM_CHARSET", 255}, {"161", 161}, {"greek", 1}, {"999", 1}, {"-3", 1}};
  for (const Set& s : sets) EXPECT_EQ(charsetFromText(s.text), s.value) << s.text;
}

TEST(ObjectCommands, GetObjectInfoPerType) {
  Fixture f;
  struct Case { const char* object; const char* property; const char* value; };
  // Inner's Left is relative to its group, while AbsLeft adds the group's place: 200 + 5 = 205 and
  // 80 + 6 = 86. A line reports the box spanned by its points, (100,10) to (140,30), so its width
  // is 40 and its height 20. List and combo items are joined with "|". A picture with a missing
  // file reports 0 for its image size where a box reports "". Objects on page Q and on the master
  // page are found from page P.
  const Case cases[] = {
      {"Box", "Visible", "True"}, {"Box", "enabled", "True"}, {"Box", "Left", "10"}, {"Box", "TOP", "20"},
      {"Box", "Width", "30"}, {"Box", "Height", "40"}, {"Box", "AbsLeft", "10"}, {"Box", "Caption", ""},
      {"Box", "FileName", ""}, {"Box", "MediaLength", "0"}, {"Box", "ImageWidth", ""}, {"Box", "CursorPosition", ""},
      {"Inner", "Left", "5"}, {"Inner", "AbsLeft", "205"}, {"Inner", "AbsTop", "86"},
      {"Line", "Left", "100"}, {"Line", "Top", "10"}, {"Line", "Width", "40"}, {"Line", "Height", "20"},
      {"Edit", "Caption", "hello"}, {"List", "caption", "a|b|c"}, {"Combo", "Caption", "x|y"},
      {"Btn", "Caption", "Go"}, {"Check", "Caption", "Tick"}, {"Radio", "Caption", "One"},
      {"Txt", "Caption", "plain"}, {"Pic", "FileName", "missing.png"}, {"Pic", "ImageWidth", "0"},
      {"Pic", "ImageHeight", "0"}, {"Tick", "Visible", "False"}, {"Away", "Left", "1"},
      {"MasterBox", "Width", "10"}};
  for (const Case& c : cases) EXPECT_EQ(f.info(c.object, c.property), c.value) << c.object << "." << c.property;
  EXPECT_EQ(f.rt.lastError(), "");
}

TEST(ObjectCommands, MessagesForMissingObjectsAndUnknownFacts) {
  Fixture f;
  // For a missing object the variable keeps "unset". An unknown property reports the property name
  // with message 252.
  EXPECT_EQ(f.info("Nobody", "Left"), "unset");
  EXPECT_EQ(f.rt.lastError(), "\"Nobody\"||" + script::message(251));
  EXPECT_EQ(f.info("Box", "Colour"), "unset");  // the variable stays
  EXPECT_EQ(f.rt.lastError(), "Colour||" + script::message(252));
  struct Case { const char* line; int message; };
  // A caption on a rectangle, picture or track bar gives 341. A file name on a rectangle, edit or
  // text gives 342.
  const Case cases[] = {{"SetObjectCaption \"Box\" \"x\"", 341}, {"SetObjectCaption \"Pic\" \"x\"", 341},
                        {"SetObjectCaption \"Track\" \"x\"", 341}, {"SetObjectFileName \"Box\" \"a.png\"", 342},
                        {"SetObjectFileName \"Edit\" \"a.png\"", 342}, {"SetObjectFileName \"Txt\" \"a.png\"", 342}};
  for (const Case& c : cases) {
    f.run(c.line);
    EXPECT_EQ(f.rt.lastError(), script::message(c.message)) << c.line;
  }
  // Each of these commands, given a missing object, reports the quoted name with message 251.
  const char* missing[] = {"ShowObject \"x\" \"\" \"\"", "MoveObject \"x\" \"1\" \"2\"", "EnableObject \"x\"",
                           "ObjectToBack \"x\"", "GetObjectHandle \"x\" \"[v]\"", "SetObjectFont \"x\" \"Red\" \"\" \"\" \"\""};
  for (const char* line : missing) {
    f.run(line);
    EXPECT_EQ(f.rt.lastError(), "\"x\"||" + script::message(251)) << line;
  }
  f.run("EnableObject \"Box\"");
  EXPECT_EQ(f.rt.lastError(), "");  // success empties it
}

TEST(ObjectCommands, ShowHideOnAndOffThePageAndTimersIgnored) {
  Fixture f;
  // (20,30) lies inside Box (10..40 by 20..60), so once hidden the white page shows there, and red
  // comes back once it is shown again.
  f.run("HideObject \"Box\" \"\" \"\"");
  EXPECT_TRUE(f.find("Box")->isHidden());
  EXPECT_EQ(f.info("Box", "Visible"), "False");
  EXPECT_EQ(f.s.grab().pixel(20, 30), rgb(255, 255, 255));
  f.run("ShowObject \"Box\" \"\" \"\"");
  EXPECT_EQ(f.s.grab().pixel(20, 30), rgb(255, 0, 0));
  // Page Q is not shown: only the state changes, and shows once the page comes.
  f.run("HideObject \"Away\" \"Fade\" \"5\"");
  EXPECT_FALSE(f.find("Away")->VisibleState());
  f.s.pub.pages.setPageIndex(2);
  QApplication::processEvents();
  EXPECT_FALSE(f.find("Away")->isVisible());
  // A timer has no visible form, so ShowObject leaves it hidden.
  f.run("ShowObject \"Tick\" \"\" \"\"");
  EXPECT_TRUE(f.find("Tick")->isHidden());
}

TEST(ObjectCommands, TransitionSeamGetsTheAreaAndBothLooks) {
  Fixture f;
  struct Seen { QRect area; QImage before, after; QByteArray effect, speed; int calls = 0; } seen;
  // The player records what it was given and counts its calls, and returns false.
  setObjectTransitionPlayer([&](QWidget*, QRect area, const QImage& b, const QImage& a, const QByteArray& e,
                                const QByteArray& speed) {
    seen = {area, b, a, e, speed, seen.calls + 1};
    return false;
  });
  f.run("HideObject \"Box\" \"Dissolve\" \"7\"");
  f.run("ShowObject \"Circle\" \"\" \"\"");  // no effect: the seam is not asked
  // The player is cleared before the checks, so a failing assertion cannot leave it set for other
  // tests.
  setObjectTransitionPlayer({});
  ASSERT_EQ(seen.calls, 1);
  // The area is Box's own geometry. The before image has the red box and the after image has the
  // white page, both sized to that area.
  EXPECT_EQ(seen.area, QRect(10, 20, 30, 40));
  EXPECT_EQ(seen.effect, "Dissolve");
  EXPECT_EQ(seen.speed, "7");  // the speed text as written: the engine parses it
  EXPECT_EQ(seen.before.size(), QSize(30, 40));
  EXPECT_EQ(seen.before.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(seen.after.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(ObjectCommands, MoveAndSizeClampAndRecompose) {
  Fixture f;
  // After the move, the old place shows the page again and the new place at (105,105) is red.
  f.run("MoveObject \"Box\" \"100\" \"100\"");
  QImage img = f.s.grab();
  EXPECT_EQ(img.pixel(20, 30), rgb(255, 255, 255));  // the old place shows the page again
  EXPECT_EQ(img.pixel(105, 105), rgb(255, 0, 0));
  struct Case { const char* x; const char* y; const char* w; const char* h; QRect geometry; };
  // Text that is not a number reads 0, while negative places are kept and negative sizes become 0.
  // Huge values clamp to plus or minus kMaxCoordinate, and a width of 2000000 clamps as well.
  const Case cases[] = {
      {"abc", "-5", "x", "-7", QRect(0, -5, 0, 0)},
      {"99999999999", "-99999999999", "2000000", "12", QRect(kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, 12)},
      {"3", "4", "30", "40", QRect(3, 4, 30, 40)}};
  for (const Case& c : cases) {
    f.run(std::string("MoveObject \"Box\" \"") + c.x + "\" \"" + c.y + "\"");
    f.run(std::string("SizeObject \"Box\" \"") + c.w + "\" \"" + c.h + "\"");
    EXPECT_EQ(f.find("Box")->geometry(), c.geometry) << c.x;
  }
  // A timer has no place on the page, so MoveObject leaves its position as it was.
  f.run("MoveObject \"Tick\" \"50\" \"50\"");
  EXPECT_NE(f.find("Tick")->pos(), QPoint(50, 50));
}

TEST(ObjectCommands, LinesMoveWithTheirPointsAndKeepThemOnWidthChanges) {
  Fixture f;
  auto* line = static_cast<TFolvaneLine*>(f.find("Line"));
  // With LineWidth 2, moving the start point to (20,30) puts the window at (18,28), and the start
  // point sits (1,1) inside it.
  f.run("MoveObject \"Line\" \"20\" \"30\"");
  // The window starts at (x - width, y - width); the points moved by the same amount.
  EXPECT_EQ(line->pos(), QPoint(18, 28));
  EXPECT_EQ(line->startPoint() - line->pos(), QPoint(1, 1));
  EXPECT_EQ(f.info("Line", "Width"), "40");
  const std::string left = f.info("Line", "Left");
  // After the width change to 6, Left is unchanged and the start point stays at (19,29).
  f.run("SetObjectLine \"Line\" \"\" \"6\" \"\"");  // a later width change keeps the place
  EXPECT_EQ(f.info("Line", "Left"), left);
  EXPECT_EQ(line->startPoint(), QPoint(19, 29));
  // After the resize the reported box is 10x50, and the start point stays above and left of the
  // end point.
  f.run("SizeObject \"Line\" \"10\" \"50\"");
  // The box starts at the window's corner shifted by the line width; ends keep their corners.
  const QPoint corner = line->pos();
  (void)corner;
  EXPECT_EQ(f.info("Line", "Width"), "10");
  EXPECT_EQ(f.info("Line", "Height"), "50");
  EXPECT_LT(line->startPoint().x(), line->endPoint().x());
  EXPECT_LT(line->startPoint().y(), line->endPoint().y());
}

// With the page area away from the surface's corner, only objects lying directly on a page (or
// on the master page) take its offset when moved; objects in groups and containers are placed
// within their holder, where the loader put them from the same numbers.
TEST(ObjectCommands, MovesTakeTheAreaOffsetOnlyAtThePagesTopLevel) {
  // The page area is moved by (20,10) on the surface.
  shell::LoadOptions offset;
  offset.pageAreaX = 20;
  offset.pageAreaY = 10;
  ShownPublication s(crlf({"MasterPage", "ObjectType=5", "Name=MasterBox", "X=0", "Y=0", "W=4", "H=4",
                           "NewPage=P", "PageColor=" + pc(255, 255, 255), "ShowMasterPage=Yes",
                           "ObjectType=5", "Name=Box", "X=5", "Y=5", "W=10", "H=10", "LineWidth=0",
                           "FillColor=" + pc(0, 0, 255),
                           "ObjectType=20", "Name=Grp", "X=30", "Y=40", "W=100", "H=60", "GroupBegin",
                           "ObjectType=5", "Name=Inner", "X=1", "Y=2", "W=10", "H=10", "LineWidth=0",
                           "FillColor=" + pc(255, 0, 0),
                           "ObjectType=7", "Name=InLine", "X1=10", "Y1=10", "X2=40", "Y2=30", "LineWidth=2",
                           "ObjectType=21", "Name=Box2", "X=50", "Y=0", "W=40", "H=40", "LineWidth=0",
                           "ContainerBegin", "ObjectType=5", "Name=Deep", "X=3", "Y=3", "W=5", "H=5",
                           "ContainerEnd", "GroupEnd"}),
                     1, 300, 200, offset);
  script::ScriptRuntime& rt = shownRuntime();
  bindObjectCommands(rt, &s.pub.pages);
  auto info = [&](const std::string& object, const char* property) {
    rt.vars().set("[v]", "unset");
    script::runScript(rt, "GetObjectInfo \"" + object + "\" \"" + property + "\" \"[v]\"", "P",
                      script::kFlagSynchronous, 0);
    return rt.vars().valueOf("[v]");
  };
  // As read: the top level offset, the holders' members not.
  EXPECT_EQ(s.find("Box")->pos(), QPoint(25, 15));
  EXPECT_EQ(s.find("Inner")->pos(), QPoint(1, 2));
  struct Case {
    const char* name;
    const char* x;
    const char* y;
    QPoint moved;   // the object's window in its parent afterwards
    QPoint holder;  // where its parent lies on the page surface
  };
  const Case cases[] = {
      {"Box", "5", "6", QPoint(25, 16), QPoint(0, 0)},
      {"MasterBox", "7", "8", QPoint(27, 18), QPoint(0, 0)},
      {"Inner", "5", "6", QPoint(5, 6), QPoint(50, 50)},
      {"InLine", "60", "40", QPoint(58, 38), QPoint(50, 50)},  // its window at (x - width, y - width)
      {"Box2", "70", "0", QPoint(70, 0), QPoint(50, 50)},
      {"Deep", "3", "4", QPoint(3, 4), QPoint(120, 50)},
  };
  for (const Case& c : cases) {
    script::runScript(rt, std::string("MoveObject \"") + c.name + "\" \"" + c.x + "\" \"" + c.y + "\"", "P",
                      script::kFlagSynchronous, 0);
    QApplication::processEvents();
    TFolvaneObj* o = s.find(c.name);
    EXPECT_EQ(o->pos(), c.moved) << c.name;
    // For a line, Left and Top give the points' box rather than its window, so only other objects
    // must match their window. For every object, AbsLeft and AbsTop equal the holder's place plus
    // Left and Top.
    const int left = std::stoi(info(c.name, "Left")), top = std::stoi(info(c.name, "Top"));
    if (!qobject_cast<TFolvaneLine*>(o)) EXPECT_EQ(QPoint(left, top), c.moved) << c.name;
    EXPECT_EQ(QPoint(std::stoi(info(c.name, "AbsLeft")), std::stoi(info(c.name, "AbsTop"))),
              c.holder + QPoint(left, top))
        << c.name;
  }
  // The grouped box shows where it was put: group (50, 50) on the surface + (5, 6).
  const QImage img = s.grab();
  // Inner spans (55,56) to (64,65). A second offset would put it at (75,66), which covers (76,67).
  EXPECT_EQ(img.pixel(56, 57), rgb(255, 0, 0));
  EXPECT_EQ(img.pixel(64, 65), rgb(255, 0, 0));
  EXPECT_NE(img.pixel(76, 67), rgb(255, 0, 0));  // not offset by the area a second time
  // Unbinds so the runtime keeps no reference to this test's pages.
  bindObjectCommands(rt, nullptr);
}

TEST(ObjectCommands, FillLineAndFontTables) {
  Fixture f;
  TFolvaneObj* box = f.find("Box");
  // "0,128,0" is 32768. Hollow sets pattern 1 and also makes the fill transparent.
  f.run("SetObjectFill \"Box\" \"0,128,0\" \"Hollow\" \"\"");
  EXPECT_EQ(box->FillColor(), 32768);
  EXPECT_EQ(box->FillPattern(), 1);
  EXPECT_TRUE(box->GetIsTransparent());
  struct Fill { const char* pattern; const char* transparent; int wantPattern; bool wantTransparent; };
  // Patterns 0 to 48 are taken, and 49, -1 or text leave the last one. Yes, maybe and checked make
  // the fill transparent, while F, cancel and the empty text do not.
  const Fill fills[] = {{"Solid", "Yes", 0, true}, {"7", "maybe", 7, true}, {"49", "F", 7, false},
                        {"-1", "checked", 7, true}, {"abc", "cancel", 7, false}, {"48", "", 48, false}};
  for (const Fill& c : fills) {
    f.run(std::string("SetObjectFill \"Box\" \"\" \"") + c.pattern + "\" \"" + c.transparent + "\"");
    EXPECT_EQ(box->FillPattern(), c.wantPattern) << c.pattern;
    EXPECT_EQ(box->Transparent(), c.wantTransparent) << c.transparent;
  }
  EXPECT_EQ(box->FillColor(), 32768);  // empty colours leave it
  struct Line { const char* colour; const char* width; const char* style; int lineColor, wantWidth, wantStyle; };
  // "None" sets width 0, while the widths 101 and -1 leave the last one and 100 is taken. A style
  // of 9 or x leaves the last one. "1,2,3" is 1 + 2*256 + 3*65536 = 197121, and the unknown colour
  // "Nope" keeps it.
  const Line lines[] = {{"Blue", "None", "0", 16711680, 0, 0}, {"", "5", "2", 16711680, 1, 2},
                        {"1,2,3", "7", "9", 197121, 7, 2}, {"", "101", "5", 197121, 7, 5}, {"", "-1", "x", 197121, 7, 5},
                        {"Nope", "100", "6", 197121, 100, 6}};
  for (const Line& c : lines) {
    f.run(std::string("SetObjectLine \"Box\" \"") + c.colour + "\" \"" + c.width + "\" \"" + c.style + "\"");
    EXPECT_EQ(box->LineColor(), c.lineColor) << c.width;
    EXPECT_EQ(box->LineWidth(), c.wantWidth) << c.width;
    EXPECT_EQ(box->LineStyle(), c.wantStyle) << c.style;
  }
  TFolvaneObj* btn = f.find("Btn");
  // One line sets colour, family, size, bold with italic, and charset 204.
  f.run("SetObjectFont \"Btn\" \"Red\" \"Serif\" \"20\" \"bold italic\" \"RUSSIAN_CHARSET\"");
  EXPECT_EQ(btn->FontColor(), 255);
  EXPECT_EQ(btn->objectFont().family(), "Serif");
  EXPECT_EQ(btn->objectFont().pointSize(), 20);
  EXPECT_TRUE(btn->objectFont().bold() && btn->objectFont().italic());
  EXPECT_EQ(btn->FontCharset(), 204);
  // An empty size keeps 20, and the empty style clears bold and italic.
  f.run("SetObjectFont \"Btn\" \"\" \"Arial\" \"\" \"\"");  // the style text is always applied
  EXPECT_EQ(btn->objectFont().family(), "Arial");
  EXPECT_EQ(btn->objectFont().pointSize(), 20);
  EXPECT_FALSE(btn->objectFont().bold() || btn->objectFont().italic());
  // With no family and size 0, only the colour changes and the family stays Arial.
  f.run("SetObjectFont \"Btn\" \"Blue\" \"\" \"0\" \"\"");  // colour only: the font stays
  EXPECT_EQ(btn->FontColor(), 16711680);
  EXPECT_EQ(btn->objectFont().family(), "Arial");
  // For an edit the font lands on its inner control.
  f.run("SetObjectFont \"Edit\" \"\" \"\" \"15\" \"underline\"");
  auto* edit = static_cast<TFolvaneEditField*>(f.find("Edit"));
  EXPECT_EQ(edit->inner()->font().pointSize(), 15);
  EXPECT_TRUE(edit->inner()->font().underline());
}

TEST(ObjectCommands, CaptionsAndFilesPerType) {
  Fixture f;
  f.rt.vars().set("[typed]", "");
  struct Case { const char* object; const char* text; const char* caption; };
  // Each caption reads back as set, and rich text is stored as given. "x|y|" adds no empty last
  // item, while "a||b" keeps its empty middle item.
  const Case cases[] = {{"Edit", "new text", "new text"}, {"List", "p|q", "p|q"}, {"Combo", "one", "one"},
                        {"Btn", "Stop", "Stop"}, {"Check", "Box", "Box"}, {"Radio", "Two", "Two"},
                        {"Txt", "{\\rtf1 rich}", "{\\rtf1 rich}"},
                        // Items as lines: a trailing bar adds no empty item, an inner empty part stays.
                        {"List", "x|y|", "x|y"}, {"Combo", "a||b", "a||b"}};
  for (const Case& c : cases) {
    f.run(std::string("SetObjectCaption \"") + c.object + "\" \"" + c.text + "\"");
    EXPECT_EQ(f.rt.lastError(), "") << c.object;
    EXPECT_EQ(f.info(c.object, "Caption"), c.caption) << c.object;
  }
  // An empty text empties a list.
  f.run("SetObjectCaption \"List\" \"\"");
  EXPECT_TRUE(static_cast<TFolvaneListBox*>(f.find("List"))->itemTexts().isEmpty());
  f.run("SetObjectFileName \"Pic\" \"other.png\"");
  EXPECT_EQ(f.info("Pic", "FileName"), "other.png");
  // A push button takes a file only for image styles 1 (library) and 2 (up image).
  auto* btn = static_cast<TFolvanePushBtn*>(f.find("Btn"));
  // With the starting image style the file is ignored, but no error is raised.
  f.run("SetObjectFileName \"Btn\" \"none.png\"");
  EXPECT_EQ(f.rt.lastError(), "");
  EXPECT_EQ(f.info("Btn", "FileName"), "");
  // With style 2 the file becomes UpImage; with style 1 it is reported as the file name.
  btn->ImageStyle = 2;
  f.run("SetObjectFileName \"Btn\" \"up.png\"");
  EXPECT_EQ(btn->UpImage, "up.png");
  EXPECT_EQ(f.info("Btn", "FileName"), "up.png");
  btn->ImageStyle = 1;
  f.run("SetObjectFileName \"Btn\" \"lib.png\"");
  EXPECT_EQ(f.info("Btn", "FileName"), "lib.png");
}

TEST(ObjectCommands, EditFactsAndCaptionEvents) {
  Fixture f;
  auto* edit = static_cast<TFolvaneEditField*>(f.find("Edit"));
  auto* line = qobject_cast<QLineEdit*>(edit->inner());
  ASSERT_TRUE(line);
  // Selecting 1 to 3 of "hello" gives "ell" and leaves the control's cursor at 4. The fact reports
  // 5, one more than the control.
  line->setSelection(1, 3);
  EXPECT_EQ(f.info("Edit", "SelectedText"), "ell");
  EXPECT_EQ(f.info("Edit", "CursorPosition"), "5");
  line->deselect();
  // Cursor 2 in the control reads as 3, again one more.
  line->setCursorPosition(2);
  EXPECT_EQ(f.info("Edit", "CursorPosition"), "3");
  EXPECT_EQ(f.info("Box", "SelectedText"), "");
}

TEST(ObjectCommands, EnableDisableAndFocus) {
  Fixture f;
  // Disabling the group disables Inner's widget too. Inner's own Enabled fact stays True, so
  // re-enabling the group brings it back.
  f.run("DisableObject \"Grp\"");
  EXPECT_EQ(f.info("Grp", "Enabled"), "False");
  EXPECT_FALSE(f.find("Inner")->isEnabled());  // children follow their holder
  EXPECT_EQ(f.info("Inner", "Enabled"), "True");  // and keep their own flag
  f.run("EnableObject \"Grp\"");
  EXPECT_TRUE(f.find("Inner")->isEnabled());
  // The window is activated first so the focus checks can see a focused control.
  f.s.window->activateWindow();
  f.run("FocusObject \"Edit\"");
  // Focus goes to the edit's inner control, not the object frame.
  EXPECT_EQ(QApplication::focusWidget(), static_cast<TFolvaneEditField*>(f.find("Edit"))->inner());
  f.run("FocusObject \"Circle\"");  // not a tab stop: the focus stays
  EXPECT_EQ(QApplication::focusWidget(), static_cast<TFolvaneEditField*>(f.find("Edit"))->inner());
}

TEST(ObjectCommands, StackingKeepsOwnerOrderAndTheMasterPageBehind) {
  Fixture f;
  // The objects list keeps the stacking order, with the front object last. The master page stays
  // the first child, under Box, whichever way Box is moved.
  TFolvaneBackground* surface = f.s.pub.pages.surface(1);
  ASSERT_TRUE(surface->showsMaster());
  f.run("ObjectToFront \"Box\"");
  EXPECT_EQ(surface->objects().back(), f.find("Box"));
  f.run("ObjectToBack \"Box\"");
  EXPECT_EQ(surface->objects().front(), f.find("Box"));
  EXPECT_EQ(surface->children().indexOf(surface->MasterPage()), 0);  // master objects stay under
  EXPECT_LT(surface->children().indexOf(surface->MasterPage()), surface->children().indexOf(f.find("Box")));
  // Inside a holder the owner order is the holder's.
  f.run("ObjectToBack \"Inner\"");
  EXPECT_EQ(f.find("Grp")->childObjects().front(), f.find("Inner"));
}

TEST(ObjectCommands, HandlesNameTheControlsThatStandForObjects) {
  Fixture f;
  auto handle = [&](const char* name) {
    // The variable is preset to "x", so a command that wrote nothing would make stoull throw.
    f.rt.vars().set("[h]", "x");
    f.run(std::string("GetObjectHandle \"") + name + "\" \"[h]\"");
    return std::stoull(f.rt.vars().valueOf("[h]"));
  };
  const auto box = handle("Box"), edit = handle("Edit"), list = handle("List");
  // A handle is non-zero, the same on each call, and maps back to the widget. For an edit or list
  // box it maps to the inner control, and a timer gives 0.
  EXPECT_NE(box, 0u);
  EXPECT_EQ(handle("Box"), box);  // the same number every time
  EXPECT_EQ(platform::widgetOfHandle(box), f.find("Box"));
  EXPECT_EQ(platform::widgetOfHandle(edit), static_cast<TFolvaneEditField*>(f.find("Edit"))->inner());
  EXPECT_EQ(platform::widgetOfHandle(list), static_cast<TFolvaneListBox*>(f.find("List"))->inner());
  EXPECT_EQ(handle("Tick"), 0u);
  // Asking for a handle does not give the box a native window.
  EXPECT_FALSE(f.find("Box")->testAttribute(Qt::WA_NativeWindow));  // no native window was made
  // An unknown number and the handle of a deleted widget both map to no widget.
  EXPECT_EQ(platform::widgetOfHandle(12345), nullptr);
  auto* gone = new QWidget(f.find("Box"));
  const auto goneHandle = platform::handleOf(gone);
  delete gone;
  EXPECT_EQ(platform::widgetOfHandle(goneHandle), nullptr);
}

TEST(ObjectCommands, EveryHandlerNamesACatalogueCommand) {
  // Binding on a fresh runtime with no pages records any handler whose name the command catalogue
  // lacks; the list must stay empty.
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  bindObjectCommands(rt, nullptr);
  windows::bindWindowCommands(rt, nullptr, nullptr);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
}

TEST(ObjectCommands, RefreshRepaintsByTypeAndArticlesTakeTheirFont) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=6", "Name=Circle", "X=0", "Y=0", "W=20", "H=20",
                           "ObjectType=5", "Name=Far", "X=150", "Y=60", "W=20", "H=20",
                           "ObjectType=5", "Name=Near", "X=30", "Y=0", "W=20", "H=20",
                           "ObjectType=15", "Name=Tick", "ObjectType=2", "Name=Art", "X=60", "Y=0", "W=60", "H=40"}));
  script::ScriptRuntime& rt = shownRuntime();
  bindObjectCommands(rt, &s.pub.pages);
  // Counts the paint events Far receives and lets every event through.
  struct Painted : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } far;
  s.find("Far")->installEventFilter(&far);
  // Each run starts the count at zero and waits 60 ms so the next frame can paint.
  auto run = [&](const char* line) {
    far.paints = 0;
    script::runScript(rt, line, "P", script::kFlagSynchronous, 0);
    QTest::qWait(60);  // updates are painted at the window's next frame
    return far.paints;
  };
  // Far is not near the circle but still repaints after RefreshObject "Circle". A rectangle
  // repaint does not reach Far, and a timer repaints nothing.
  EXPECT_GT(run("RefreshObject \"Circle\""), 0);  // a circle repaints the whole main window
  EXPECT_EQ(run("RefreshObject \"Near\""), 0);     // a rectangle only itself
  EXPECT_EQ(run("RefreshObject \"Tick\""), 0);
  auto* art = static_cast<TFolvaneArticle*>(s.find("Art"));
  // The article uses the document's font until SetObjectFont, which turns OverrideFont on.
  EXPECT_FALSE(art->OverrideFont);
  run("SetObjectFont \"Art\" \"\" \"Serif\" \"9\" \"\"");
  EXPECT_TRUE(art->OverrideFont);  // its font now overrides the document's
  EXPECT_EQ(art->objectFont().family(), "Serif");
  bindObjectCommands(rt, nullptr);
}

TEST(ObjectCommands, ChangesOffTheShownPageRecomposeNothing) {
  Fixture f;
  int refreshes = 0, layouts = 0;
  // Counts refresh notices with param 1 and layout notices from every object.
  setNoticeObserver([&](const TFolvaneObj&, const Notice& n) {
    refreshes += n.message == FVM_REFRESH && n.param == 1;
    layouts += n.message == FVM_LAYOUTCHANGED;
  });
  // Away is on page Q, which is not shown. Its geometry still changes to (50,60,7,8), but no
  // refresh or layout notice is sent.
  f.run("MoveObject \"Away\" \"50\" \"60\"");
  f.run("SizeObject \"Away\" \"7\" \"8\"");
  f.run("SetObjectFill \"Away\" \"Red\" \"\" \"\"");
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(layouts, 0);
  EXPECT_EQ(f.find("Away")->geometry(), QRect(50, 60, 7, 8));
  // On the shown page one move gives refreshes and exactly one layout notice. The observer is
  // cleared before checking.
  f.run("MoveObject \"Box\" \"50\" \"60\"");  // on the shown page: its area is recomposed
  setNoticeObserver({});
  EXPECT_GT(refreshes, 0);
  EXPECT_EQ(layouts, 1);
}
