// The player's windows on a real X server: under a stacking window manager (openbox, started by
// the tests) the frames it draws count for placement, titles are the publication's own, the
// window order keeps the windows scripts know, full screen covers the screen and dialogs take
// the keyboard; without a window manager (a kiosk) every dialog still gets the keys typed.
// What the windows are is read from the X server with the X utilities, not from Qt.
#include "played_fixture.h"
#include "publication/container.h"
#include "publication/container_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

// ---- the X server seen through the X utilities ----------------------------------------------

// A program's standard output, or "" when it cannot run or fails (also before the application
// object exists: the window manager is looked for before it).
QString output(const QString& program, const QStringList& args) {
  QString command = QStringLiteral("LC_ALL=C.UTF-8 ") + program;
  for (QString a : args) command += QStringLiteral(" '") + a.replace('\'', QStringLiteral("'\\''")) + '\'';
  FILE* pipe = ::popen((command + QStringLiteral(" 2>/dev/null")).toUtf8().constData(), "r");
  if (!pipe) return {};
  QByteArray out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, qsizetype(n));
  return ::pclose(pipe) == 0 ? QString::fromUtf8(out) : QString();
}

bool toolsThere() {
  for (const char* tool : {"xprop", "xwininfo", "xdotool"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
  return true;
}

QString idText(qulonglong id) { return QStringLiteral("0x") + QString::number(id, 16); }

// A window's client rectangle on the screen and whether it is viewable.
struct Client {
  QRect rect;
  bool viewable = false;
  bool exists = false;
};

Client clientOf(qulonglong id) {
  Client c;
  const QString text = output("xwininfo", {"-id", idText(id)});
  if (text.isEmpty()) return c;
  auto number = [&](const char* label) {
    QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
    return re.match(text).captured(1).toInt();
  };
  c.exists = true;
  c.rect = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
  c.viewable = text.contains("IsViewable");
  return c;
}

// The numbers of a CARDINAL property ("" id: the root window); empty when it is not set.
QList<int> cardinals(qulonglong id, const char* property) {
  QStringList args = id ? QStringList{"-id", idText(id)} : QStringList{"-root"};
  const QString text = output("xprop", args << QString::fromLatin1(property));
  const qsizetype eq = text.indexOf('=');
  QList<int> out;
  if (eq < 0) return out;
  for (const QString& part : text.mid(eq + 1).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int n = part.trimmed().toInt(&ok, 0);
    if (ok) out << n;
  }
  return out;
}

// The text of a property after "= " ("" when unset); a window property ("(WINDOW): window id #
// 0x...") gives what follows its type.
QString propertyText(qulonglong id, const char* property) {
  QStringList args = id ? QStringList{"-id", idText(id)} : QStringList{"-root"};
  const QString text = output("xprop", args << QString::fromLatin1(property));
  if (const qsizetype eq = text.indexOf('='); eq >= 0) return text.mid(eq + 1).trimmed();
  const qsizetype typed = text.indexOf(QStringLiteral("): "));
  return typed < 0 || text.contains(QStringLiteral("not found")) ? QString() : text.mid(typed + 3).trimmed();
}

// Left, right, top, bottom of the window manager's frame (all 0 when it has none).
QMargins extentsOf(qulonglong id) {
  const QList<int> e = cardinals(id, "_NET_FRAME_EXTENTS");
  return e.size() == 4 ? QMargins(e[0], e[2], e[1], e[3]) : QMargins();
}

// The window's outer rectangle: its client with the frame around it.
QRect frameOf(qulonglong id) { return clientOf(id).rect.marginsAdded(extentsOf(id)); }

// The work area the window manager gives (the whole screen without one).
QRect workArea() {
  const QList<int> w = cardinals(0, "_NET_WORKAREA");
  if (w.size() >= 4) return QRect(w[0], w[1], w[2], w[3]);
  const QString text = output("xwininfo", {"-root"});
  QRegularExpression re(QStringLiteral("-geometry (\\d+)x(\\d+)"));
  const auto m = re.match(text);
  return QRect(0, 0, m.captured(1).toInt(), m.captured(2).toInt());
}

// The window's title as the window manager shows it.
std::string titleOf(qulonglong id) {
  QString t = output("xdotool", {"getwindowname", QString::number(id)});
  if (t.endsWith('\n')) t.chop(1);
  return t.toStdString();
}

// The _NET_WM_STATE atoms of a window.
QStringList statesOf(qulonglong id) {
  QStringList out;
  for (const QString& s : propertyText(id, "_NET_WM_STATE").split(',', Qt::SkipEmptyParts)) out << s.trimmed();
  return out;
}

qulonglong activeWindow() {
  const QString t = propertyText(0, "_NET_ACTIVE_WINDOW");
  const qsizetype hash = t.indexOf('#');
  return hash < 0 ? 0 : t.mid(hash + 1).trimmed().toULongLong(nullptr, 0);
}

qulonglong focusWindow() { return output("xdotool", {"getwindowfocus"}).trimmed().toULongLong(); }

// Waits (events going on) until done() or ms passed.
template <typename F>
bool waitFor(F done, int ms = 10000) {
  return QTest::qWaitFor(done, ms);
}

// Waits until the window manager has framed a window and Qt has seen its place: its client and
// frame stay the same for a few looks.
void settleFrame(qulonglong id) {
  QRect last;
  int same = 0;
  waitFor([&] {
    const QRect now = frameOf(id);
    same = now == last ? same + 1 : 0;
    last = now;
    return same >= 3;
  }, 5000);
  QTest::qWait(50);
}

// ---- openbox, started for the tests of a window manager -------------------------------------

pid_t gWindowManager = 0;

void stopWindowManager() {
  if (gWindowManager <= 0) return;
  ::kill(gWindowManager, SIGTERM);
  ::waitpid(gWindowManager, nullptr, 0);
  gWindowManager = 0;
}

bool windowManagerUp() {
  const QString check = propertyText(0, "_NET_SUPPORTING_WM_CHECK");
  return check.contains("0x") && propertyText(0, "_NET_SUPPORTED").contains("_NET_FRAME_EXTENTS");
}

// Starts openbox on the display once, before the first window of the process; its own
// configuration folder keeps the user's out.
bool startWindowManager() {
  static bool started = [] {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) return false;
    static QTemporaryDir home;
    const QByteArray path = openbox.toLocal8Bit();
    const QByteArray config = home.path().toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
      ::execl(path.constData(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return false;
    gWindowManager = pid;
    std::atexit(stopWindowManager);
    QElapsedTimer t;
    t.start();
    while (!windowManagerUp() && t.elapsed() < 15000) ::usleep(100 * 1000);
    return windowManagerUp();
  }();
  return started;
}

// Publication lines with a page holding two containers, Box (120 x 80) and Box2 (90 x 60).
std::vector<std::string> withBoxes(std::vector<std::string> header) {
  header.insert(header.begin(), "ShowErrors=No");
  for (const char* l : {"NewPage=Uno", "PageColor=16777215", "ObjectType=21", "Name=Box", "X=20", "Y=20", "W=120",
                        "H=80", "LineWidth=0", "FillColor=255", "ContainerBegin", "ContainerEnd", "ObjectType=21",
                        "Name=Box2", "X=160", "Y=20", "W=90", "H=60", "LineWidth=0", "FillColor=65280",
                        "ContainerBegin", "ContainerEnd"})
    header.push_back(l);
  return header;
}

qulonglong handleVar(Played& p, const char* name) { return std::stoull("0" + p.var(name)); }

class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("RIVAZE_WM_TESTS"))
      GTEST_SKIP() << "runs under a window manager of its own (ctest -R window_manager_on_x11)";
    ASSERT_TRUE(toolsThere()) << "xprop, xwininfo and xdotool are needed";
    ASSERT_TRUE(startWindowManager()) << "openbox did not start";
    ensureApp();
  }
};

// WindowPos places the frame the window manager draws, by its size, in the work area, and the
// window variables tell the frame.
TEST_F(UnderWindowManager, WindowPosPlacesTheFrameInTheWorkArea) {
  struct Case { int pos, h, v; };  // -1 left or top, 0 centre, 1 right or bottom
  const Case cases[] = {{0, 0, 0}, {3, -1, -1}, {8, 1, 1}, {5, -1, 1}, {7, 1, 0}, {1, 0, -1}};
  const QRect work = workArea();
  for (const Case& c : cases) {
    Played p(withBoxes({"Title=Colocada", "ScreenWidth=300", "ScreenHeight=200", "WindowProps=63",
                        "WindowPos=" + std::to_string(c.pos)}));
    ASSERT_EQ(p.code(), 0);
    const qulonglong id = p.form().winId();
    settleFrame(id);
    const QMargins m = extentsOf(id);
    ASSERT_GT(m.top(), 0) << "the window manager drew no title bar";
    const QRect f = frameOf(id);
    auto along = [](int where, int start, int length, int size) {
      return where < 0 ? start : where > 0 ? start + length - size : start + (length - size) / 2;
    };
    const std::string at = "WindowPos " + std::to_string(c.pos);
    EXPECT_EQ(clientOf(id).rect.size(), QSize(300, 200)) << at;
    EXPECT_EQ(f.x(), along(c.h, work.x(), work.width(), f.width())) << at;
    EXPECT_EQ(f.y(), along(c.v, work.y(), work.height(), f.height())) << at;
    EXPECT_EQ(p.var("[WindowLeft]"), std::to_string(f.x())) << at;
    EXPECT_EQ(p.var("[WindowTop]"), std::to_string(f.y())) << at;
    EXPECT_EQ(p.var("[WindowWidth]"), std::to_string(f.width())) << at;
    EXPECT_EQ(p.var("[WindowHeight]"), std::to_string(f.height())) << at;
  }
}

// A window that does not move (WindowProps without 4) stays where it was placed once the window
// manager has framed it.
TEST_F(UnderWindowManager, ALockedWindowStaysWhereItWasPlaced) {
  const QRect work = workArea();
  Played p(withBoxes({"Title=Fija", "ScreenWidth=300", "ScreenHeight=200", "WindowProps=11", "WindowPos=0"}));
  ASSERT_EQ(p.code(), 0);
  const qulonglong id = p.form().winId();
  settleFrame(id);
  QTest::qWait(300);
  const QRect f = frameOf(id);
  EXPECT_EQ(f.x(), work.x() + (work.width() - f.width()) / 2);
  EXPECT_EQ(f.y(), work.y() + (work.height() - f.height()) / 2);
}

// Custom windows: x, y put the frame's corner at that point of the publication area; -1 centres
// the frame on the monitor.
TEST_F(UnderWindowManager, CustomWindowsPlaceTheirFrame) {
  Played p(withBoxes({"Title=Ventanas", "ScreenWidth=400", "ScreenHeight=300", "WindowPos=3"}));
  ASSERT_EQ(p.code(), 0);
  settleFrame(p.form().winId());
  const QRect work = workArea();
  const int pubLeft = std::stoi(p.var("[PubLeft]")), pubTop = std::stoi(p.var("[PubTop]"));
  struct Case { const char* box; const char* options; int x, y; QSize client; };
  const Case cases[] = {
      {"Box", "", -1, -1, {120, 80}},
      {"Box2", "", 30, 40, {90, 60}},
  };
  for (const Case& c : cases) {
    p.run("CustomWindow \"Ventana\" \"" + std::to_string(c.x) + "\" \"" + std::to_string(c.y) + "\" \"" + c.box +
          "\" \"" + c.options + "\"");
    const qulonglong id = handleVar(p, (std::string("[") + c.box + ".WinHandle]").c_str());
    ASSERT_NE(id, 0u) << c.box;
    settleFrame(id);
    ASSERT_GT(extentsOf(id).top(), 0) << c.box << ": no title bar";
    const QRect f = frameOf(id);
    EXPECT_EQ(clientOf(id).rect.size(), c.client) << c.box;
    if (c.x == -1) {
      EXPECT_EQ(f.x(), work.x() + work.width() / 2 - f.width() / 2) << c.box;
      EXPECT_EQ(f.y(), work.y() + work.height() / 2 - f.height() / 2) << c.box;
    } else {
      EXPECT_EQ(f.topLeft(), QPoint(pubLeft + c.x, pubTop + c.y)) << c.box;
    }
  }
  p.run("CloseCustomWindow \"\"");
  p.settle();
}

// Titles are exactly what the publication says: the main window's, a custom window's (a tool
// window's with its leading space), also after [AppTitle] changes the application title.
TEST_F(UnderWindowManager, TitlesAreThePublicationsOwn) {
  Played p(withBoxes({"Title=Mi publicaci\xf3n", "ScreenWidth=400", "ScreenHeight=300"}));
  ASSERT_EQ(p.code(), 0);
  const qulonglong main = p.form().winId();
  settleFrame(main);
  EXPECT_EQ(titleOf(main), "Mi publicaci\u00f3n");
  p.run("CustomWindow \"Ventana centrada\" \"-1\" \"-1\" \"Box\" \"\"");
  p.run("CustomWindow \"Herramientas\" \"0\" \"0\" \"Box2\" \"ToolWindow\"");
  p.settle();
  EXPECT_EQ(titleOf(handleVar(p, "[Box.WinHandle]")), "Ventana centrada");
  EXPECT_EQ(titleOf(handleVar(p, "[Box2.WinHandle]")), " Herramientas");
  p.run("SetVar \"[AppTitle]\" \"Otra aplicaci\xf3n\"");
  p.run("CloseCustomWindow \"Box\"");
  p.settle();
  p.run("CustomWindow \"Ventana centrada\" \"-1\" \"-1\" \"Box\" \"\"");
  p.settle();
  EXPECT_EQ(titleOf(main), "Mi publicaci\u00f3n");
  EXPECT_EQ(titleOf(handleVar(p, "[Box.WinHandle]")), "Ventana centrada");
  EXPECT_EQ(titleOf(handleVar(p, "[Box2.WinHandle]")), " Herramientas");
  p.run("CloseCustomWindow \"\"");
  p.settle();
}

// [WindowOrder] changes the state the window manager keeps (_NET_WM_STATE_ABOVE / _BELOW) of the
// windows scripts know: [WinHandle] and a custom window's handle stay the shown windows.
TEST_F(UnderWindowManager, WindowOrderKeepsTheWindowsScriptsKnow) {
  Played p(withBoxes({"Title=Orden", "ScreenWidth=300", "ScreenHeight=200"}));
  ASSERT_EQ(p.code(), 0);
  p.run("CustomWindow \"Caja\" \"0\" \"0\" \"Box\" \"\"");
  const qulonglong main = handleVar(p, "[WinHandle]"), box = handleVar(p, "[Box.WinHandle]");
  ASSERT_NE(main, 0u);
  ASSERT_NE(box, 0u);
  settleFrame(main);
  struct Case { const char* order; bool above, below, boxAbove; };
  const Case cases[] = {{"OnTop", true, false, true},
                        {"OnBottom", false, true, false},
                        {"Normal", false, false, false},
                        {"OnTop", true, false, true},
                        {"Normal", false, false, false}};
  for (const Case& c : cases) {
    p.run(std::string("SetVar \"[WindowOrder]\" \"") + c.order + "\"");
    EXPECT_EQ(p.var("[WindowOrder]"), c.order);
    EXPECT_EQ(handleVar(p, "[WinHandle]"), main) << c.order;
    EXPECT_EQ(handleVar(p, "[Box.WinHandle]"), box) << c.order;
    const bool settled = waitFor([&] {
      const QStringList s = statesOf(main), b = statesOf(box);
      return s.contains("_NET_WM_STATE_ABOVE") == c.above && s.contains("_NET_WM_STATE_BELOW") == c.below &&
             b.contains("_NET_WM_STATE_ABOVE") == c.boxAbove;
    }, 5000);
    EXPECT_TRUE(settled) << c.order << ": main " << statesOf(main).join(' ').toStdString() << "; box "
                         << statesOf(box).join(' ').toStdString();
    EXPECT_TRUE(clientOf(main).viewable) << c.order << ": [WinHandle] is not a shown window";
    EXPECT_TRUE(clientOf(box).viewable) << c.order << ": [Box.WinHandle] is not a shown window";
  }
  p.run("CloseCustomWindow \"\"");
  p.settle();
}

// Full screen (style 1) covers the screen and the work area style (3) the work area, both
// without a frame; the window manager adds none.
TEST_F(UnderWindowManager, FullScreenStylesHaveNoFrame) {
  const QString root = output("xwininfo", {"-root"});
  QRegularExpression re(QStringLiteral("-geometry (\\d+)x(\\d+)"));
  const auto m = re.match(root);
  const QRect screen(0, 0, m.captured(1).toInt(), m.captured(2).toInt());
  for (int style : {1, 3}) {
    Played p(withBoxes({"Title=Pantalla", "ScreenWidth=300", "ScreenHeight=200",
                        "WindowStyle=" + std::to_string(style)}));
    ASSERT_EQ(p.code(), 0);
    const qulonglong id = p.form().winId();
    settleFrame(id);
    const Client c = clientOf(id);
    EXPECT_TRUE(c.viewable) << style;
    EXPECT_EQ(c.rect, style == 1 ? screen : workArea()) << "style " << style;
    EXPECT_EQ(extentsOf(id), QMargins()) << "style " << style;
  }
}

// The main window is the active one once shown; a custom window shown is brought to the front
// with the keyboard, and the main window gets it back when that closes.
TEST_F(UnderWindowManager, ShownWindowsTakeTheFocus) {
  Played p(withBoxes({"Title=Foco", "ScreenWidth=300", "ScreenHeight=200"}));
  ASSERT_EQ(p.code(), 0);
  const qulonglong main = p.form().winId();
  settleFrame(main);
  EXPECT_TRUE(waitFor([&] { return activeWindow() == main; }, 5000)) << std::hex << activeWindow();
  p.run("CustomWindow \"Caja\" \"-1\" \"-1\" \"Box\" \"\"");
  const qulonglong box = handleVar(p, "[Box.WinHandle]");
  EXPECT_TRUE(waitFor([&] { return activeWindow() == box; }, 5000)) << std::hex << activeWindow();
  p.run("CloseCustomWindow \"Box\"");
  EXPECT_TRUE(waitFor([&] { return activeWindow() == main; }, 5000)) << std::hex << activeWindow();
}

// ---- the real player's dialogs, typed into ---------------------------------------------------

// One dialog the test answers: the window of that title (one not answered before), which must
// have the keyboard focus; then the text is typed and the keys pressed.
struct Answer {
  const char* title;
  const char* text;
  std::vector<const char*> keys;
};

struct PlayerRun {
  int exitCode = -1;
  bool ended = false;
  std::string vars;
  std::string failure;  // the first answer that could not be given
  std::string err;
};

// Packs the publication and plays it with the real player (dialogs shown), answering each dialog
// in turn, until it ends or has saved its variables.
PlayerRun playAnswering(const std::vector<std::string>& lines, const std::vector<Answer>& answers) {
  PlayerRun r;
  QTemporaryDir tmp;
  const QString pkg = tmp.filePath("dialogs.pkg");
  if (!writePublicationPackage(pkg, pubText(lines))) {
    r.failure = "cannot write the package";
    return r;
  }
  QProcess player;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("FOLVANE_HEADLESS");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", tmp.path());
  env.insert("FOLVANE_REGISTRY_DIR", tmp.filePath("registry"));
  player.setProcessEnvironment(env);
  player.setWorkingDirectory(tmp.path());
  player.start(kPlayer, {"/R", pkg});
  if (!player.waitForStarted(10000)) {
    r.failure = "cannot start the player";
    return r;
  }
  const QString pid = QString::number(player.processId());
  std::set<qulonglong> answered;
  for (const Answer& a : answers) {
    qulonglong id = 0;
    const QString pattern = QStringLiteral("^") + QRegularExpression::escape(QString::fromUtf8(a.title)) + "$";
    // The player's shown windows of that title ("--all": xdotool's conditions are otherwise alternatives).
    const auto dialogs = [&] {
      return output("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name", pattern});
    };
    waitFor([&] {
      for (const QString& line :
           dialogs().split('\n', Qt::SkipEmptyParts))
        if (!answered.count(line.toULongLong())) id = line.toULongLong();
      return id != 0 || player.state() == QProcess::NotRunning;
    }, 20000);
    if (!id) {
      r.failure = std::string("no dialog \"") + a.title + "\" showed";
      break;
    }
    answered.insert(id);
    if (!waitFor([&] { return focusWindow() == id; }, 5000)) {
      const QString holder = QString::number(focusWindow());
      r.failure = std::string("the dialog \"") + a.title + "\" has no keyboard focus (" + holder.toStdString() +
                  " \"" + output("xdotool", {"getwindowname", holder}).trimmed().toStdString() + "\" has it; found " +
                  dialogs().simplified().toStdString() + ")";
      break;
    }
    QTest::qWait(100);
    if (a.text && *a.text) output("xdotool", {"type", "--delay", "30", QString::fromUtf8(a.text)});
    for (const char* k : a.keys) output("xdotool", {"key", QString::fromLatin1(k)});
  }
  // The publication ends, or saves its variables (then it is stopped here).
  const QString saved = tmp.filePath("result.vars");
  waitFor([&] { return player.state() == QProcess::NotRunning || QFile::exists(saved); },
          r.failure.empty() ? 20000 : 2000);
  QTest::qWait(200);
  r.ended = player.state() == QProcess::NotRunning || player.waitForFinished(500);
  if (!r.ended) {
    player.kill();
    player.waitForFinished(5000);
  }
  r.exitCode = player.exitCode();
  r.err = player.readAllStandardError().toStdString();
  QFile vars(tmp.filePath("result.vars"));
  if (vars.open(QIODevice::ReadOnly)) r.vars = vars.readAll().toStdString();
  return r;
}

// The dialogs of a start: a wrong password and its error box; the right password, an input
// box and a message box; a message box over an exclusive custom window; each answered with
// the keyboard only.
void dialogsTakeTheKeyboard(bool overExclusiveWindow) {
  const std::vector<std::string> password = {"Title=Dialogos", "ShowErrors=No", "STARTPASSWORD=clave", "L_OK=Aceptar",
                                             "L_CANCEL=Cancelar", "L_PWORDTITLE=Clave", "L_PWORDMSG=Protegida",
                                             "L_PWORDPROMPT=Clave:", "L_PWORDERROR=Clave incorrecta"};
  {
    SCOPED_TRACE("wrong password, then its error box");
    std::vector<std::string> lines = password;
    lines.insert(lines.end(), {"StartupAction=SaveVariables \"[PubDir]result.vars\"~Exit", "NewPage=Uno"});
    const PlayerRun r = playAnswering(lines, {{"Clave", "mala", {"Return"}}, {"Clave", "", {"Return"}}});
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.ended) << "the player did not end:\n" << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.vars, "");  // the publication never started
  }
  {
    // A publication naming no OK caption: the error box still has its one button for Return.
    SCOPED_TRACE("wrong password, then its error box without an OK caption");
    std::vector<std::string> lines;
    for (const std::string& l : password)
      if (l.rfind("L_OK=", 0) != 0) lines.push_back(l);
    lines.insert(lines.end(), {"StartupAction=SaveVariables \"[PubDir]result.vars\"~Exit", "NewPage=Uno"});
    const PlayerRun r = playAnswering(lines, {{"Clave", "mala", {"Return"}}, {"Clave", "", {"Return"}}});
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.ended) << "the player did not end:\n" << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.vars, "");
  }
  {
    SCOPED_TRACE("right password, an input box, a message box");
    std::vector<std::string> lines = password;
    lines.insert(lines.end(), {"StartupAction=SetVar \"[n]\" \"\"~InputBox \"Pregunta\" \"Nombre\" \"[n]\"~"
                               "MessageBox \"Saludo\" \"Hola [n]\" \"Si|No\" \"[r]\"~"
                               "SaveVariables \"[PubDir]result.vars\"~Exit",
                               "NewPage=Uno"});
    const PlayerRun r = playAnswering(lines, {{"Clave", "CLAVE", {"Return"}},
                                            {"Pregunta", "Ana", {"Return"}},
                                            {"Saludo", "", {"Tab", "space"}}});
    EXPECT_EQ(r.failure, "");
    EXPECT_NE(r.vars.find("n=Ana\r\n"), std::string::npos) << r.vars << r.err;
    EXPECT_NE(r.vars.find("r=2\r\n"), std::string::npos) << r.vars;
  }
  if (overExclusiveWindow) {
    SCOPED_TRACE("a message box over an exclusive custom window");
    const std::vector<std::string> lines = {
        "Title=Dialogos", "ShowErrors=No",
        "StartupAction=CustomWindow \"Exclusiva\" \"-1\" \"-1\" \"Box\" \"Exclusive\"~"
        "SaveVariables \"[PubDir]result.vars\"~Exit",
        "SubroutineAction=:Box_OnOpen~MessageBox \"Encima\" \"Sobre la ventana\" \"Bien|Mal\" \"[r]\"~"
        "CloseCustomWindow \"Box\"~Return",
        "NewPage=Uno", "ObjectType=21", "Name=Box", "X=20", "Y=20", "W=120", "H=80", "LineWidth=0",
        "FillColor=255", "ContainerBegin", "ContainerEnd"};
    const PlayerRun r = playAnswering(lines, {{"Encima", "", {"Tab", "Return"}}});
    EXPECT_EQ(r.failure, "");
    EXPECT_NE(r.vars.find("r=2\r\n"), std::string::npos) << r.vars << r.err;
  }
}

// Without a window manager, as kiosks run: nothing gives a window the focus but the player.
TEST(WithoutWindowManager, DialogsTakeTheKeyboard) {
  if (!qEnvironmentVariableIsSet("RIVAZE_X11_TESTS") || qEnvironmentVariableIsSet("RIVAZE_WM_TESTS"))
    GTEST_SKIP() << "runs on a bare X server of its own (ctest -R dialog_focus_on_x11)";
  ASSERT_TRUE(toolsThere()) << "xprop, xwininfo and xdotool are needed";
  ensureApp();
  ASSERT_FALSE(windowManagerUp()) << "a window manager runs on this display";
  dialogsTakeTheKeyboard(false);
}

TEST_F(UnderWindowManager, DialogsTakeTheKeyboard) { dialogsTakeTheKeyboard(false); }

// A message box opened by an exclusive custom window's open subroutine, while that window is
// still being mapped: the window, activated by Qt once mapped, must not take the keys from the box.
TEST(WithoutWindowManager, AMessageBoxOverAnExclusiveWindowTakesTheKeyboard) {
  if (!qEnvironmentVariableIsSet("RIVAZE_X11_TESTS") || qEnvironmentVariableIsSet("RIVAZE_WM_TESTS"))
    GTEST_SKIP() << "runs on a bare X server of its own (ctest -R dialog_focus_on_x11)";
  ASSERT_TRUE(toolsThere()) << "xprop, xwininfo and xdotool are needed";
  ensureApp();
  dialogsTakeTheKeyboard(true);
}

}  // namespace
