// Screen-saver roles: the run mode from the name and the parameters, the window keys each role
// fixes, the preview picture of a container, and the preview drawn into another window of an
// X server (its own Xvfb: screensaver_preview_on_x11).
#include "../services/loopback_servers.h"
#include "platform/x11_watch.h"
#include "publication/container_writer.h"
#include "shell/screensaver.h"
#include "shell/workform.h"
#include "windows/popups.h"
#include "played_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// The built player, which SaverProcess starts through a link named saver.scr, because the run mode
// depends on the name.
const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

// The name must end in ".scr" in any letter case, and ".scr.bak" does not count. The role comes
// from the letter after "/" or "-" in the first parameter, in either case, so "-C:1234" still
// configures. The second parameter becomes the window only for /p and /a, and only when it is a
// plain number; otherwise the window is 0.
TEST(SaverRunMode, FromTheNameAndTheFirstParameter) {
  struct Case {
    const char* name;
    QStringList params;
    int mode;
    unsigned long window;
  } cases[] = {
      {"/usr/bin/player", {"/s"}, 0, 0},                // not a screen saver's name
      {"/opt/saver.scr.bak", {"/s"}, 0, 0},
      {"/opt/Saver.ScR", {}, 1, 0},                     // no parameter: configure
      {"saver.scr", {"x"}, 1, 0},                       // too short to carry a role
      {"saver.SCR", {"/c"}, 2, 0},
      {"saver.scr", {"-C:1234"}, 2, 0},
      {"saver.scr", {"/s"}, 3, 0},
      {"saver.scr", {"/z"}, 3, 0},                      // any other letter runs
      {"saver.scr", {"/p", "4194312"}, 4, 4194312},
      {"saver.scr", {"/P", "12x"}, 4, 0},               // not a number: no window
      {"saver.scr", {"/p"}, 4, 0},
      {"saver.scr", {"/a", "77"}, 5, 77},
      {"saver.scr", {"/s", "77"}, 3, 0},                // only preview and password read it
  };
  for (const Case& c : cases) {
    const SaverStart s = saverRunMode(QString::fromLatin1(c.name), c.params);
    EXPECT_EQ(s.runMode, c.mode) << c.name << " " << c.params.join(' ').toStdString();
    EXPECT_EQ(s.window, c.window) << c.name << " " << c.params.join(' ').toStdString();
  }
}

// The publication asks for style 2, props 31, order 0 and Ctrl+Alt+Del allowed. Mode 0 keeps all
// of it. Modes 1 and 2 force style 0 and props 13 and start on the second page. Mode 3 forces
// style 1, order 1 and noCtrlAltDel, and keeps props 31 and page 1.
TEST(SaverRunMode, EachRoleFixesItsWindowKeys) {
  const std::vector<std::string> pub = {"WindowStyle=2", "WindowProps=31", "WindowOrder=0", "NoCtrlAltDel=No",
                                        "ShowErrors=No", "NewPage=Uno", "NewPage=Config"};
  struct Case {
    int runMode, style, props, order;
    bool noCtrlAltDel;
    int startPage;
  } cases[] = {
      {0, 2, 31, 0, false, 1}, {1, 0, 13, 0, false, 2}, {2, 0, 13, 0, false, 2}, {3, 1, 31, 1, true, 1},
  };
  for (const Case& c : cases) {
    // The run mode is passed as Played's fourth argument.
    Played p(pubText(pub), {}, {}, c.runMode);
    ASSERT_EQ(p.code(), 0) << c.runMode;
    const PublicationSettings& s = p.form().publication().settings;
    EXPECT_EQ(s.windowStyle, c.style) << c.runMode;
    EXPECT_EQ(s.windowProps, c.props) << c.runMode;
    EXPECT_EQ(s.windowOrder, c.order) << c.runMode;
    EXPECT_EQ(s.noCtrlAltDel, c.noCtrlAltDel) << c.runMode;
    EXPECT_EQ(p.form().publication().pages.currentIndex(), c.startPage) << c.runMode;
  }
}

// Only mode 3 together with MouseExit=Yes leaves a blank override cursor.
TEST(SaverRunMode, RunningWithMouseExitHidesThePointer) {
  struct Case {
    int runMode;
    const char* mouseExit;
    bool blank;
  } cases[] = {{3, "Yes", true}, {3, "No", false}, {1, "Yes", false}, {0, "Yes", false}};
  for (const Case& c : cases) {
    Played p(pubText({std::string("MouseExit=") + c.mouseExit, "ShowErrors=No", "NewPage=Uno"}), {}, {}, c.runMode);
    ASSERT_EQ(p.code(), 0);
    prepareSaverWindow(p.form(), c.runMode, 0);
    const QCursor* cursor = QApplication::overrideCursor();
    EXPECT_EQ(cursor && cursor->shape() == Qt::BlankCursor, c.blank) << c.runMode << c.mouseExit;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    windows::TPopUpPalette::setCloseOnMouseMove(false);
  }
}

// Commands that show a wait cursor for a while take down only their own: the hidden pointer of
// a running screen saver stays hidden after a mail went out or failed.
TEST(SaverRunMode, ThePointerStaysHiddenAfterCommandsWithAWaitCursor) {
  // Running mode with MouseExit=Yes, so the blank pointer is in place before any mail is sent.
  Played p(pubText({"MouseExit=Yes", "ShowErrors=No", "NewPage=Uno"}), {}, {}, 3);
  ASSERT_EQ(p.code(), 0);
  prepareSaverWindow(p.form(), 3, 0);
  services::testing::SmtpServer smtp;
  struct Case {
    const char* what;
    std::string port;
    bool sent;
  } cases[] = {{"accepted", std::to_string(smtp.port()), true}, {"no server", "1", false}};
  for (const Case& c : cases) {
    // [err] copies LastError straight after SendMail, so an empty [err] means the mail went out.
    p.run("SetVar \"[MailServer]\" \"127.0.0.1\"~SetVar \"[MailPort]\" \"" + c.port +
          "\"~SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"~SetVar \"[err]\" \"[LastError]\"");
    EXPECT_EQ(p.var("[err]").empty(), c.sent) << c.what << ": " << p.var("[err]");
    const QCursor* cursor = QApplication::overrideCursor();
    EXPECT_TRUE(cursor && cursor->shape() == Qt::BlankCursor) << c.what;
  }
  // Neither the sent mail nor the failed one may leave the form's abort flag set.
  EXPECT_FALSE(p.form().abortFlag());
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  windows::TPopUpPalette::setCloseOnMouseMove(false);
}

// A screen saver's container (a program, not a package) with a red preview picture of 40 × 30,
// or none.
QString writeSaverContainer(const QString& path, bool withPreview) {
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  red.save(&buf, "PNG");
  ContainerHeader h;
  // A program container rather than a package, in screen-saver mode, as the saver processes below
  // open it with /R.
  h.isPackage = false;
  h.applicationMode = kAppScreenSaver;
  // The picture entry is stored in both versions, so a missing header name alone is what leaves a
  // container without a preview.
  if (withPreview) h.previewImage = "vista.png";
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = "ShowErrors=No\r\nNewPage=Uno\r\n";
  PackEntry pic;
  pic.name = "vista.png";
  // The entry is of kind other, not picture, so the preview is found only through the header's
  // name.
  pic.kind = kKindOther;
  pic.data = png;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  QString err;
  EXPECT_TRUE(writeContainer(f, h, {pub, pic}, &err)) << err.toStdString();
  return path;
}

TEST(SaverPreview, ThePictureTheHeaderNames) {
  ensureApp();
  QTemporaryDir dir;
  const QImage img = previewImageOf(writeSaverContainer(dir.filePath("con.exe"), true));
  ASSERT_EQ(img.size(), QSize(40, 30));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_TRUE(previewImageOf(writeSaverContainer(dir.filePath("sin.exe"), false)).isNull());
  // A path with no file behind it also gives a null image.
  EXPECT_TRUE(previewImageOf(dir.filePath("nada.exe")).isNull());
}

// The player started as "saver.scr /R container params…" in dir.
class SaverProcess {
 public:
  // The link is made once for each dir, and later processes in the same dir reuse it.
  SaverProcess(const QTemporaryDir& dir, const QString& container, const QStringList& params) {
    const QString link = dir.filePath("saver.scr");
    if (!QFile::exists(link)) EXPECT_TRUE(QFile::link(kPlayer, link));
    proc.start(link, QStringList{"/R", container} + params);
    EXPECT_TRUE(proc.waitForStarted(10000));
  }
  // A player still running when the test ends is killed, so none outlives the test.
  ~SaverProcess() {
    if (proc.state() != QProcess::NotRunning) {
      proc.kill();
      proc.waitForFinished(5000);
    }
  }
  QProcess proc;
};

TEST(SaverPreview, ChangingThePasswordDoesNothing) {
  QTemporaryDir dir;
  const QString con = writeSaverContainer(dir.filePath("con.exe"), true);
  SaverProcess s(dir, con, {"/a", "77"});
  ASSERT_TRUE(s.proc.waitForFinished(10000));
  // Mode 5, with 77 as its window, ends by itself with 0. No "dialog:" marker on stderr means no
  // dialog was shown.
  EXPECT_EQ(s.proc.exitCode(), 0);
  EXPECT_FALSE(s.proc.readAllStandardError().contains("dialog:"));
}

TEST(SaverPreviewOnX11, DrawsIntoTheWindowAndEndsWithIt) {
  if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (screensaver_preview_on_x11)";
  ensureApp();
  QTemporaryDir dir;
  const QString con = writeSaverContainer(dir.filePath("con.exe"), true);
  auto host = std::make_unique<QWidget>();
  // A native window gives a real X window id, which the other process can draw into.
  host->setAttribute(Qt::WA_NativeWindow);
  host->setGeometry(50, 50, 160, 120);
  // A blue background, so red can only come from the preview.
  host->setStyleSheet("background: blue");
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  SaverProcess s(dir, con, {"/p", QString::number(host->winId())});
  // The red picture fills the window, scaled.
  auto colourAt = [&](int x, int y) {
    return QGuiApplication::primaryScreen()->grabWindow(host->winId()).toImage().pixelColor(x, y);
  };
  // The wait polls for up to 10 s because the other process draws in its own time. The corners
  // (2,2) and (157,117) of the 160 × 120 window then show the 40 × 30 picture scaled to fill it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(80, 60) == QColor(Qt::red); }, 10000));
  EXPECT_EQ(colourAt(2, 2), QColor(Qt::red));
  EXPECT_EQ(colourAt(157, 117), QColor(Qt::red));
  EXPECT_EQ(s.proc.state(), QProcess::Running);
  // The window grows: the preview follows it.
  host->resize(240, 180);
  // (230,170) lies outside the old 160 × 120 area, so red there means the preview redrew at the
  // new size.
  EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(230, 170) == QColor(Qt::red); }, 10000));
  // The window goes: the preview ends by itself.
  host.reset();
  EXPECT_TRUE(s.proc.waitForFinished(10000)) << s.proc.readAllStandardError().toStdString();
  // A normal exit with 0 shows the player left on its own when the window went, rather than being
  // killed.
  EXPECT_EQ(s.proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(s.proc.exitCode(), 0);
}

TEST(SaverPreviewOnX11, TheRootWindowAndWindowsThatDoNotExist) {
  if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (screensaver_preview_on_x11)";
  ensureApp();
  QTemporaryDir dir;
  const QString withPicture = writeSaverContainer(dir.filePath("con.exe"), true);
  const QString without = writeSaverContainer(dir.filePath("sin.exe"), false);
  // No such window (and an X error on the way): it says so and ends with 1.
  {
    // 4190000 is taken as an id with no window behind it on this server.
    SaverProcess s(dir, withPicture, {"/p", "4190000"});
    ASSERT_TRUE(s.proc.waitForFinished(10000));
    EXPECT_EQ(s.proc.exitCode(), 1);
    EXPECT_TRUE(s.proc.readAllStandardError().contains("no existe")) << "no message";
  }
  // Without a picture the window is covered black.
  {
    QWidget host;
    host.setAttribute(Qt::WA_NativeWindow);
    host.setGeometry(10, 10, 100, 80);
    host.setStyleSheet("background: blue");
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    SaverProcess s(dir, without, {"/p", QString::number(host.winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] {
      // The centre (50,40) of the 100 × 80 window must turn black.
      return QGuiApplication::primaryScreen()->grabWindow(host.winId()).toImage().pixelColor(50, 40) == QColor(Qt::black);
    }, 10000));
  }
  // The root window: covered by the picture until the preview is ended.
  QProcess info;
  info.start("xwininfo", {"-root"});
  ASSERT_TRUE(info.waitForFinished(10000));
  const QByteArray out = info.readAllStandardOutput();
  const qsizetype at = out.indexOf("Window id: ");
  ASSERT_GE(at, 0) << out.toStdString();
  bool ok = false;
  // The id is the text after the 11 characters of "Window id: ", read in base 16.
  const qulonglong root = out.mid(at + 11).split(' ').front().toULongLong(&ok, 16);
  ASSERT_TRUE(ok) << out.toStdString();
  SaverProcess s(dir, withPicture, {"/p", QString::number(root)});
  QScreen* screen = QGuiApplication::primaryScreen();
  auto centre = [&] {
    // grabWindow(0) grabs the whole screen, so its centre is checked.
    const QImage shot = screen->grabWindow(0).toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return centre() == QColor(Qt::red); }, 10000));
  // The preview keeps running over the root window; SaverProcess's destructor ends it.
  EXPECT_EQ(s.proc.state(), QProcess::Running);
}

TEST(SaverPreviewOnX11, ConfigurationIsOwnedByTheWindowActiveAtTheStart) {
  if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (screensaver_preview_on_x11)";
  ensureApp();
  QWidget owner;
  owner.setAttribute(Qt::WA_NativeWindow);
  owner.setGeometry(0, 0, 200, 100);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  // No window manager runs here: the test says which window is active, as one would.
  QProcess xprop;
  // The property is set as 32-bit cardinal on the root window, in the way a window manager would
  // record the active window.
  xprop.start("xprop", {"-root", "-f", "_NET_ACTIVE_WINDOW", "32c", "-set", "_NET_ACTIVE_WINDOW",
                        QString::number(owner.winId())});
  ASSERT_TRUE(xprop.waitForFinished(10000));
  const platform::x11::WindowId active = platform::x11::activeWindow();
  EXPECT_EQ(active, owner.winId());
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "NewPage=Config"}), {}, {}, 2);
  ASSERT_EQ(p.code(), 0);
  // In mode 2, with the owner's id, the form's window becomes transient for the owner.
  prepareSaverWindow(p.form(), 2, active);
  QWindow* handle = static_cast<QWidget&>(p.form()).windowHandle();
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle->transientParent(), nullptr);
  EXPECT_EQ(handle->transientParent()->winId(), owner.winId());
  EXPECT_EQ(p.form().publication().pages.currentIndex(), 2);  // the "Config" page
  // The property is removed so that later tests on this server find no active window, which
  // activeWindow() reports as 0.
  xprop.start("xprop", {"-root", "-remove", "_NET_ACTIVE_WINDOW"});
  xprop.waitForFinished(10000);
  EXPECT_EQ(platform::x11::activeWindow(), 0ul);
}

}  // namespace
