// The zoom changed while playing: its keys and steps, publications that keep the keys for
// themselves, windows re-created at the new device-pixel ratio while scripts keep seeing
// publication pixels, and the factor remembered for the next start.
#include "shell/scaling.h"
#include "shell/zoom.h"
#include "shell/pageview.h"
#include "objects/pagelist.h"
#include "objects/hosted.h"
#include "objects/shapes.h"
#include "platform/pointer.h"
#include "windows/custom_windows.h"
#include "played_fixture.h"

#include <QScreen>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

constexpr int kCtrl = 0x4000, kAlt = 0x8000;

// Brings the zoom back to 1 when a test ends, whatever it did.
struct ZoomReset {
  ~ZoomReset() {
    applyZoom(1.0);
    QCoreApplication::processEvents();
  }
};

TEST(Zoom, KeysAndTheirSteps) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    ZoomStep step;
  } cases[] = {
      {Qt::Key_Plus, Qt::ControlModifier, ZoomStep::In},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, ZoomStep::In},
      {Qt::Key_Equal, Qt::ControlModifier, ZoomStep::In},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, ZoomStep::In},
      {Qt::Key_Minus, Qt::ControlModifier, ZoomStep::Out},
      {Qt::Key_0, Qt::ControlModifier, ZoomStep::Reset},
      {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, ZoomStep::Reset},
      {Qt::Key_Plus, Qt::NoModifier, ZoomStep::None},
      {Qt::Key_0, Qt::ControlModifier | Qt::AltModifier, ZoomStep::None},
      {Qt::Key_1, Qt::ControlModifier, ZoomStep::None},
      {Qt::Key_Minus, Qt::AltModifier, ZoomStep::None},
  };
  for (const Case& c : cases) EXPECT_EQ(zoomStepOf(c.key, c.mods), c.step) << c.key << " " << int(c.mods);
}

TEST(Zoom, StepsStayWithinOneToFour) {
  struct Case {
    double current;
    ZoomStep step;
    double start, next;
  } cases[] = {
      {1, ZoomStep::In, 1, 1.25},   {1.25, ZoomStep::In, 1, 1.5},  {3.75, ZoomStep::In, 1, 4},
      {4, ZoomStep::In, 1, 4},      {2, ZoomStep::Out, 1, 1.75},   {1, ZoomStep::Out, 1, 1},
      {2.1, ZoomStep::In, 1, 2.25}, {2.1, ZoomStep::Out, 1, 2},    {2.25, ZoomStep::Out, 1, 2},
      {3, ZoomStep::Reset, 1, 1},   {1, ZoomStep::Reset, 2, 2},    {1.5, ZoomStep::None, 1, 1.5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(steppedZoom(c.current, c.step, c.start), c.next) << c.current << " " << int(c.step);
}

TEST(Zoom, PublicationKeyCodes) {
  struct Case {
    int code;
    bool zoom;
  } cases[] = {
      {kCtrl + '0', true},  {kCtrl + 0x60, true}, {kCtrl + 0x6B, true},         {kCtrl + 0x6D, true},
      {kCtrl + 0xBB, true}, {kCtrl + 0xBD, true}, {kCtrl + 0x2000 + 0xBB, true}, {'0', false},
      {0x6B, false},        {kCtrl + '1', false}, {kCtrl + kAlt + '0', false},  {kCtrl + 'P', false},
  };
  for (const Case& c : cases) EXPECT_EQ(isZoomVirtualKey(c.code), c.zoom) << c.code;
}

TEST(Zoom, PublicationsThatUseTheKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool uses;
  } cases[] = {
      {"none", {"NewPage=A", "ObjectType=3", "Name=B", "Text=B", "Key=" + std::to_string(kCtrl + 'P')}, false},
      {"object on another page",
       {"NewPage=A", "NewPage=B", "ObjectType=3", "Name=B", "Text=B", "Key=" + std::to_string(kCtrl + 0xBB)},
       true},
      {"menu item",
       {"MenuBegin", "MenuName=Vista", "MenuBegin", "MenuName=Normal", "MenuText=Normal",
        "MenuKey=" + std::to_string(kCtrl + '0'), "MenuEnd", "MenuEnd", "NewPage=A"},
       true},
      {"Ctrl+Alt is not the zoom", {"NewPage=A", "ObjectType=3", "Name=B", "Key=" + std::to_string(kCtrl + kAlt + 0x6D)},
       false},
  };
  for (Case& c : cases) {
    c.lines.insert(c.lines.begin(), "ShowErrors=No");
    Played p(c.lines);
    ASSERT_EQ(p.code(), 0) << c.what;
    EXPECT_EQ(publicationUsesZoomKeys(p.form().publication()), c.uses) << c.what;
  }
}

// What a script reads about the page, an object and the mouse, as one text.
std::string seenByScripts(Played& p) {
  p.run(
      "SetMousePos \"15\" \"25\"~GetMousePos \"[mx]\" \"[my]\"~"
      "MoveObject \"Boton\" \"30\" \"40\"~"
      "GetObjectInfo \"Boton\" \"Left\" \"[l]\"~GetObjectInfo \"Boton\" \"Top\" \"[t]\"~"
      "GetObjectInfo \"Boton\" \"Width\" \"[w]\"~GetObjectInfo \"Boton\" \"Height\" \"[h]\"~"
      "MoveObject \"Boton\" \"20\" \"30\"~GetObjectInfo \"Boton\" \"Left\" \"[l2]\"");
  std::string out;
  for (const char* v : {"[PubWidth]", "[PubHeight]", "[mx]", "[my]", "[l]", "[t]", "[w]", "[h]", "[l2]", "[LastError]"})
    out += p.var(v) + ";";
  return out;
}

const std::vector<std::string> kButtonPage = {
    "ShowErrors=No", "ScreenWidth=320", "ScreenHeight=240", "NewPage=A",
    "ObjectType=3", "Name=Boton", "X=20", "Y=30", "W=100", "H=40", "Text=Pulsar",
    "ObjAction=SetVar \"[clicks]\" \"[clicks]x\""};

// One publication window style: a window (0), full screen (1) and full screen without a frame (3).
void scriptsSeeTheSame(const char* style) {
  SCOPED_TRACE(std::string("WindowStyle=") + style);
  ZoomReset reset;
  std::vector<std::string> lines = kButtonPage;
  lines.insert(lines.begin() + 1, std::string("WindowStyle=") + style);
  Played p(lines);
  ASSERT_EQ(p.code(), 0);
  p.settle();
  p.run("SetVar \"[clicks]\" \"\"");
  const std::string atOne = seenByScripts(p);
  EXPECT_EQ(atOne, "320;240;15;25;30;40;100;40;20;;");
  QWidget& window = p.form();
  std::string clicks;
  for (double f : {2.0, 1.5, 3.25, 1.0}) {
    ASSERT_TRUE(applyZoom(f)) << f;
    p.settle();
    EXPECT_DOUBLE_EQ(currentZoom(), f);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_DOUBLE_EQ(window.windowHandle()->devicePixelRatio(), f);
    EXPECT_TRUE(window.isVisible());
    // The window itself was made again at the new ratio: its native size follows the factor.
    const QPlatformWindow* native = window.windowHandle()->handle();
    ASSERT_NE(native, nullptr);
    EXPECT_NEAR(native->geometry().width(), window.width() * f, 1.0) << f;
    EXPECT_NEAR(native->geometry().height(), window.height() * f, 1.0) << f;
    EXPECT_EQ(seenByScripts(p), atOne) << f;
    // The page is drawn at device resolution: f times the pixels of the publication area.
    const QImage shot = p.form().pageView()->grab().toImage();
    EXPECT_EQ(shot.width(), int(320 * f)) << f;
    // A click at the button's place (publication pixels) still hits it.
    QWidget* button = p.form().publication().pages.findObject("Boton").object;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 20));
    clicks += "x";
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[clicks]") == clicks; }, 3000)) << f;
  }
}

TEST(Zoom, ScriptsSeeTheSameAtEveryScale) {
  for (const char* style : {"0", "1", "3"}) scriptsSeeTheSame(style);
}

// A window keeps its place in publication pixels, as scripts read it, while it fits the zoomed
// screen; one that would reach past the screen is moved just enough to be on it. (The offscreen
// platform draws a frame of device pixels of its own, which rounds by a pixel.)
TEST(Zoom, WindowsKeepTheirPlaceWhileTheyFit) {
  ZoomReset reset;
  Played p(kButtonPage);
  ASSERT_EQ(p.code(), 0);
  p.settle();
  QWidget& window = p.form();
  p.run("SetVar \"[WindowLeft]\" \"10\"~SetVar \"[WindowTop]\" \"20\"");
  p.settle();
  ASSERT_EQ(window.frameGeometry().topLeft(), QPoint(10, 20));
  const int slack = QGuiApplication::platformName() == QStringLiteral("xcb") ? 0 : 1;
  for (double zoom : {1.5, 2.0}) {
    ASSERT_TRUE(applyZoom(zoom));
    p.settle();
    const QPoint at = window.frameGeometry().topLeft();
    EXPECT_LE(std::abs(at.x() - 10), slack) << zoom;
    EXPECT_LE(std::abs(at.y() - 20), slack) << zoom;
    EXPECT_EQ(p.var("[WindowLeft]"), std::to_string(at.x())) << zoom;
  }
  // At 4 the window reaches past the right edge of a small screen (offscreen: 200 pixels wide):
  // it moves onto it; on a large one it stays.
  ASSERT_TRUE(applyZoom(4.0));
  p.settle();
  const QRect area = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  if (10 + frame.width() <= area.right() + 1) {
    EXPECT_LE(std::abs(frame.left() - 10), slack);
  } else {
    EXPECT_LT(frame.left(), 10);
    if (frame.width() <= area.width()) EXPECT_LE(frame.right(), area.right() + slack);
    else EXPECT_LE(std::abs(frame.left() - area.left()), slack);
  }
}

// A custom window shown beside the main window is made again at the new ratio too, keeping its
// container and its button working.
TEST(Zoom, CustomWindowsFollowTheZoom) {
  ZoomReset reset;
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Objetos"), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  QTest::mouseClick(pages.findObject("Ventana").object, Qt::LeftButton, {}, QPoint(10, 10));
  p.settle();
  windows::TFloatingWindowForm* w = p.form().session().windows().find("Panel");
  ASSERT_NE(w, nullptr);
  p.run("GetObjectInfo \"Panel\" \"Width\" \"[pw1]\"~GetObjectInfo \"Cerrar\" \"Left\" \"[cl1]\"");
  const QSize before = w->size();
  ASSERT_TRUE(applyZoom(2.0));
  p.settle();
  ASSERT_EQ(p.form().session().windows().find("Panel"), w);
  EXPECT_TRUE(w->isVisible());
  ASSERT_NE(w->windowHandle(), nullptr);
  EXPECT_DOUBLE_EQ(w->windowHandle()->devicePixelRatio(), 2.0);
  EXPECT_EQ(w->size(), before);
  p.run("GetObjectInfo \"Panel\" \"Width\" \"[pw2]\"~GetObjectInfo \"Cerrar\" \"Left\" \"[cl2]\"");
  EXPECT_EQ(p.var("[pw2]"), p.var("[pw1]"));
  EXPECT_EQ(p.var("[cl2]"), p.var("[cl1]"));
  objects::TFolvaneObj* panel = pages.findObject("Panel").object;
  EXPECT_EQ(panel->parentWidget(), w->background());
  QTest::mouseClick(pages.findObject("Cerrar").object, Qt::LeftButton, {}, QPoint(10, 10));
  p.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.form().session().windows().find("Panel"), nullptr);
}

// Clicks given through the X server (the pointer placed by the script, the button pressed by
// XTest) land on the same objects at every scale: the display's pixels map back to publication
// pixels. Runs under zoom_on_x11.
TEST(Zoom, ClicksThroughTheDisplayHitTheSameObjects) {
  if (!qEnvironmentVariableIsSet("RIVAZE_X11_TESTS") || !platform::foreignPointerBuilt())
    GTEST_SKIP() << "needs an X server with XTest (ctest -R zoom_on_x11)";
  ZoomReset reset;
  Played p(kButtonPage);
  ASSERT_EQ(p.code(), 0);
  p.settle();
  p.run("SetVar \"[clicks]\" \"\"");
  QWidget& window = p.form();
  std::string clicks;
  struct Case {
    double zoom;
    int x, y;
    bool hits;
  } cases[] = {{2.0, 70, 50, true}, {2.0, 200, 150, false}, {2.0, 118, 68, true}, {2.0, 122, 72, false},
               {3.0, 25, 35, true}, {1.0, 70, 50, true}};
  for (const Case& c : cases) {
    if (currentZoom() != c.zoom) ASSERT_TRUE(applyZoom(c.zoom));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    p.settle();
    p.run("SetMousePos \"" + std::to_string(c.x) + "\" \"" + std::to_string(c.y) + "\"");
    std::string error;
    ASSERT_EQ(platform::clickAtPointer(30, error), platform::ForeignPointer::Done) << error;
    if (c.hits) clicks += "x";
    QTest::qWait(300);
    EXPECT_EQ(p.var("[clicks]"), clicks) << c.zoom << " at " << c.x << "," << c.y;
  }
}

#ifdef RIVAZE_WINDOW_FIXTURE
// While a program's window lives in a rectangle the zoom stays: making our window again would
// take the program's window down. Once the program ends, the zoom changes again.
TEST(Zoom, WaitsWhileAProgramsWindowIsEmbedded) {
  if (!qEnvironmentVariableIsSet("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (zoom_on_x11)";
  ZoomReset reset;
  Played p({"ShowErrors=No", "NewPage=Uno", "ObjectType=5", "Name=Marco", "X=10", "Y=10", "W=300", "H=200",
            "FillColor=16777215"});
  ASSERT_EQ(p.code(), 0);
  auto* rect = qobject_cast<objects::TFolvaneRect*>(p.form().publication().pages.findObject("Marco").object);
  ASSERT_NE(rect, nullptr);
  const QString report = QStringLiteral("/tmp/rivaze-zoom-embed-%1").arg(QCoreApplication::applicationPid());
  p.run(std::string("RunInRectangle \"Marco\" \"") + RIVAZE_WINDOW_FIXTURE + "\" \"dentro " +
        report.toStdString() + "\" \"\" \"\" \"[e]\"");
  ASSERT_EQ(rect->hostedWindows().size(), 1u) << p.var("[LastError]");
  EXPECT_FALSE(zoomChangeAllowed());
  EXPECT_FALSE(applyZoom(2.0));
  EXPECT_EQ(currentZoom(), 1.0);
  QTest::keyClick(&static_cast<QWidget&>(p.form()), Qt::Key_Plus, Qt::ControlModifier);
  p.settle();
  EXPECT_EQ(currentZoom(), 1.0);
  ASSERT_EQ(rect->hostedWindows().size(), 1u);
  QPointer<QWidget> frame = rect->hostedWindows().front();
  p.run("CloseApp \"[e]\" \"\"");
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([] { return zoomChangeAllowed(); }, 5000));
  EXPECT_TRUE(applyZoom(2.0));
  QFile::remove(report);
}
#endif

TEST(Zoom, TheKeysChangeAndRememberTheZoom) {
  ZoomReset reset;
  Played p(kButtonPage);
  ASSERT_EQ(p.code(), 0);
  p.settle();
  p.run("SetVar \"[clicks]\" \"\"");
  const std::string before = seenByScripts(p);
  struct Case {
    int key;
    double zoom;
  } steps[] = {{Qt::Key_Plus, 1.25}, {Qt::Key_Plus, 1.5}, {Qt::Key_Equal, 1.75},
               {Qt::Key_Minus, 1.5}, {Qt::Key_0, 1.0},   {Qt::Key_Minus, 1.0}};
  for (const Case& s : steps) {
    QTest::keyClick(&p.form(), s.key, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentZoom() == s.zoom; }, 3000)) << s.key << " " << currentZoom();
    p.settle();
  }
  EXPECT_EQ(seenByScripts(p), before);
  QTest::keyClick(&p.form(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return currentZoom() == 1.25; }, 3000));
  EXPECT_EQ(rememberedZoom(p.registry(), p.form().container().path()), 1.25);
  // The publication never sees the keys as its own.
  EXPECT_EQ(p.var("[clicks]"), "");
}

TEST(Zoom, AKeyOfThePublicationStaysItsOwn) {
  ZoomReset reset;
  std::vector<std::string> lines = kButtonPage;
  lines.push_back("Key=" + std::to_string(kCtrl + '0'));
  Played p(lines);
  ASSERT_EQ(p.code(), 0);
  p.settle();
  p.run("SetVar \"[clicks]\" \"\"");
  QTest::keyClick(&p.form(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[clicks]") == "x"; }, 3000));
  // Once a publication uses one zoom key, the others are its own too.
  QTest::keyClick(&p.form(), Qt::Key_Plus, Qt::ControlModifier);
  p.settle();
  EXPECT_EQ(currentZoom(), 1.0);
  EXPECT_EQ(rememberedZoom(p.registry(), p.form().container().path()), std::nullopt);
}

TEST(Zoom, TheRememberedZoomComesBackAtTheNextStart) {
  ZoomReset reset;
  // Nothing on the command line chose a zoom for this run.
  qunsetenv("FOLVANE_SCALE");
  std::string a0 = "RIVaze5";
  char* argv[] = {a0.data(), nullptr};
  int argc = 1;
  takeScaleRequest(argc, argv);
  ASSERT_FALSE(scaleRequested());
  QTemporaryDir dir;
  {
    QFile touch(dir.filePath("test.pkg"));
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
  }
  platform::RegistryStore store(dir.filePath("registry"));
  rememberZoom(store, dir.filePath("test.pkg"), 2.5);
  Played p(kButtonPage, {}, dir.path());
  ASSERT_EQ(p.code(), 0);
  p.settle();
  EXPECT_DOUBLE_EQ(currentZoom(), 2.5);
  ASSERT_NE(static_cast<QWidget&>(p.form()).windowHandle(), nullptr);
  EXPECT_DOUBLE_EQ(static_cast<QWidget&>(p.form()).windowHandle()->devicePixelRatio(), 2.5);
  EXPECT_EQ(seenByScripts(p), "320;240;15;25;30;40;100;40;20;;");
}

TEST(Zoom, RememberedFactorsOutsideTheStepsAreIgnored) {
  QTemporaryDir dir;
  platform::RegistryStore store(dir.filePath("registry"));
  struct Case {
    const char* text;
    std::optional<double> read;
  } cases[] = {{"1.75", 1.75}, {"4", 4.0}, {"fit", std::nullopt}, {"9", std::nullopt}, {"", std::nullopt},
               {"1.3", std::nullopt}};
  const QString pkg = dir.filePath("a.pkg");
  for (const Case& c : cases) {
    ASSERT_TRUE(store.createKey(platform::RegRoot::CurrentUser, "Software\\RIVaze5\\Zoom"));
    store.setValue(platform::RegRoot::CurrentUser, "Software\\RIVaze5\\Zoom", pkg.toStdString(),
                   platform::RegValue{platform::RegValue::Text, c.text, 0});
    EXPECT_EQ(rememberedZoom(store, pkg), c.read) << c.text;
  }
  EXPECT_EQ(rememberedZoom(store, dir.filePath("other.pkg")), std::nullopt);
}

}  // namespace
