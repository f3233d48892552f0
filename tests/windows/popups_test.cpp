// The pop-ups: placement and menu rules as functions, the palette's loop offscreen (clicks,
// keys, presses outside, display times), and the commands through a runtime.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app.h"
#include "effects/player.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/popup_commands.h"
#include "windows/popups.h"

namespace rivaze::windows {
namespace {

// keepInside moves a rectangle by whole amounts, never resizing it. For (750,580,100,50) in
// 800×600, the right edge 850 is pulled back 50 and the bottom 630 up 30, giving (700,550). A
// rectangle larger than the area is pinned to its top-left corner. The last check uses an area
// starting at x 1024, and -10 becomes 1024 there.
TEST(PopupPlacement, KeepInsideTheWorkArea) {
  const QRect work(0, 0, 800, 600);
  struct Case {
    QRect in, out;
  } cases[] = {
      {{10, 10, 100, 50}, {10, 10, 100, 50}},    {{-20, -5, 100, 50}, {0, 0, 100, 50}},
      {{750, 580, 100, 50}, {700, 550, 100, 50}}, {{0, 0, 900, 700}, {0, 0, 900, 700}},
      {{500, 100, 900, 50}, {0, 100, 900, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(keepInside(c.in, work), c.out) << c.in.x() << "," << c.in.y();
  EXPECT_EQ(keepInside({-10, 10, 50, 50}, QRect(1024, 0, 800, 600)), QRect(1024, 10, 50, 50));  // second screen
}

// The balloon normally sits above the point with its bottom on it. For (400,300), x = 400 - 50 =
// 350 and y = 300 - 46 = 254. Near the top it flips below the point (y = 20, stem on top). Near
// the right edge the frame is clamped to 700, and only the stem offset moves (700 + 50 + 40 =
// 790).
TEST(PopupPlacement, BalloonFlipsAtTheTopAndItsStemPointsAtX) {
  const QRect screen(0, 0, 800, 600);
  const QSize text(84, 14);  // client 100 × (14 + 16 + 16)
  struct Case {
    const char* what;
    QPoint target;
    QRect frame;
    bool stemOnTop;
  } cases[] = {
      {"middle", {400, 300}, {350, 254, 100, 46}, false},
      {"top edge: below the point", {400, 20}, {350, 20, 100, 46}, true},
      {"right edge", {790, 300}, {700, 254, 100, 46}, false},
      {"left edge", {5, 300}, {0, 254, 100, 46}, false},
      {"bottom edge and top edge at once", {400, 580}, {350, 534, 100, 46}, false},
  };
  for (const Case& c : cases) {
    const BalloonPlacement b = placeBalloon(text, c.target, screen);
    EXPECT_EQ(b.frame, c.frame) << c.what;
    EXPECT_EQ(b.stemOnTop, c.stemOnTop) << c.what;
    // The stem's tip is at the requested x.
    EXPECT_EQ(b.frame.left() + b.frame.width() / 2 + b.stemOffset, c.target.x()) << c.what;
  }
  // A very short screen: a balloon below the point is pulled up so that it stays on it.
  const BalloonPlacement low = placeBalloon(text, {400, 10}, QRect(0, 0, 800, 40));
  EXPECT_TRUE(low.stemOnTop);
  EXPECT_EQ(low.frame.bottom(), 39);
  // Zero-width text still gives a 25-wide balloon.
  EXPECT_EQ(placeBalloon({0, 14}, {400, 300}, screen).frame.width(), 25);  // the smallest width
}

// The client is the text plus 16 each way, with wrapWidth 0 when it fits. Text 5000 wide on an 800
// screen is capped at 790 and wraps at 774. In placeInArea, -1 centres on that axis: (640 - 100) /
// 2 = 270 and (480 - 40) / 2 = 220, added to the area's origin.
TEST(PopupPlacement, StickyNoteWrapsAtTheScreenWidthAndAreaPositions) {
  EXPECT_EQ(sizeStickyNote({100, 20}, 800).client, QSize(116, 36));
  EXPECT_EQ(sizeStickyNote({100, 20}, 800).wrapWidth, 0);
  const NoteSize wide = sizeStickyNote({5000, 20}, 800);
  EXPECT_EQ(wide.client.width(), 790);
  EXPECT_EQ(wide.wrapWidth, 790 - 16);
  const QRect area(100, 50, 640, 480);
  EXPECT_EQ(placeInArea(10, 20, {100, 40}, area), QPoint(110, 70));
  EXPECT_EQ(placeInArea(-1, -1, {100, 40}, area), QPoint(100 + 270, 50 + 220));
  EXPECT_EQ(placeInArea(-1, 5, {100, 40}, area), QPoint(370, 55));
}

// Items by index: 0 "-", 1 "&Abrir", 2 "-", 3 "&Guardar", 4 "Tom && Jerry", 5 "& nada", 6
// "&Salir". menuStep skips separators and stays put when no real item lies in that direction.
TEST(MenuRules, ItemsStepsAndAccelerators) {
  const QStringList items = menuItems(QStringLiteral("-|&Abrir|-|&Guardar|Tom && Jerry|& nada|&Salir"));
  ASSERT_EQ(items.size(), 7);
  EXPECT_TRUE(menuItems({}).isEmpty());
  struct Step {
    int from, dir, to;
  } steps[] = {
      {-1, 1, 1},  // the first item is a separator: Down selects the next real one
      {1, 1, 3},   {3, 1, 4},  {6, 1, 6},  // at the end Down stays
      {1, -1, 1},  // at the start Up turns back past the separator: it stays
      {4, -1, 3},  {3, -1, 1},  {-1, -1, 1},  // Up without a selection takes the first
  };
  for (const Step& s : steps) EXPECT_EQ(menuStep(items, s.from, s.dir), s.to) << s.from << " " << s.dir;
  const QStringList separators = menuItems(QStringLiteral("-|-"));
  EXPECT_EQ(menuStep(separators, -1, 1), -1);  // nothing to select
  struct Key {
    QChar ch;
    int item;
  } keys[] = {{u'a', 1}, {u'G', 3}, {u'j', -1}, {u' ', -1}, {u'n', -1}, {u's', 6}, {u'x', -1}};
  for (const Key& k : keys) EXPECT_EQ(menuAccelerator(items, k.ch), k.item) << QString(k.ch).toStdString();
}

TEST(MenuRules, TallMenusScroll) {
  testing::app();
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  // A row with true is half a normal row, which fits the one-separator menu below being row + row
  // / 2 + 2 high.
  const int row = menuRowHeight(fm, false);
  EXPECT_GE(row, 18);
  EXPECT_EQ(menuRowHeight(fm, true), row / 2);
  QStringList items;
  for (int i = 0; i < 10000; ++i) items << QStringLiteral("Elemento %1").arg(i);
  bool scrolls = false;
  // Ten thousand items exceed the 768 limit, so the height is capped there and scrolls is set. The
  // next call writes false into the same flag.
  const QSize tall = menuSize(fm, items, 768, 15, &scrolls);
  EXPECT_TRUE(scrolls);
  EXPECT_EQ(tall.height(), 768);
  const QSize shortOne = menuSize(fm, {QStringLiteral("Uno"), QStringLiteral("-")}, 768, 15, &scrolls);
  EXPECT_FALSE(scrolls);
  EXPECT_EQ(shortOne.height(), row + row / 2 + 2);
  // Width is 20 plus the widest caption plus 4.
  EXPECT_EQ(shortOne.width(), 20 + fm.horizontalAdvance(QStringLiteral("Uno")) + 4);
}

// A 300×200 window whose button counts clicks, so the tests can tell whether a press that ends a
// pop-up leaks to what lies under it.
class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
    window.resize(300, 200);
    button = new QPushButton(QStringLiteral("debajo"), &window);
    button->setGeometry(10, 10, 100, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Runs act once the pop-up is up, then returns how it ended.
  int popUpWith(TPopUpPalette& p, std::function<void()> act, int time = 0) {
    // Delayed by 30 ms so that act runs inside popUp's loop, with p as the context in case the
    // pop-up is gone.
    if (act)
      QTimer::singleShot(30, &p, [act] { act(); });
    return p.popUp(QPoint(400, 300), time);
  }
  // Members are built in declaration order, so this runs testing::app() before the QWidget below
  // is constructed; a QWidget needs the application to exist already.
  struct AppFirst {
    AppFirst() { testing::app(); }
  } appFirst;  // the application exists before the window does
  QWidget window;
  QPushButton* button = nullptr;
  int clicks = 0;
};

// Key presses are sent to the button, not to the palette, and still end it, so the palette takes
// keys typed anywhere. Only Esc, a press outside or hiding it count as cancelled.
TEST_F(Popups, ClicksKeysAndPressesOutsideEndThem) {
  struct Case {
    const char* what;
    std::function<void(TPopUpPalette&, QWidget&)> act;
    int result;
  } cases[] = {
      {"click on it", [](TPopUpPalette& p, QWidget&) { QTest::mouseClick(&p, Qt::LeftButton); }, kPopupChosen},
      {"any key", [](TPopUpPalette&, QWidget& w) { QTest::keyClick(&w, Qt::Key_A); }, kPopupChosen},
      {"Enter", [](TPopUpPalette&, QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); }, kPopupChosen},
      {"Esc", [](TPopUpPalette&, QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, kPopupCancelled},
      {"press outside", [](TPopUpPalette&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton); }, kPopupCancelled},
      {"hidden", [](TPopUpPalette& p, QWidget&) { p.hide(); }, kPopupCancelled},
  };
  for (const Case& c : cases) {
    TPopUpStickyNoteForm note(QStringLiteral("nota"), &window, 800);
    QWidget* target = button;
    EXPECT_EQ(popUpWith(note, [&] { c.act(note, *target); }), c.result) << c.what;
    EXPECT_FALSE(note.isVisible()) << c.what;
  }
  // The press that closed a pop-up never reached the button under it.
  TPopUpBalloonForm balloon(QStringLiteral("globo"), {400, 300}, &window, QRect(0, 0, 800, 600));
  // Clicking the button under the balloon cancels it without counting a click. The click after
  // that proves the button was not left blocked.
  EXPECT_EQ(popUpWith(balloon, [this] { QTest::mouseClick(button, Qt::LeftButton); }), kPopupCancelled);
  EXPECT_EQ(clicks, 0);
  // After the pop-up the button works again.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

// The 200 ms display time ends the note as cancelled; the lower bound of 150 allows for timer
// slack. With -1, popUp returns Chosen at once and leaves one extra child on the window.
// Repainting under it removes that child again.
TEST_F(Popups, DisplayTimesEndThemOrLeaveAStamp) {
  TPopUpStickyNoteForm note(QStringLiteral("se cierra sola"), &window, 800);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(popUpWith(note, nullptr, 200), kPopupCancelled);
  EXPECT_GE(t.elapsed(), 150);
  EXPECT_LT(t.elapsed(), 20000);
  // -1: shown once; its picture stays on the window as a stamp until something repaints there.
  TPopUpStickyNoteForm once(QStringLiteral("sello"), &window, 800);
  const int before = static_cast<int>(window.findChildren<QWidget*>().size());
  EXPECT_EQ(once.popUp(window.mapToGlobal(QPoint(20, 20)), -1), kPopupChosen);
  EXPECT_FALSE(once.isVisible());
  EXPECT_EQ(static_cast<int>(window.findChildren<QWidget*>().size()), before + 1);
  QTest::qWait(50);
  button->repaint();
  QTest::qWait(50);
  EXPECT_EQ(static_cast<int>(window.findChildren<QWidget*>().size()), before);
}

// Indexes are 0 "-", 1 "&Uno", 2 "Dos", 3 "-", 4 "&Tres", and chosen() is the index plus one, or 0
// for none. Down three times goes 1, 2, 4, giving 5. Clicking the separator selects nothing, so
// the outside press then cancels with 0.
TEST_F(Popups, MenuKeysMouseAndAccelerators) {
  const QStringList items = menuItems(QStringLiteral("-|&Uno|Dos|-|&Tres"));
  struct Case {
    const char* what;
    std::function<void(TPopUpMenuForm&, QWidget&)> act;
    int chosen;
  } cases[] = {
      {"Down Enter skips the leading separator",
       [](TPopUpMenuForm&, QWidget& w) {
         QTest::keyClick(&w, Qt::Key_Down);
         QTest::keyClick(&w, Qt::Key_Return);
       },
       2},
      {"Down Down Down skips the middle separator",
       [](TPopUpMenuForm&, QWidget& w) {
         for (int i = 0; i < 3; ++i) QTest::keyClick(&w, Qt::Key_Down);
         QTest::keyClick(&w, Qt::Key_Enter);
       },
       5},
      {"End Enter",
       [](TPopUpMenuForm&, QWidget& w) {
         QTest::keyClick(&w, Qt::Key_End);
         QTest::keyClick(&w, Qt::Key_Return);
       },
       5},
      {"accelerator t", [](TPopUpMenuForm&, QWidget& w) { QTest::keyClick(&w, Qt::Key_T); }, 5},
      {"Enter without a selection", [](TPopUpMenuForm&, QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); }, 0},
      {"Esc", [](TPopUpMenuForm&, QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 0},
      {"click on Dos",
       [](TPopUpMenuForm& m, QWidget&) { QTest::mouseClick(m.list(), Qt::LeftButton, {}, m.itemRect(2).center()); },
       3},
      {"click on a separator, then outside",
       [](TPopUpMenuForm& m, QWidget& w) {
         QTest::mouseClick(m.list(), Qt::LeftButton, {}, m.itemRect(3).center());
         QTest::mouseClick(&w, Qt::LeftButton);
       },
       0},
  };
  for (const Case& c : cases) {
    TPopUpMenuForm menu(items, &window, 768);
    QWidget* target = button;
    popUpWith(menu, [&] { c.act(menu, *target); });
    EXPECT_EQ(menu.chosen(), c.chosen) << c.what;
  }
  // Across all the cases the button under the menu never counted a click.
  EXPECT_EQ(clicks, 0);
}

TEST_F(Popups, BalloonColoursAndStemTip) {
  struct Case {
    const char* what;
    QPoint target;
  } cases[] = {{"stem below", {400, 300}}, {"stem on top, near the right edge", {790, 10}}};
  for (const Case& c : cases) {
    TPopUpBalloonForm b(QStringLiteral("Texto del globo"), c.target, &window, QRect(0, 0, 800, 600));
    const QImage img = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const BalloonPlacement& pl = b.placement();
    const int w = img.width(), h = img.height();
    // The stem takes kBalloonStem rows at the top or the bottom, and the body is the rest of the
    // image.
    const int bodyTop = pl.stemOnTop ? kBalloonStem : 0;
    const int bodyBottom = pl.stemOnTop ? h - 1 : h - 1 - kBalloonStem;
    // Cream inside (away from the text), the border colour on the body's edge.
    EXPECT_EQ(QColor(img.pixel(4, (bodyTop + bodyBottom) / 2)), QColor(255, 251, 240)) << c.what;
    const QColor edge(img.pixel(w / 2 + 20, bodyTop));
    EXPECT_NEAR(edge.red(), 178, 12) << c.what;
    EXPECT_NEAR(edge.blue(), 162, 12) << c.what;
    // The stem's tip reaches the window's edge at the requested x; beside the stem is nothing.
    const int tipX = c.target.x() - pl.frame.left();
    const int tipRow = pl.stemOnTop ? 1 : h - 2;
    bool inked = false;
    // Any of the three pixels around the tip, clamped to the image, must be mostly opaque on the
    // row just inside the stem's edge.
    for (int x = tipX - 1; x <= tipX + 1; ++x) inked = inked || qAlpha(img.pixel(std::clamp(x, 0, w - 1), tipRow)) > 60;
    EXPECT_TRUE(inked) << c.what;
    const int away = tipX > w / 2 ? 2 : w - 3;
    EXPECT_LT(qAlpha(img.pixel(away, tipRow)), 10) << c.what;
  }
}

TEST_F(Popups, APictureComesWithItsEffect) {
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(Qt::blue);
  int frames = 0;
  QImage last;
  effects::setFrameObserver([&](const QImage& f) {
    ++frames;
    last = f;
  });
  TPopUpImageForm withEffect(img, &window);
  // A known effect at speed "0" sends several frames to the observer, and the last one ends on the
  // picture. The plain form sends none.
  withEffect.setEffect("Wipe Right", "0");
  EXPECT_EQ(popUpWith(withEffect, nullptr, 50), kPopupCancelled);
  EXPECT_GT(frames, 1);
  EXPECT_EQ(QColor(last.pixel(last.width() - 1, last.height() - 1)), QColor(Qt::blue));  // ends on the picture
  frames = 0;
  TPopUpImageForm plain(img, &window);
  popUpWith(plain, nullptr, 50);
  EXPECT_EQ(frames, 0);
  effects::setFrameObserver({});
  // A name outside the list goes to the plug-ins' effects with the speed text as written.
  std::string askedName, askedSpeed;
  // A name the player does not know is passed to this handler with the speed text unchanged.
  // Returning false is enough for the test.
  effects::setForeignEffectHandler([&](std::string_view name, const QImage&, const QImage&, std::string_view speed,
                                       int, QRect, QWidget*) {
    askedName = std::string(name);
    askedSpeed = std::string(speed);
    return false;
  });
  TPopUpImageForm foreign(img, &window);
  foreign.setEffect("Chispas", "Rapido");
  popUpWith(foreign, nullptr, 50);
  effects::setForeignEffectHandler(nullptr);
  EXPECT_EQ(askedName, "Chispas");
  EXPECT_EQ(askedSpeed, "Rapido");
}

// The fixture binds every command family and then the pop-up commands to rt. popups is declared
// before rt, so it is destroyed only after the runtime it was handed to. TearDown always restores
// windows mode.
class PopupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    script::bindAllFamilies(rt);
    bindPopupCommands(rt, popups);
  }
  void TearDown() override {
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
  }
  void headless(bool on) {
    qputenv("FOLVANE_HEADLESS", on ? "1" : "0");
    platform::initHeadless();
  }
  // Runs a script and returns what it wrote to standard error.
  std::string run(const std::string& script) {
    ::testing::internal::CaptureStderr();
    // Script text is turned from UTF-8 into the code page before running, and var converts values
    // back the same way.
    script::runScript(rt, platform::toCodePage(QString::fromUtf8(script)), {}, 0, script::kEventExternal);
    return ::testing::internal::GetCapturedStderr();
  }
  std::string var(const char* n) { return platform::fromCodePage(rt.vars().valueOf(n)).toStdString(); }
  PublicationPopups popups;
  script::ScriptRuntime rt;
};

// The unknown-names list is cleared first, so only names left over by this binding would show up.
TEST(PopupBindings, EveryCommandIsBound) {
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  PublicationPopups popups;
  bindPopupCommands(rt, popups);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
  for (const char* name : {"Balloon", "StickyNote", "PopUpImage", "Menu", "MenuEx"})
    EXPECT_NE(rt.handler(script::cmd::builtinId(name)), nullptr) << name;
}

// In headless mode "|" prints as a space, and MenuEx stores 0. After Menu, the lines standing for
// its two items are skipped and the following line runs, so the log ends as "-". An empty list
// prints nothing, skips nothing and leaves [m] as it was.
TEST_F(PopupCommands, HeadlessLinesAndDefaultAnswers) {
  headless(true);
  struct Case {
    const char* script;
    const char* err;
    const char* var;
    const char* value;
  } cases[] = {
      {"Balloon \"hola|mundo\"", "dialog: Balloon: hola mundo\n", "", ""},
      {"StickyNote \"10\" \"10\" \"nota\" \"0\"", "dialog: StickyNote: nota\n", "", ""},
      {"MenuEx \"-1\" \"-1\" \"a|b\" \"[m]\"", "dialog: MenuEx: a b\n", "[m]", "0"},
      {"SetVar \"[log]\" \"\"\r\nMenu \"1\" \"1\" \"a|b\"\r\nSetVar \"[log]\" \"a\"\r\nSetVar \"[log]\" \"b\"\r\n"
       "SetVar \"[log]\" \"[log]-\"",
       "dialog: Menu: a b\n", "[log]", "-"},
      {"SetVar \"[log]\" \"\"\r\nMenu \"1\" \"1\" \"\"\r\nSetVar \"[log]\" \"a\"", "", "[log]", "a"},
      {"SetVar \"[m]\" \"x\"\r\nMenuEx \"1\" \"1\" \"\" \"[m]\"", "", "[m]", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), c.err) << c.script;
    if (*c.var) EXPECT_EQ(var(c.var), c.value) << c.script;
  }
}

TEST_F(PopupCommands, MenuRunsOnlyTheChosenLine) {
  headless(false);
  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const std::string script =
      "SetVar \"[log]\" \"\"\r\nMenu \"10\" \"10\" \"uno|dos|tres\"\r\nSetVar \"[log]\" \"[log]1\"\r\n"
      "SetVar \"[log]\" \"[log]2\"\r\nSetVar \"[log]\" \"[log]3\"\r\nSetVar \"[log]\" \"[log]-\"";
  struct Case {
    std::vector<Qt::Key> keys;
    const char* log;
  } cases[] = {
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "2-"},
      {{Qt::Key_End, Qt::Key_Return}, "3-"},
      {{Qt::Key_Up, Qt::Key_Return}, "1-"},
      {{Qt::Key_Escape}, "-"},
  };
  for (const Case& c : cases) {
    QTimer::singleShot(50, [&other, &c] {
      for (Qt::Key k : c.keys) QTest::keyClick(&other, k);
    });
    run(script);
    EXPECT_EQ(var("[log]"), c.log);
  }
  QTimer::singleShot(50, [&other] { QTest::keyClick(&other, Qt::Key_Down); QTest::keyClick(&other, Qt::Key_Return); });
  // Down takes "a", the first item, so [m] is 1.
  run("MenuEx \"-1\" \"-1\" \"a|-|b\" \"[m]\"");
  EXPECT_EQ(var("[m]"), "1");
}

// A missing picture prints no dialog line and fills [LastError] with the quoted file name and the
// message.
TEST_F(PopupCommands, MissingPictureIsAnErrorAndShowsNothing) {
  headless(true);
  const std::string err = run("PopUpImage \"0\" \"0\" \"no-such-picture.bmp\" \"0\" \"\" \"5\"");
  EXPECT_EQ(err.find("dialog: PopUpImage"), std::string::npos) << err;
  EXPECT_NE(var("[LastError]").find("\"no-such-picture.bmp\""), std::string::npos) << var("[LastError]");
  EXPECT_NE(var("[LastError]").find("¡Este archivo no existe!"), std::string::npos) << var("[LastError]");
}

}  // namespace
}  // namespace rivaze::windows
