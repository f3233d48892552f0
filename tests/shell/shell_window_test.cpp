// Main window tests: window styles, frame properties, start positions, the saved placement,
// the position lock, dragging a frameless window, shaped windows, menus (captions with
// variables, ticks, shortcuts, item commands), keyboard paging, Esc and the idle timer. Each
// test packs a small publication and plays it in this process on the offscreen platform.
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "script/command.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "shell/pageview.h"
#include "shell/workform.h"
#include "played_fixture.h"
#include "../services/loopback_servers.h"
#include "windows/mail_progress_form.h"
#include <QLabel>
#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QMenuBar>

#include <functional>
#include <memory>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Builds an in-memory PNG of w by h pixels whose left half is fully transparent and whose right
// half is opaque, so a window shaped by it keeps only the right half. For 60 by 40 the opaque
// columns are 30 to 59 in every row.
QByteArray pngWithAlpha(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // Columns start at w / 2, so with an odd width the middle column falls in the opaque half.
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) img.setPixel(x, y, qRgba(200, 10, 10, 255));
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return data;
}

// Puts ShowErrors=No in front of the given header keys and appends pages A, B and C after them, so
// header keys always come before the first page. Tests that index the result rely on this: the
// caller's first key lands at index 1.
std::vector<std::string> threePages(std::vector<std::string> header) {
  header.insert(header.begin(), "ShowErrors=No");
  for (const char* p : {"NewPage=A", "NewPage=B", "NewPage=C"}) header.push_back(p);
  return header;
}

// Reads the primary screen's available geometry, so a QGuiApplication must already exist (the
// tests call ensureApp or construct Played first).
QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// ---- window styles and frame --------------------------------------------------------------

struct StyleCase {
  // style and props are the values written into WindowStyle= and WindowProps=; the booleans are
  // the window hints and fixed-size state the played window is expected to show.
  int style, props;
  bool frameless, title, sysMenu, minButton, maxButton, closeButton, fixedSize;
};

// Parameterised over the StyleCase rows below; each row plays its own publication.
class WindowStyles : public ::testing::TestWithParam<StyleCase> {};

// Plays a 320 by 200 publication with the row's style and props and compares each frame hint and
// the fixed-size state with the row.
TEST_P(WindowStyles, FrameFollowsStyleAndProps) {
  const StyleCase c = GetParam();
  Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowStyle=" + std::to_string(c.style),
                       "WindowProps=" + std::to_string(c.props)}));
  ASSERT_EQ(p.code(), 0);
  Qt::WindowFlags f = p.form().windowFlags();
  EXPECT_EQ(bool(f & Qt::FramelessWindowHint), c.frameless);
  EXPECT_EQ(bool(f & Qt::WindowTitleHint), c.title);
  EXPECT_EQ(bool(f & Qt::WindowSystemMenuHint), c.sysMenu);
  EXPECT_EQ(bool(f & Qt::WindowMinimizeButtonHint), c.minButton);
  EXPECT_EQ(bool(f & Qt::WindowMaximizeButtonHint), c.maxButton);
  EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), c.closeButton);
  // A fixed-size window is detected by its minimum and maximum sizes being equal, not by a
  // dedicated flag.
  EXPECT_EQ(p.form().minimumSize() == p.form().maximumSize(), c.fixedSize);
}

// In style 0 the rows expect a frame whenever props include 1 and a resizable window whenever they
// include 2; props 6 lack 1 and give a frameless, resizable window. Styles 1, 2 and 3 expect a
// frameless window whatever the props, with only style 2 fixed in size. Adding a row with an
// existing style and props pair would give two tests the same generated name, which gtest rejects.
INSTANTIATE_TEST_SUITE_P(
    Main, WindowStyles,
    ::testing::Values(
        //        style props frameless title sysmenu min   max    close  fixed
        StyleCase{0, 31, false, true, true, true, false, true, false},
        StyleCase{0, 1 + 2 + 8 + 16 + 32, false, true, true, true, true, true, false},
        StyleCase{0, 1 + 8 + 128, false, true, true, false, false, false, true},  // greyed close
        StyleCase{0, 1, false, true, false, false, false, false, true},
        StyleCase{0, 2 + 4, true, false, false, false, false, false, false},
        StyleCase{2, 31, true, false, false, false, false, false, true},
        StyleCase{1, 31, true, false, false, false, false, false, false},
        StyleCase{3, 31, true, false, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<StyleCase>& i) {
      // Names each instance from its row, for example "Style0Props31" for the first row.
      return "Style" + std::to_string(i.param.style) + "Props" + std::to_string(i.param.props);
    });

// Style 1 is expected to cover the whole monitor and style 3 only its work area; the page area
// keeps the publication size and is centred horizontally in either.
TEST(MainWindow, FullScreenStylesTakeTheMonitorOrItsWorkArea) {
  // The comma expression makes sure the application exists before the primary screen is read;
  // without a QGuiApplication primaryScreen has nothing to return.
  QScreen* screen = (ensureApp(), QGuiApplication::primaryScreen());
  for (auto [style, area] : {std::pair{1, screen->geometry()}, std::pair{3, screen->availableGeometry()}}) {
    Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowStyle=" + std::to_string(style)}));
    EXPECT_EQ(p.form().geometry(), area) << "style " << style;
    // Without ScreenAutoSize the page area keeps the publication's size, centred.
    EXPECT_EQ(p.form().publicationArea().size(), QSize(320, 200));
    QRect pa = p.form().publicationArea();
    // A tolerance of one pixel absorbs the rounding when the page width and the window width
    // differ by an odd number.
    EXPECT_NEAR(pa.center().x(), p.form().rect().center().x(), 1) << "style " << style;
  }
}

// With ScreenAutoSize the page area is expected to track the client area: after a resize to 500 by
// 400 it must match the central widget and be 500 wide.
TEST(MainWindow, ScreenAutoSizeGivesThePageAreaTheClientArea) {
  Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowStyle=0", "ScreenAutoSize=Yes"}));
  p.form().resize(500, 400);
  // The resize only reaches the page area once the posted resize events have been processed.
  p.settle();
  EXPECT_EQ(p.form().publicationArea().size(), p.form().centralWidget()->size());
  EXPECT_EQ(p.form().publicationArea().width(), 500);
}

// Checks the nine WindowPos values against hand-computed frame corners on the 800 by 800 offscreen
// work area.
TEST(MainWindow, WindowPosPlacesTheWindowInTheWorkArea) {
  ensureApp();
  // The offscreen screen is 800 x 800 with no panels; the 320 x 200 client area gets a frame
  // of 2 pixels a side.
  ASSERT_EQ(workArea(), QRect(0, 0, 800, 800));
  // With a 324 by 204 frame, centring gives x = (800 - 324) / 2 = 238 and y = (800 - 204) / 2 =
  // 298, and the far edges give x = 476 and y = 596. By the array, 0 is the centre, 1 to 2 are top
  // and bottom centre, 3 to 5 run down the left edge and 6 to 8 down the right edge.
  const QPoint expected[9] = {{238, 298}, {238, 0}, {238, 596}, {0, 0},  {0, 298},
                              {0, 596},   {476, 0}, {476, 298}, {476, 596}};
  for (int pos = 0; pos < 9; ++pos) {
    Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowProps=31", "WindowPos=" + std::to_string(pos)}));
    const QRect g = p.form().frameGeometry();
    EXPECT_EQ(g.size(), QSize(324, 204)) << "WindowPos " << pos;
    EXPECT_EQ(g.topLeft(), expected[pos]) << "WindowPos " << pos;
  }
}

// The client area lies below the menu bar: [ClientWidth]/[ClientHeight] measure it, [PubLeft]/
// [PubTop] are its screen corner, and [PubWidth]/[PubHeight] can be written.
TEST(WindowMetrics, ClientAreaAndPublicationAreaByStyle) {
  // The screen geometry is read inside the loop, so the application must exist before the first
  // Played.
  ensureApp();
  // A one-item main menu, enough to make the menu bar appear and take height from the window.
  const std::vector<std::string> menu = {"MenuBegin", "MenuName=Archivo", "MenuText=Archivo", "MenuEnd"};
  for (int style : {0, 1, 2, 3}) {
    for (bool withMenu : {false, true}) {
      std::vector<std::string> keys = {"ScreenWidth=320", "ScreenHeight=200", "WindowProps=31",
                                       "WindowStyle=" + std::to_string(style)};
      if (withMenu) keys.insert(keys.end(), menu.begin(), menu.end());
      Played p(threePages(keys));
      p.settle();
      const std::string where = "style " + std::to_string(style) + (withMenu ? " with a menu" : "");
      QScreen* screen = p.form().screen();
      // Only styles 1 and 3 have a full area to compare with; the empty rectangle for the other
      // styles is never used.
      const QRect full = style == 1 ? screen->geometry() : style == 3 ? screen->availableGeometry() : QRect();
      const auto* bar = qobject_cast<const QMenuBar*>(p.form().menuWidget());
      // The menu bar must exist and be visible exactly when the menu lines were added, otherwise
      // menuH would be wrong for the checks below.
      ASSERT_EQ(bar && bar->isVisible(), withMenu) << where;
      // Every later height check subtracts or adds this bar height, so a hidden bar must count as
      // 0.
      const int menuH = withMenu ? bar->height() : 0;
      const QRect inner = p.form().geometry();  // the window without its frame, menu bar included
      if (style == 1 || style == 3) {
        EXPECT_EQ(inner, full) << where;
        EXPECT_EQ(p.var("[ClientWidth]"), std::to_string(full.width())) << where;
        // In the full-screen styles [ClientHeight] is the full height minus the menu bar, for
        // example 800 - menuH on a style 1 window on the 800-high offscreen monitor.
        EXPECT_EQ(p.var("[ClientHeight]"), std::to_string(full.height() - menuH)) << where;
      } else {
        EXPECT_EQ(p.var("[ClientWidth]"), "320") << where;
        EXPECT_EQ(p.var("[ClientHeight]"), "200") << where;
        // In windowed styles the geometry holds the menu bar as well, so a 200-high client area
        // gives 200 + menuH.
        EXPECT_EQ(inner.size(), QSize(320, 200 + menuH)) << where;
      }
      EXPECT_EQ(p.var("[PubLeft]"), std::to_string(inner.x())) << where;
      // [PubTop] is the screen y of the client area, which sits menuH below the top of the window
      // geometry.
      EXPECT_EQ(p.var("[PubTop]"), std::to_string(inner.y() + menuH)) << where;
      EXPECT_EQ(p.var("[PubWidth]"), "320") << where;
      EXPECT_EQ(p.var("[PubHeight]"), "200") << where;

      // The tilde separates two commands in one script; writing [PubWidth] and [PubHeight] is
      // expected to resize the page area to 420 by 150.
      p.run("SetVar \"[PubWidth]\" \"420\"~SetVar \"[PubHeight]\" \"150\"");
      p.settle();
      EXPECT_EQ(p.var("[PubWidth]"), "420") << where;
      EXPECT_EQ(p.var("[PubHeight]"), "150") << where;
      EXPECT_EQ(p.form().publicationArea().size(), QSize(420, 150)) << where;
      if (style == 1 || style == 3) {
        // Checks that the full-screen window keeps its geometry after the page area was resized.
        EXPECT_EQ(p.form().geometry(), full) << where;  // the full area stays; the page area is centred in it
        EXPECT_NEAR(p.form().publicationArea().center().x(), full.width() / 2, 1) << where;
      } else {
        // In windowed styles the client area follows the new page area, so both client variables
        // take the written values.
        EXPECT_EQ(p.var("[ClientWidth]"), "420") << where;
        EXPECT_EQ(p.var("[ClientHeight]"), "150") << where;
      }
    }
  }
}

// WindowOrder 1 is expected to give a stays-on-top window and 2 a stays-on-bottom window.
TEST(MainWindow, WindowOrderTopmostAndBottom) {
  Played top(threePages({"WindowOrder=1"}));
  EXPECT_TRUE(top.form().windowFlags() & Qt::WindowStaysOnTopHint);
  Played bottom(threePages({"WindowOrder=2"}));
  EXPECT_TRUE(bottom.form().windowFlags() & Qt::WindowStaysOnBottomHint);
}

// The checks use at least, not equal, so any extra size the window adds on top of MinPubWidth and
// MinPubHeight still passes.
TEST(MainWindow, MinimumSizeFromTheHeader) {
  Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowProps=31", "MinPubWidth=300",
                       "MinPubHeight=150"}));
  EXPECT_GE(p.form().minimumWidth(), 300);
  EXPECT_GE(p.form().minimumHeight(), 150);
}

// ---- placement, lock, drag, shape ----------------------------------------------------------

TEST(MainWindow, PlacementIsSavedAndRestoredThroughTheRegistry) {
  // The temporary directory serves as the store root; RegistryStore below opens the file the
  // played window wrote under it.
  ensureApp();
  QTemporaryDir dir;
  const std::vector<std::string> pub =
      threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowProps=31",
                  "WindowRegKey=HKEY_CURRENT_USER\\Software\\RIVaze\\Test\\Placement"});
  QRect saved;
  {
    // The placement is written when this Played goes out of scope at the end of the block, which
    // is why the registry is read only after it.
    Played p(pub, {}, dir.path());
    p.form().move(37, 41);
    p.form().resize(400, 260);
    p.settle();
    // The frame geometry is captured while the window still exists; it is the reference for both
    // the stored text and the restore.
    saved = p.form().frameGeometry();
  }
  platform::RegistryStore reg(dir.path() + "/registry");
  auto v = reg.value(platform::RegRoot::CurrentUser, "Software\\RIVaze\\Test", "Placement");
  ASSERT_TRUE(v.has_value());
  // The stored text is left,top,width,height,maximized: the moved corner 37,41, the frame size and
  // 0 for a window that is not maximized.
  EXPECT_EQ(v->data, QString("37,41,%1,%2,0").arg(saved.width()).arg(saved.height()).toStdString());
  {
    Played p(pub, {}, dir.path());
    // A second run with the same directory is expected to restore the exact frame geometry saved
    // by the first.
    EXPECT_EQ(p.form().frameGeometry(), saved);
  }
  // A place beyond the desktop comes back onto it; a fixed-size window keeps its size.
  reg.setValue(platform::RegRoot::CurrentUser, "Software\\RIVaze\\Test", "Placement",
               {platform::RegValue::Text, "90000,90000,999,999,0", 0});
  {
    std::vector<std::string> fixed = pub;
    // Index 3 is the WindowProps key because threePages puts ShowErrors=No at index 0; props 1
    // make a fixed-size window by the style table.
    fixed[3] = "WindowProps=1";
    Played p(fixed, {}, dir.path());
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect g = p.form().frameGeometry();
    EXPECT_NE(g.width(), 999);
    // An off-desktop place is pulled back so the window touches the right and bottom edges, never
    // past the left or top: on an 800-pixel desktop a 324-pixel-wide frame lands at x = 800 - 324
    // = 476, and a frame wider than the desktop lands at 0.
    EXPECT_EQ(g.topLeft(), QPoint(std::max(0, desk.width() - g.width()), std::max(0, desk.height() - g.height())));
  }
  // Unreadable fields fall back to the current place; an empty value restores nothing.
  reg.setValue(platform::RegRoot::CurrentUser, "Software\\RIVaze\\Test", "Placement",
               {platform::RegValue::Text, "x,55,y", 0});
  {
    Played p(pub, {}, dir.path());
    // Only the top field of "x,55,y" parses, so only the top moves; the width is unread and the
    // client width stays at the publication's 320.
    EXPECT_EQ(p.form().frameGeometry().y(), 55);
    EXPECT_EQ(p.form().width(), 320);
  }
}

// The menu caption holds two window variables, so it only stays correct if moves and resizes
// update them and re-render the caption.
TEST(MainWindow, MovesAndSizesRefreshTheWindowVariables) {
  Played p({"ShowErrors=No", "WindowProps=31", "MenuBegin", "MenuName=Pos", "MenuText=[WindowLeft] [ClientWidth]",
            "MenuEnd", "NewPage=A"});
  QAction* pos = p.form().menuAction("Pos");
  p.form().move(60, 70);
  p.form().resize(500, 300);
  p.settle();
  // [WindowLeft] is the frame's left edge and [ClientWidth] the widget width, here 500 after the
  // resize.
  EXPECT_EQ(pos->text(), QString("%1 %2").arg(p.form().frameGeometry().x()).arg(p.form().width()));
  EXPECT_EQ(p.form().width(), 500);
}

// Parses placement text field by field; each field that does not read as an int becomes empty on
// its own, without affecting the others.
TEST(MainWindow, SavedPlacementFields) {
  struct Case {
    const char* text;
    std::optional<int> left, top, width, height;
    bool maximized;
  };
  // Per the rows: spaces around numbers are accepted; 1 in the fifth field means maximized, while
  // 0 and 5 do not; a sixth field is ignored; an empty string gives nothing; and 99999999999
  // overflows an int, so it is treated as unreadable.
  const Case cases[] = {
      {"10,20,300,200,0", 10, 20, 300, 200, false},
      {" -5 , 7,300,200,1", -5, 7, 300, 200, true},
      {"x,55,y", std::nullopt, 55, std::nullopt, std::nullopt, false},
      {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"1,2,3,4,5,6", 1, 2, 3, 4, false},
      {"99999999999,2", std::nullopt, 2, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SavedPlacement p = parsePlacement(c.text);
    EXPECT_EQ(p.left, c.left) << c.text;
    EXPECT_EQ(p.top, c.top) << c.text;
    EXPECT_EQ(p.width, c.width) << c.text;
    EXPECT_EQ(p.height, c.height) << c.text;
    EXPECT_EQ(p.maximized, c.maximized) << c.text;
  }
}

// With props 27 a move is expected to be undone once events have been processed, so the window
// ends at its start position.
TEST(MainWindow, PositionLockTurnsMovesBack) {
  Played locked(threePages({"WindowProps=27"}));  // no "movable" bit
  const QPoint start = locked.form().pos();
  locked.form().move(start + QPoint(50, 30));
  locked.settle();
  EXPECT_EQ(locked.form().pos(), start);
  // [WindowLeft] written by a script becomes the place the lock keeps.
  locked.run("SetVar \"[WindowLeft]\" \"12\"");
  locked.settle();
  // Writing [WindowLeft] moves the frame itself, and the lock then keeps x = 12 instead of the old
  // start.
  EXPECT_EQ(locked.form().frameGeometry().x(), 12);

  // Props 31 include the bit that 27 lacks, so the same move is kept.
  Played movable(threePages({"WindowProps=31"}));
  const QPoint to = movable.form().pos() + QPoint(50, 30);
  movable.form().move(to);
  movable.settle();
  EXPECT_EQ(movable.form().pos(), to);
}

// Only frameless windows whose props include 4 (the bit missing from 27 above) are expected to
// follow a drag: style 2 with 4 and style 0 with 6 move, style 0 with 2 lacks the bit and style 0
// with 31 has a frame.
TEST(MainWindow, FramelessMovableWindowIsDraggedByItsPageBackground) {
  for (auto [style, props, moves] : {std::tuple{2, 4, true}, std::tuple{0, 6, true}, std::tuple{0, 2, false},
                                     std::tuple{0, 31, false}}) {
    Played p(threePages({"ScreenWidth=320", "ScreenHeight=200", "WindowStyle=" + std::to_string(style),
                         "WindowProps=" + std::to_string(props)}));
    const QPoint start = p.form().pos();
    QWidget* page = p.form().pageView();
    // Dragging from (10,10) to (30,40) on the page must move the window by the same (20,30).
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(page, QPoint(30, 40));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(30, 40));
    p.settle();
    // The comparison uses the displacement, so it does not depend on where each window was first
    // placed.
    EXPECT_EQ(p.form().pos() - start, moves ? QPoint(20, 30) : QPoint(0, 0)) << "style " << style << " props " << props;
  }
}

// A click in the real window runs an object's click script: a push button, and a triangle
// only inside its outline.
TEST(MainWindow, ClicksRunObjectScripts) {
  // A push button at 10,10 sized 100 by 30 and a type 23 object in the 100 by 100 box at 150,10;
  // each click script appends "x" to its own variable, so a variable's length counts that object's
  // clicks.
  Played p({"ShowErrors=No", "ScreenWidth=320", "ScreenHeight=200", "NewPage=A", "ObjectType=3", "Name=Boton", "X=10", "Y=10", "W=100",
                       "H=30", "Text=Pulsar", "ObjAction=SetVar \"[boton]\" \"[boton]x\"", "ObjectType=23",
                       "Name=Tri", "X=150", "Y=10", "W=100", "H=100", "Points=3,0,0,100,0,0,100",
                       "FillColor=255", "ObjAction=SetVar \"[tri]\" \"[tri]x\""});
  p.settle();
  QWidget* page = p.form().pageView();
  struct Case { QPoint at; const char* boton; const char* tri; };
  // Expectations are cumulative across cases: after the button click [boton] stays "x", and after
  // the click inside the triangle [tri] stays "x". Relative to the triangle's box, (170,30) is
  // (20,20), inside its outline, and (240,100) is (90,90), outside it, so the last two cases check
  // that nothing more runs.
  const Case cases[] = {
      {{60, 25}, "x", ""},     // on the button
      {{170, 30}, "x", "x"},   // inside the triangle
      {{240, 100}, "x", "x"},  // inside its box, outside its outline
      {{60, 150}, "x", "x"},   // on the page
  };
  for (const Case& c : cases) {
    // The click goes to the widget under the point, in that widget's own coordinates, so the
    // object itself receives it; on the bare page the page view is clicked.
    QWidget* target = page->childAt(c.at);
    QWidget* w = target ? target : page;
    const QPoint local = w->mapFrom(page, c.at);
    QTest::mouseClick(w, Qt::LeftButton, {}, local);
    p.settle();
    EXPECT_EQ(p.var("[boton]"), c.boton) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(p.var("[tri]"), c.tri) << c.at.x() << "," << c.at.y();
  }
}

TEST(MainWindow, ShapedWindowTakesThePictureOutline) {
  PackEntry pic;
  // The entry is stored under the embedded prefix so the ShapeFile path with the embedded: scheme
  // below can find it in the pack.
  pic.name = std::string(kEmbeddedPrefix) + "shape.png";
  pic.kind = kKindPicture;
  pic.data = pngWithAlpha(60, 40);
  Played p(threePages({"WindowStyle=2", "ShapeFile=embedded:\\\\\\shape.png"}), {pic});
  ASSERT_EQ(p.code(), 0);
  // A shaped window takes the picture's size, 60 by 40, instead of the default publication size.
  EXPECT_EQ(p.form().size(), QSize(60, 40));
  const QRegion mask = p.form().mask();
  // (5,5) lies in the transparent left half and (45,5) in the opaque right half made by
  // pngWithAlpha.
  EXPECT_FALSE(mask.contains(QPoint(5, 5)));
  EXPECT_TRUE(mask.contains(QPoint(45, 5)));
  EXPECT_TRUE(mask.contains(QPoint(59, 39)));  // the last row and column belong to the shape

  // A shape file that is not in the pack leaves the window unmasked instead of failing the start.
  Played missing(threePages({"WindowStyle=2", "ShapeFile=embedded:\\\\\\none.png"}));
  EXPECT_TRUE(missing.form().mask().isEmpty());
}

// ---- menus --------------------------------------------------------------------------------

std::vector<std::string> menuPub(std::vector<std::string> extra = {}) {
  // Builds a main menu "Archivo" whose submenu holds a go-to item with a mnemonic and a shortcut,
  // a caption that uses [nombre], a separator, a toggling item "Marca" tied to [marcado] and a
  // non-toggling item "Espejo" tied to [espejo]. The MenuKey value 0x4000 + 'B' is what
  // ItemsRunTheirActionsAndShortcuts expects to become Ctrl+B.
  std::vector<std::string> lines = {
      "ShowErrors=No", "MenuBegin", "MenuName=Archivo", "MenuBegin",
      "MenuName=IrB", "MenuText=Ir a &B", "MenuAction=GotoPage \"B\"", "MenuKey=" + std::to_string(0x4000 + 'B'),
      "MenuName=Saludo", "MenuText=Hola [nombre]", "MenuAction=SetVar \"[clicked]\" \"saludo\"",
      "MenuName=-",
      "MenuName=Marca", "MenuState=11", "MenuVar=[marcado]",
      "MenuName=Espejo", "MenuVar=[espejo]",
      "MenuEnd", "MenuEnd"};
  // Extra lines go after the menu and before the pages, so they remain header keys.
  lines.insert(lines.end(), extra.begin(), extra.end());
  for (const char* p : {"NewPage=A", "NewPage=B", "NewPage=C"}) lines.push_back(p);
  return lines;
}

// Without a main menu the window height must equal the publication height; with one it grows by
// exactly the bar's preferred height.
TEST(Menus, TheMenuBarIsShownAndMeasuredOnlyWithAMainMenu) {
  struct Case { bool withMenu; } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"ScreenWidth=400", "ScreenHeight=300"};
    if (c.withMenu) {
      const std::vector<std::string> menu = menuPub();
      lines.insert(lines.end(), menu.begin(), menu.end());
    } else {
      lines.push_back("NewPage=A");
    }
    Played p(lines);
    const QWidget* bar = p.form().menuWidget();
    // isVisibleTo is used because it reports the bar's own state relative to the form, whether or
    // not the form is shown on screen.
    const bool shown = bar && bar->isVisibleTo(&p.form());
    EXPECT_EQ(shown, c.withMenu);
    const int menuH = shown ? bar->sizeHint().height() : 0;
    EXPECT_EQ(p.form().height(), 300 + menuH) << c.withMenu;
    EXPECT_EQ(p.form().width(), 400) << c.withMenu;
  }
}

TEST(Menus, ItemsRunTheirActionsAndShortcuts) {
  Played p(menuPub());
  // Lookup by name ignores case: "irb" finds the item named IrB.
  QAction* go = p.form().menuAction("irb");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "Ir a &B");
  // The caption keeps its ampersand as a mnemonic, and the numeric MenuKey becomes Ctrl+B.
  EXPECT_EQ(go->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  go->trigger();
  // Page B is the second page, so the go-to action gives index 2.
  EXPECT_EQ(p.form().currentPage(), 2);
  p.run("GotoPage \"A\"");
  // Qt shortcuts only fire in the active window, so the window is activated and awaited before the
  // key is sent.
  p.form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form(), 2000));
  {
    QTest::keyClick(&p.form(), Qt::Key_B, Qt::ControlModifier);
    p.settle();
    EXPECT_EQ(p.form().currentPage(), 2);
  }
}

// Captions are templates: "[nombre]" is empty at start, so the caption reads "Hola " with its
// trailing space.
TEST(Menus, CaptionsAndTicksFollowVariables) {
  Played p(menuPub());
  QAction* hello = p.form().menuAction("Saludo");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->text(), "Hola ");
  // The variable is written as [Nombre], while the caption uses [nombre]; the caption still
  // updates, so variable names are matched without regard to case.
  p.run("SetVar \"[Nombre]\" \"Ana\"");
  EXPECT_EQ(hello->text(), "Hola Ana");
  // A toggling item mirrors its tick in its variable, and the variable sets the tick.
  QAction* mark = p.form().menuAction("Marca");
  EXPECT_TRUE(mark->isCheckable());
  EXPECT_FALSE(mark->isChecked());
  mark->trigger();
  EXPECT_TRUE(mark->isChecked());
  // Triggering the toggling item writes the word "Checked" into its variable.
  EXPECT_EQ(p.var("[marcado]"), "Checked");
  // Per these values "Yes", "1+x" and "Checked" tick the item and "no" and the empty string clear
  // it.
  for (auto [value, ticked] : {std::pair{"Yes", true}, std::pair{"no", false}, std::pair{"1+x", true},
                               std::pair{"Checked", true}, std::pair{"", false}}) {
    p.run(std::string("SetVar \"[marcado]\" \"") + value + "\"");
    EXPECT_EQ(mark->isChecked(), ticked) << value;
  }
  // An item that does not toggle keeps its tick when clicked; its variable still sets it.
  QAction* mirror = p.form().menuAction("Espejo");
  // "True" ticks an item that does not toggle, and triggering it afterwards leaves the tick in
  // place.
  p.run("SetVar \"[espejo]\" \"True\"");
  EXPECT_TRUE(mirror->isChecked());
  mirror->trigger();
  EXPECT_TRUE(mirror->isChecked());
}

// Menu item commands find items by name without regard to case, and a successful command leaves
// [LastError] empty.
TEST(Menus, ItemCommandsShowHideEnableDisable) {
  Played p(menuPub());
  QAction* hello = p.form().menuAction("saludo");
  p.run("HideMenuItem \"SALUDO\"");
  EXPECT_FALSE(hello->isVisible());
  EXPECT_EQ(p.var("[LastError]"), "");
  // Two commands in one script run in order: the item is shown and then disabled.
  p.run("ShowMenuItem \"Saludo\"~DisableMenuItem \"Saludo\"");
  EXPECT_TRUE(hello->isVisible());
  EXPECT_FALSE(hello->isEnabled());
  p.run("EnableMenuItem \"Saludo\"");
  EXPECT_TRUE(hello->isEnabled());
  // A submenu is found too; a separator is found and left alone.
  p.run("DisableMenuItem \"Archivo\"");
  EXPECT_FALSE(p.form().menuAction("Archivo")->isEnabled());
  p.run("HideMenuItem \"-\"");
  EXPECT_TRUE(p.form().menuAction("-")->isVisible());
  // An unknown name sets [LastError] to the quoted name, two bars and message 343.
  p.run("HideMenuItem \"Nada\"");
  EXPECT_EQ(p.var("[LastError]"), "\"Nada\"||" + script::message(343));
}

TEST(Menus, TrayMenuItemsAreFoundAfterTheMainMenu) {
  std::vector<std::string> lines = menuPub();
  const std::vector<std::string> tray = {
      "TrayMenuBegin", "MenuName=Abrir", "MenuAction=SetVar \"[tray]\" \"[tray]abrir,\"",
      "MenuName=Saludo", "MenuAction=SetVar \"[tray]\" \"[tray]saludo,\"", "MenuEnd",
      "StartupAction=SetVar \"[started]\" \"1\""};
  // The tray menu and StartupAction are inserted at index 1, after ShowErrors=No and before the
  // main menu, so they sit in the header.
  lines.insert(lines.begin() + 1, tray.begin(), tray.end());
  // Here the publication is packed from text and played in tray mode.
  Played p(pubText(lines), {}, {}, 0, kAppTray);
  ASSERT_EQ(p.code(), 0);
  // "Abrir" only exists in the tray menu, so finding it shows that lookups reach the tray menu
  // once the main menu has no match.
  QAction* open = p.form().menuAction("abrir");
  ASSERT_NE(open, nullptr);
  open->trigger();
  EXPECT_EQ(p.var("[tray]"), "abrir,");
  // A name in both menus is the main menu's item.
  p.form().menuAction("Saludo")->trigger();
  EXPECT_EQ(p.var("[tray]"), "abrir,");
  EXPECT_EQ(p.var("[clicked]"), "saludo");
  p.run("DisableMenuItem \"Abrir\"");
  EXPECT_FALSE(open->isEnabled());
  // In tray mode the window starts hidden unless a startup script clears [StartInSystemTray].
  EXPECT_FALSE(p.form().isVisible());  // started in the tray

  lines.push_back("");
  // Swaps the startup script for one that writes false to [StartInSystemTray], so the second run
  // shows its window.
  for (std::string& l : lines)
    if (l.rfind("StartupAction=", 0) == 0) l = "StartupAction=SetVar \"[StartInSystemTray]\" \"false\"";
  Played shown(pubText(lines), {}, {}, 0, kAppTray);
  EXPECT_TRUE(shown.form().isVisible());
}

// Each container mode is expected to give its own letter in [FVType]: A, S, T and W for window,
// screen saver, tray and package.
TEST(MainWindow, ApplicationModeLetterFollowsTheContainer) {
  struct Case {
    int mode;
    const char* letter;
  };
  const Case cases[] = {{kAppWindow, "A"}, {kAppScreenSaver, "S"}, {kAppTray, "T"}, {kAppPackage, "W"}};
  for (const Case& c : cases) {
    Played p(pubText({"Title=Modo", "StartupAction=SetVar \"[tipo]\" \"[FVType]\"", "NewPage=A"}), {}, {}, 0,
             c.mode);
    ASSERT_EQ(p.code(), 0) << c.mode;
    EXPECT_EQ(p.var("[tipo]"), c.letter) << c.mode;
  }
}

// The startup script keeps the tray window visible; the tray tip takes only the title part before
// the bar, "Agenda".
TEST(Menus, PubTitleSetsTheCaptionAndTheTrayTip) {
  Played p(pubText({"Title=Agenda|de hoy", "StartupAction=SetVar \"[StartInSystemTray]\" \"false\"", "NewPage=A"}),
           {}, {}, 0, kAppTray);
  ASSERT_EQ(p.code(), 0);
  auto* tray = p.form().findChild<QSystemTrayIcon*>();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), "Agenda");
  struct Case {
    const char* title;
    QString tip;
  };
  // The window title keeps the whole title, bar included, while the tray tip keeps the part before
  // the bar, cut to 63 characters: the 70-character digit string loses its last 7. The title is
  // read as Latin-1, so byte F1 becomes ñ.
  const Case cases[] = {
      {"Otra agenda", "Otra agenda"},
      {"Corta|con ayuda larga", "Corta"},
      {"", ""},
      {"0123456789012345678901234567890123456789012345678901234567890123456789",
       "012345678901234567890123456789012345678901234567890123456789012"},
      {"Se\xf1" "ales", QString::fromUtf8("Se\u00f1ales")},
  };
  for (const Case& c : cases) {
    p.run(std::string("SetVar \"[PubTitle]\" \"") + c.title + "\"");
    EXPECT_EQ(p.form().windowTitle(), QString::fromLatin1(c.title)) << c.title;
    EXPECT_EQ(p.var("[PubTitle]"), c.title);
    EXPECT_EQ(tray->toolTip(), c.tip) << c.title;
  }
}

// ---- keys and timers ------------------------------------------------------------------------

TEST(Keys, PagingKeysPostPageChanges) {
  // Page changes from keys are posted, so each key is followed by settle before the page is read.
  Played p(threePages({}));
  struct Step {
    Qt::Key key;
    int page;
  };
  // Paging stops at the ends: Page Up on page 1 stays on 1 and Page Down on page 3 stays on 3,
  // while Home and End jump to the first and last pages.
  const Step steps[] = {{Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3},
                        {Qt::Key_Home, 1},   {Qt::Key_End, 3},      {Qt::Key_PageUp, 2}};
  for (const Step& s : steps) {
    QTest::keyClick(&p.form(), s.key);
    p.settle();
    EXPECT_EQ(p.form().currentPage(), s.page) << QKeySequence(s.key).toString().toStdString();
  }
}

// AllowPageUpDn=No turns the paging keys off, so Page Down leaves page 1.
TEST(Keys, PagingIsOffWithoutAllowPageUpDnAndBlockedByThePageChangeAction) {
  Played off(threePages({"AllowPageUpDn=No"}));
  QTest::keyClick(&off.form(), Qt::Key_PageDown);
  off.settle();
  EXPECT_EQ(off.form().currentPage(), 1);

  // A page change script that clears [PageChangeName] cancels the change; GotoPage is cancelled as
  // well as the key.
  Played blocked(threePages({"PageChangeAction=SetVar \"[PageChangeName]\" \"\""}));
  QTest::keyClick(&blocked.form(), Qt::Key_PageDown);
  blocked.settle();
  EXPECT_EQ(blocked.form().currentPage(), 1);
  blocked.run("GotoPage \"C\"");
  EXPECT_EQ(blocked.form().currentPage(), 1);
}

// An object whose short-cut is a paging key takes that key before paging does.
TEST(Keys, ShortcutsAreOfferedToThePageThenTheMasterPage) {
  // The master page holds an object whose key is Page Up, and page A holds its own object whose
  // key is Page Down; only page B shows the master page.
  Played p({"ShowErrors=No", "MasterPage", "ObjectType=3", "Name=Master", "X=0", "Y=0", "W=40", "H=20",
            "Key=" + std::to_string(0x21),  // Page Up
            "NewPage=A", "ShowMasterPage=No", "ObjectType=3", "Name=Own", "X=10", "Y=10", "W=40", "H=20",
            "Key=" + std::to_string(0x22),  // Page Down
            "NewPage=B", "ShowMasterPage=Yes", "NewPage=C", "ShowMasterPage=No"});
  struct Step {
    int from;
    Qt::Key key;
    int to;
  };
  const Step steps[] = {
      {1, Qt::Key_PageDown, 1},  // taken by the page's own object
      {2, Qt::Key_PageUp, 2},    // taken by the master page's object, which page B shows
      {3, Qt::Key_PageUp, 2},    // page C does not show the master page: paging
      {2, Qt::Key_PageDown, 3},
  };
  // Each step first jumps to its start page, so a step does not depend on where the previous one
  // left off.
  for (const Step& s : steps) {
    p.form().changePage(s.from, false);
    QTest::keyClick(&p.form(), s.key);
    p.settle();
    EXPECT_EQ(p.form().currentPage(), s.to) << "from page " << s.from;
  }
}

// Esc does nothing when AllowEsc=No, and the window stays visible.
TEST(Keys, EscClosesOnlyWithAllowEsc) {
  Played stays(threePages({"AllowEsc=No"}));
  QTest::keyClick(&stays.form(), Qt::Key_Escape);
  stays.settle();
  EXPECT_TRUE(stays.form().isVisible());

  // With AllowEsc=Yes, Esc closes the window, sets the abort flag and reports "Windows" as the
  // shutdown source to the shutdown script.
  Played closes(threePages({"AllowEsc=Yes", "ShutdownAction=SetVar \"[source]\" \"[ShutdownSource]\""}));
  QTest::keyClick(&closes.form(), Qt::Key_Escape);
  closes.settle();
  EXPECT_FALSE(closes.form().isVisible());
  EXPECT_TRUE(closes.form().abortFlag());
  EXPECT_EQ(closes.var("[source]"), "Windows");
}

// Counts calls to the recording help handler; reset before use because the test runner keeps
// globals across tests.
int gHelpCalls = 0;
std::string gHelpTopic;
// Records each call and its parameter 1, so the test can check both that help ran and which topic
// it asked for.
void recordHelp(script::CommandCall& c) {
  ++gHelpCalls;
  gHelpTopic = c.param(1);
}

TEST(Keys, F1OpensTheHelpContentsWhenThereIsAHelpFile) {
  ensureApp();
  // The recorder stands in for the help command once each window has bound its own.
  const script::HandlerBinding help[] = {{109, recordHelp}};
  gHelpCalls = 0;
  {
    Played none(threePages({}));
    // Binding again after each Played is constructed matters, because every new window binds its
    // own handler and would replace the recorder.
    script::ScriptRuntime::global().bindHandlers(help);
    QTest::keyClick(&none.form(), Qt::Key_F1);
    // Without HelpFile, F1 must not reach the help handler.
    EXPECT_EQ(gHelpCalls, 0);
    Played with(threePages({"HelpFile=guide.chm"}));
    script::ScriptRuntime::global().bindHandlers(help);
    QTest::keyClick(&with.form(), Qt::Key_F1);
    EXPECT_EQ(gHelpCalls, 1);
    // F1 asks for an empty topic, the help contents.
    EXPECT_EQ(gHelpTopic, "");
  }
  // Restores an empty binding, so later tests in the same process do not reach recordHelp.
  const script::HandlerBinding unbind[] = {{109, nullptr}};
  script::ScriptRuntime::global().bindHandlers(unbind);
}

// Screen saver exit: a key, a click and a mouse move of two pixels or more along an axis end a
// MouseExit publication played with argument 3, while a one-pixel move does not.
TEST(Keys, ScreenSaverWithMouseExitEndsAtInput) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
    bool closes;
  };
  const Case cases[] = {
      {"a key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }, true},
      {"a click", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
      {"a one-pixel move", [](QWidget* w) {
         QTest::mouseMove(w, QPoint(10, 10));
         QTest::mouseMove(w, QPoint(11, 11));
       }, false},
      {"a longer move", [](QWidget* w) {
         QTest::mouseMove(w, QPoint(10, 10));
         QTest::mouseMove(w, QPoint(13, 10));
       }, true},
  };
  // From the last reported position: one pixel in any direction stays, two pixels along
  // either axis close.
  struct Move {
    QPoint by;
    bool closes;
  };
  // Each move starts from a fresh window, so its first move to (20,20) sets the reference position
  // and only the second move is judged.
  const Move moves[] = {{{-1, 0}, false}, {{0, -1}, false}, {{1, -1}, false}, {{-1, 1}, false}, {{0, 1}, false},
                        {{2, 0}, true},   {{-2, 0}, true},  {{0, 2}, true},   {{0, -2}, true},  {{-2, 1}, true}};
  for (const Move& m : moves) {
    // The publication is packed from text and played with argument 3; ordinary window plays below
    // omit it.
    Played p(pubText(threePages({"MouseExit=Yes"})), {}, {}, 3);
    ASSERT_EQ(p.code(), 0);
    QTest::mouseMove(p.form().pageView(), QPoint(20, 20));
    QTest::mouseMove(p.form().pageView(), QPoint(20, 20) + m.by);
    p.settle();
    EXPECT_EQ(p.form().abortFlag(), m.closes) << m.by.x() << "," << m.by.y();
  }
  for (const Case& c : cases) {
    Played p(pubText(threePages({"MouseExit=Yes"})), {}, {}, 3);
    ASSERT_EQ(p.code(), 0);
    c.act(p.form().pageView());
    p.settle();
    EXPECT_EQ(p.form().abortFlag(), c.closes) << c.what;
  }
  // An ordinary window with MouseExit=Yes is not expected to close on a key.
  Played ordinary(threePages({"MouseExit=Yes"}));
  QTest::keyClick(&ordinary.form(), Qt::Key_A);
  ordinary.settle();
  EXPECT_FALSE(ordinary.form().abortFlag());
}

TEST(Timers, IdleTimerRunsTheReturnAction) {
  // After GotoPage "C", the idle timer set by ReturnTime=1 is expected to run the return action
  // and bring the window back to page 1 within 5 seconds.
  Played p(threePages({"AutoReturn=Yes", "ReturnTime=1", "ReturnAction=GotoPage \"A\""}));
  p.run("GotoPage \"C\"");
  EXPECT_EQ(p.form().currentPage(), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.form().currentPage() == 1; }, 5000));
}

// A caption made from [TIME24] and [SECOND] must change within 3 seconds while the update timer
// runs.
TEST(Timers, ClockRefreshesWhatShowsTheTime) {
  const std::vector<std::string> pub = {"ShowErrors=No", "MenuBegin", "MenuName=Reloj", "MenuText=[TIME24]:[SECOND]",
                                        "MenuEnd", "NewPage=A"};
  Played ticking(pub);
  QAction* clock = ticking.form().menuAction("Reloj");
  ASSERT_NE(clock, nullptr);
  const QString first = clock->text();
  EXPECT_TRUE(QTest::qWaitFor([&] { return clock->text() != first; }, 3000)) << first.toStdString();

  std::vector<std::string> still = pub;
  // UseUpdateTimer=No goes in front of ShowErrors=No; the caption must then stay the same for 1.5
  // seconds.
  still.insert(still.begin(), "UseUpdateTimer=No");
  Played stopped(still);
  QAction* frozen = stopped.form().menuAction("Reloj");
  const QString shown = frozen->text();
  QTest::qWait(1500);
  EXPECT_EQ(frozen->text(), shown);
}

// Activation scripts are posted, not run inside the activation call; after Esc has closed the
// window, further activations run nothing.
TEST(Activation, ActivationScriptsArePostedAndStopAfterAClose) {
  Played p(threePages({"ActivateAction=SetVar \"[log]\" \"[log]on,\"",
                       "DeactivateAction=SetVar \"[log]\" \"[log]off,\"", "AllowEsc=Yes"}));
  p.settle();
  // Clears the log, so only the calls below are counted.
  p.run("SetVar \"[log]\" \"\"");  // forget the platform's own activation at start
  p.form().applicationActivated(false);
  p.form().applicationActivated(true);
  EXPECT_EQ(p.var("[log]"), "");  // posted: nothing runs inside the activation itself
  p.settle();
  // Deactivation and activation run in the order the calls were made.
  EXPECT_EQ(p.var("[log]"), "off,on,");
  QTest::keyClick(&p.form(), Qt::Key_Escape);  // the close is allowed
  p.form().applicationActivated(true);
  p.settle();
  // The log is unchanged after the close, so no activation script ran for the call made after Esc.
  EXPECT_EQ(p.var("[log]"), "off,on,");
}

// One played window is reused; each case resets to page 1, starts a show, checks it and stops it
// again.
TEST(Navigation, SlideShowIntervalAndPages) {
  Played p(threePages({}));
  struct Case {
    const char* pages;
    const char* interval;
    const char* loop;
    int ms;
    std::vector<std::string> names;
    bool loops;
  };
  // Per the rows, an interval of 50 becomes 100 ms and an unreadable or empty interval gives 2000
  // ms. "All" matches in any case, "B|C" lists pages split at the bar, and only the exact word
  // "loop" (in any case) loops: "Loops" does not.
  const Case cases[] = {
      {"All", "50", "", 100, {"A", "B", "C"}, false},
      {"all", "abc", "loop", 2000, {"A", "B", "C"}, true},
      {"B|C", "250", "Loops", 250, {"B", "C"}, false},
      {"C", "", "", 2000, {"C"}, false},
  };
  for (const Case& c : cases) {
    p.form().changePage(1, false);
    p.form().startSlideShow(c.pages, c.interval, c.loop, "");
    ASSERT_NE(p.form().slideShow(), nullptr) << c.pages;
    EXPECT_EQ(p.form().slideShowInterval(), c.ms) << c.interval;
    EXPECT_EQ(p.form().slideShow()->pages, c.names) << c.pages;
    EXPECT_EQ(p.form().slideShow()->loop, c.loops) << c.loop;
    // Starting a show jumps to its first listed page.
    EXPECT_EQ(p.form().currentPage(), p.form().pageIndexOf(c.names.front())) << c.pages;
    p.form().stopSlideShow();
    EXPECT_EQ(p.form().slideShow(), nullptr);
  }
}

// History holds at most 25 entries: after moving from 1 through to 30 with recording on, the pages
// left behind are 1 to 29, and the oldest four are dropped, leaving 5 to 29. The current page 30
// is not in it.
TEST(Navigation, HistoryKeepsTheLast25Pages) {
  std::vector<std::string> lines = {"ShowErrors=No"};
  for (int i = 1; i <= 30; ++i) lines.push_back("NewPage=P" + std::to_string(i));
  Played p(lines);
  for (int i = 2; i <= 30; ++i) p.form().changePage(i, true);
  const std::vector<int>& h = p.form().pageHistory();
  ASSERT_EQ(h.size(), 25u);
  EXPECT_EQ(h.front(), 5);
  EXPECT_EQ(h.back(), 29);
}

}  // namespace

namespace {

// The demo publication: menus and keys move through its pages, and its slide show runs.
TEST(Demo, MenusKeysAndSlideShowMoveThroughThePages) {
  // The demo needs its tile picture packed beside the text, or its pages could not load it.
  Played p(demoText(), {demoFile("tile.png", kKindPicture)});
  ASSERT_EQ(p.code(), 0);
  TWorkForm& f = p.form();
  const int pages = f.pageCount();
  EXPECT_GE(pages, 5);
  EXPECT_EQ(f.currentPage(), 1);
  f.menuAction("Siguiente")->trigger();
  EXPECT_EQ(f.currentPage(), 2);
  QTest::keyClick(&f, Qt::Key_PageDown);
  p.settle();
  EXPECT_EQ(f.currentPage(), 3);
  f.menuAction("Volver")->trigger();
  EXPECT_EQ(f.currentPage(), 2);
  QTest::keyClick(&f, Qt::Key_End);
  p.settle();
  EXPECT_EQ(f.currentPage(), pages);
  f.menuAction("Inicio")->trigger();
  EXPECT_EQ(f.currentPage(), 1);
  // The visit counter in the Help menu follows every page shown.
  EXPECT_EQ(f.menuAction("Visitas")->text().toStdString(), "P\u00e1ginas vistas: " + p.var("[Visits]"));
  EXPECT_EQ(p.var("[Visits]"), "6");
  // The slide show starts from the menu, can be paused and stopped.
  EXPECT_FALSE(f.menuAction("Pausar")->isEnabled());
  f.menuAction("Iniciar")->trigger();
  ASSERT_NE(f.slideShow(), nullptr);
  EXPECT_TRUE(f.slideShow()->running);
  EXPECT_TRUE(f.menuAction("Pausar")->isEnabled());
  f.menuAction("Pausar")->trigger();
  EXPECT_FALSE(f.slideShow()->running);
  f.menuAction("Detener")->trigger();
  EXPECT_EQ(f.slideShow(), nullptr);
  // After Detener the slide show object is gone and Detener is disabled again.
  EXPECT_FALSE(f.menuAction("Detener")->isEnabled());
}

}  // namespace

namespace rivaze::shell {
namespace {

// The demo's programs page, as the demo holds it: a button runs a program, waits for it, and
// the text beside it shows the exit code.
TEST(DemoPrograms, AButtonRunsAProgramAndTheTextShowsItsExitCode) {
  // Plays only the demo's "Programas" page with errors silenced; the CRLF keeps ShowErrors=No on
  // its own line in front of the page text.
  const QByteArray page = demoPage("Programas");
  Played p(QByteArray("ShowErrors=No\r\n") + page, {});
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  struct Case { const char* button; const char* code; };
  // RunFalse is expected to end with exit code 1 and RunTrue with 0; the exit code is awaited,
  // because the program runs while the event loop keeps going.
  for (const Case& c : {Case{"RunFalse", "1"}, Case{"RunTrue", "0"}}) {
    objects::FoundObject button = pages.findObject(c.button);
    ASSERT_TRUE(button) << c.button;
    QTest::mouseClick(button.object, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[Prog.ExitCode]") == c.code; }, 10000)) << c.button;
    p.settle();
    auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("ProgResult").object);
    ASSERT_NE(text, nullptr);
    // The text object is found again after settling, since it is refreshed from [Prog.ExitCode]
    // only after the program ends.
    EXPECT_NE(text->plainText().find(std::string("salida: ") + c.code), std::string::npos) << text->plainText();
  }
  // The question's first button answers in the headless mode, and the text shows it.
  objects::FoundObject ask = pages.findObject("Preguntar");
  ASSERT_TRUE(ask);
  QTest::mouseClick(ask.object, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[Respuesta]") == "1"; }, 10000));
  p.settle();
  auto* answers = qobject_cast<objects::TFolvaneText*>(pages.findObject("Respuestas").object);
  ASSERT_NE(answers, nullptr);
  EXPECT_NE(answers->plainText().find("Respuesta: 1"), std::string::npos) << answers->plainText();
}

// The demo's download button: an HTTP server started here serves a file slowly, the progress
// window shows while it comes, and the text beside the button shows what arrived.
TEST(DemoPrograms, TheDownloadButtonShowsProgressAndTheFile) {
  const QByteArray page = demoPage("Programas");
  // L_DONWLOADFILE sets the progress prompt; the watch timer below finds the window by its
  // "Descargando" text.
  Played p(QByteArray("ShowErrors=No\r\nL_DONWLOADFILE=Descargando %s\r\n") + page, {});
  p.settle();
  // The server sends its 22-byte body 8 at a time, 80 ms apart, so the transfer lasts long enough
  // for the 10 ms watch timer to see the progress window.
  services::testing::HttpServer server([](const services::testing::HttpRequest&) {
    services::testing::HttpResponse r = services::testing::httpReply(200, "OK", "Hola desde el servidor");
    r.chunk = 8;
    r.intervalMs = 80;
    return r;
  });
  // The demo reads its address from [DemoURL], so it points at this local server.
  p.run("SetVar \"[DemoURL]\" \"" + server.url("/demo.txt") + "\"");
  objects::TFVPageList& pages = p.form().publication().pages;
  objects::FoundObject button = pages.findObject("Descargar");
  ASSERT_TRUE(button);
  bool windowSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // windowSeen latches: once the prompt has been seen, later ticks cannot clear it.
    if (windows::TMailProgressForm* f = windows::shownProgressForm())
      windowSeen = windowSeen || (f->isVisible() && f->prompt()->text().contains(QStringLiteral("Descargando")));
  });
  watch.start(10);
  QTest::mouseClick(button.object, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[Descarga]") == "Hola desde el servidor"; }, 10000));
  // The watch is stopped before the checks, so it no longer runs while the window closes.
  watch.stop();
  p.settle();
  EXPECT_TRUE(windowSeen);
  // The progress window must be gone once the download has finished.
  EXPECT_EQ(windows::shownProgressForm(), nullptr);  // closed again
  auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("Descargado").object);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->plainText().find("Descargado: Hola desde el servidor"), std::string::npos) << text->plainText();
}

}  // namespace
}  // namespace rivaze::shell

namespace rivaze::shell {
namespace {

// The demo's dialogs page: each button opens its dialog or pop-up (headless: one line each, the
// default answer), and the text beside them shows the answers.
TEST(DemoDialogs, ButtonsOpenTheirDialogsAndTheTextShowsTheAnswers) {
  // Plays the "Dialogos" page with ShowErrors=Yes; the tile picture is packed because the image
  // pop-up names it.
  const QByteArray page = demoPage("Dialogos");
  Played p(QByteArray("ShowErrors=Yes\r\n") + page, {demoFile("tile.png", kKindPicture)});
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  struct Case {
    const char* button;
    const char* line;
  } cases[] = {
      {"Aviso", "dialog: Aviso: Esto es un aviso en dos l\xc3\xadneas"},
      {"Elegir", "dialog: MenuEx: &Rojo &Verde - &Azul"},
      {"Imagen", "dialog: PopUpImage: tile.png"},
      {"Clave", "dialog: Dato: Escriba algo"},
  };
  for (const Case& c : cases) {
    objects::FoundObject button = pages.findObject(c.button);
    ASSERT_TRUE(button) << c.button;
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(button.object, Qt::LeftButton, {}, QPoint(10, 10));
    p.settle();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.line), std::string::npos) << c.button << ": " << err;
  }
  // The choice menu's default answer leaves 0 in [Eleccion], and the results text shows it.
  EXPECT_EQ(p.var("[Eleccion]"), "0");
  auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("DlgResult").object);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->plainText().find("n: 0"), std::string::npos) << text->plainText();
}

}  // namespace
}  // namespace rivaze::shell
