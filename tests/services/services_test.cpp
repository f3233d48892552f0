// Programs: the command-line splitter, desktop entries, the launcher's plans, processes, the
// process list, and the commands through a runtime.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "script/cmd_common.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "platform/winpath.h"
#include "services/argv.h"
#include "services/desktop_apps.h"
#include "services/launcher.h"
#include "services/process.h"
#include "services/process_list.h"
#include "services/programs.h"

namespace rivaze::services {
namespace {

// One application object for the whole program (processes are watched through its loop).
QCoreApplication& app() {
  // The statics keep argc and argv alive as long as the application, which QCoreApplication
  // requires; the object is created on the first call and never deleted.
  static int argc = 1;
  static char name[] = "test_services";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

// Handles events for ms milliseconds.
void spin(int ms) {
  QEventLoop loop;
  // The timer always quits the loop, so spin returns after about ms even when no other event
  // arrives.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Writes a file (folders made), optionally executable.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  // The folders are made before open, so nested names such as "ok/xdg-open" can be written in one
  // call.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

TEST(CommandLine, SplitsTheWindowsWay) {
  struct Case { const char* text; std::vector<std::string> args; };
  const Case cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"two words\" x", {"two words", "x"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\\\\\"b c\"", {"a\\b c"}},            // 2 backslashes + quote: one backslash, the quote groups
      {"a\\\"b", {"a\"b"}},                     // 1 backslash + quote: a literal quote
      {"C:\\dir\\ file", {"C:\\dir\\", "file"}},  // backslashes not before a quote stay
      {"\"unclosed text", {"unclosed text"}},
      {"x&y;z %PATH%", {"x&y;z", "%PATH%"}},    // nothing is special but quotes and blanks
  };
  // Only quotes, blanks and backslashes before a quote are special. A doubled quote inside quotes
  // gives one quote, 2n backslashes before a quote give n backslashes with the quote still
  // grouping, and 2n+1 give n backslashes and a literal quote.
  for (const Case& c : cases) EXPECT_EQ(splitWindowsCommandLine(c.text), c.args) << c.text;
}

TEST(DesktopEntries, ExecLinesExpandForOneTarget) {
  struct Case { const char* exec; bool ok; std::vector<std::string> argv; };
  const Case cases[] = {
      {"viewer %f", true, {"viewer", "/p/a b.txt"}},
      {"browser --new %u", true, {"browser", "--new", "file:///p/a%20b.txt"}},
      {"\"/opt/my app/run\" %F --x", true, {"/opt/my app/run", "/p/a b.txt", "--x"}},
      {"tool --icon %i %c", true, {"tool", "--icon", "/p/a b.txt"}},   // no target code: appended
      {"tool 100%%", true, {"tool", "100%", "/p/a b.txt"}},
      {"tool --file=%f", true, {"tool", "--file=/p/a b.txt"}},
      {"\"unclosed %f", false, {}},
      {"bad\"quote %f", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv;
    // Each Exec line gets both a path and a URL form of the same target: %f and %F take the path,
    // %u takes the URL, %i and %c add nothing here, and %% becomes %. Unbalanced or mid-word
    // quotes and an empty line fail.
    EXPECT_EQ(expandExec(c.exec, "/p/a b.txt", "file:///p/a%20b.txt", argv), c.ok) << c.exec;
    if (c.ok) EXPECT_EQ(argv, c.argv) << c.exec;
  }
}

// A private XDG world: entries, lists and caches the tests write.
struct XdgWorld {
  // The temporary folder removes itself with the object, so no test's entries outlive it.
  QTemporaryDir tmp;
  XdgDirs dirs;
  XdgWorld() {
    dirs.config = {tmp.filePath("config").toStdString()};
    // There is one config folder, and the data folders are searched as "data", then "system".
    dirs.data = {tmp.filePath("data").toStdString(), tmp.filePath("system").toStdString()};
  }
  void entry(const char* folder, const char* id, const char* body) {
    writeFile(tmp.filePath(QString("%1/applications/%2").arg(folder, id)), QByteArray("[Desktop Entry]\nType=Application\n") + body);
  }
};

TEST(DesktopEntries, DefaultApplicationsByTheAssociationLists) {
  XdgWorld w;
  w.entry("system", "viewer.desktop", "Exec=viewer %f\n");
  w.entry("system", "editor.desktop", "Exec=editor %F\n");
  w.entry("system", "hidden.desktop", "Exec=nothing\nHidden=true\n");
  w.entry("system", "browser.desktop", "Exec=browser %u\n");
  writeFile(w.tmp.filePath("system/applications/mimeinfo.cache"),
            "[MIME Cache]\ntext/plain=editor.desktop;\nimage/png=viewer.desktop;\ntext/html=browser.desktop;\n");
  // The default list names a hidden entry and a missing one before viewer.desktop; both are passed
  // over.
  writeFile(w.tmp.filePath("config/mimeapps.list"),
            "[Default Applications]\nimage/png=hidden.desktop;missing.desktop;viewer.desktop;\n"
            "[Added Associations]\ntext/csv=viewer.desktop;\n");
  struct Case { const char* mime; const char* id; };
  const Case cases[] = {
      {"image/png", "viewer.desktop"},   // the first usable of the default list
      {"text/csv", "viewer.desktop"},    // an added association
      {"text/plain", "editor.desktop"},  // the cache
      {"text/x-c++src", "editor.desktop"},  // a parent type's application
      {"application/x-nothing", ""},
  };
  for (const Case& c : cases) {
    // No application found is reported here as an empty id.
    auto app = defaultAppFor(c.mime, w.dirs);
    EXPECT_EQ(app ? app->id : std::string(), c.id) << c.mime;
  }
}

TEST(Launcher, PlansByTheProgramText) {
  // The application object must exist before any process is started or watched.
  app();
  XdgWorld w;
  w.entry("data", "viewer.desktop", "Exec=viewer %f\n");
  w.entry("data", "browser.desktop", "Exec=browser %u\n");
  w.entry("data", "files.desktop", "Exec=files %u\n");
  writeFile(w.tmp.filePath("config/mimeapps.list"),
            "[Default Applications]\ntext/plain=viewer.desktop;\ntext/html=browser.desktop;\n"
            "inode/directory=files.desktop;\n");
  // planLaunch is given no XdgDirs, so the private world goes through the environment.
  // XDG_CONFIG_DIRS names a folder that is never made, so no system settings mix in.
  qputenv("XDG_CONFIG_HOME", w.tmp.filePath("config").toUtf8());
  qputenv("XDG_CONFIG_DIRS", w.tmp.filePath("none").toUtf8());
  qputenv("XDG_DATA_HOME", w.tmp.filePath("data").toUtf8());
  qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");  // where the type database lives
  QTemporaryDir pub;
  writeFile(pub.filePath("notes.txt"), "text\n");
  writeFile(pub.filePath("page.html"), "<html><body>x</body></html>\n");
  writeFile(pub.filePath("tool"), "#!/bin/sh\nexit 0\n", true);
  // Its contents make setup.exe a Windows program (308), while plain.exe has the extension but not
  // such contents (315).
  writeFile(pub.filePath("setup.exe"), "MZ\x90\0\3\0\0\0", true);
  writeFile(pub.filePath("plain.exe"), "not a program");
  QDir().mkpath(pub.filePath("Folder"));
  LaunchContext ctx;
  ctx.containerFolder = pub.path();
  ctx.hostPath = [&](const std::string& w) {
    std::string s = w;
    for (char& ch : s)
      if (ch == '\\') ch = '/';
    return s.rfind("P:/", 0) == 0 ? pub.filePath(QString::fromStdString(s.substr(3))) : QString::fromStdString(s);
  };
  // This is the host folder expected at the start of the argv paths below.
  const std::string dir = pub.path().toStdString();
  struct Case { const char* program; const char* params; int message; std::vector<std::string> argv; };
  const Case cases[] = {
      {"P:\\notes.txt", "-x", 0, {"viewer", dir + "/notes.txt", "-x"}},
      {"P:\\page.html", "", 0, {"browser", "file://" + dir + "/page.html"}},
      {"P:\\Folder\\", "", 0, {"files", dir + "/Folder"}},
      {"P:\\tool", "a \"b c\"", 0, {dir + "/tool", "a", "b c"}},
      {"tool", "", 0, {dir + "/tool"}},                      // bare: the container's folder
      {"tool.exe", "", 0, {dir + "/tool"}},                  // ".exe" also tried without it
      {"P:\\setup.exe", "", 308, {}},                        // a Windows program
      {"P:\\plain.exe", "", 315, {}},                        // a program extension, not a program
      {"P:\\missing.txt", "", 303, {}},
      {"P:\\NoFolder\\", "", 304, {}},
      {"\"\"", "", 303, {}},
      {"bin\\true", "", 0, {"/bin/true"}},       // a folder without a drive: from the drive's root
      {"bin\\no-such-program", "", 303, {}},
  };
  for (const Case& c : cases) {
    LaunchPlan plan = planLaunch(c.program, c.params, ctx);
    EXPECT_EQ(plan.message, c.message) << c.program;
    // The argv is compared only for plans that succeeded.
    if (c.message == 0) EXPECT_EQ(plan.argv, c.argv) << c.program;
  }
  // A bare name is also found in the folder the publication chose as current, and only then.
  QDir().mkpath(pub.filePath("cur"));
  writeFile(pub.filePath("cur/rivaze-cur-tool"), "#!/bin/sh\nexit 0\n", true);
  const std::string cur = pub.filePath("cur").toStdString();
  struct CurCase { const char* currentDir; const char* program; int message; std::vector<std::string> argv; };
  const CurCase curCases[] = {
      {"", "rivaze-cur-tool", 303, {}},
      {"cur", "rivaze-cur-tool", 0, {cur + "/rivaze-cur-tool"}},
      {"cur", "rivaze-cur-tool.exe", 0, {cur + "/rivaze-cur-tool"}},
      {"cur", "RIVAZE-Cur-Tool", 0, {cur + "/rivaze-cur-tool"}},  // in any letter case
      {"cur", "tool", 0, {dir + "/tool"}},  // the container's folder comes first
      {"cur", "missing-cur-tool", 303, {}},
  };
  for (const CurCase& c : curCases) {
    LaunchContext withCur = ctx;
    // From here on, bare names go through platform::toHostPath rather than the P: mapping above.
    withCur.hostPath = [](const std::string& w) { return platform::toHostPath(w); };  // the real mapping
    // An empty currentDir in a case means no current folder, given as a null QString.
    withCur.currentDir = *c.currentDir ? pub.filePath(QString::fromLatin1(c.currentDir)) : QString();
    LaunchPlan plan = planLaunch(c.program, "", withCur);
    EXPECT_EQ(plan.message, c.message) << c.program << " in " << c.currentDir;
    if (c.message == 0) {
      EXPECT_EQ(plan.argv, c.argv) << c.program;
      // A plan that succeeds takes the current folder as its working folder, even when the program
      // was found in the container's folder, as with "tool".
      EXPECT_EQ(plan.workDir, withCur.currentDir) << c.program;
    }
  }
  // Built-in interpreter commands are whole words: "cp" and "R" are programs, "dir" is not.
  for (const char* word : {"DIR", "dir", " md ", "Rd", "copy"}) EXPECT_TRUE(isInterpreterCommand(word)) << word;
  for (const char* word : {"cp", "R", "DIRS", "C", "dir.exe"}) EXPECT_FALSE(isInterpreterCommand(word)) << word;
  // "cp" is a real program, so whether it is found depends on the machine; either a one-word argv
  // or "not found" is accepted.
  EXPECT_TRUE(planLaunch("cp", "", ctx).argv.size() == 1 || planLaunch("cp", "", ctx).message == 303);
  EXPECT_EQ(planLaunch("foo.cpl", "", ctx).ok(), false);
}

TEST(Processes, ExitCodesSignalsAndTermination) {
  app();
  struct Case { std::vector<std::string> argv; int code; };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 7"}, 7},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"true"}, 0},  // found on PATH
  };
  for (const Case& c : cases) {
    ChildProcess p;
    // error is only written on failure, so -1 marks it as untouched.
    int error = -1;
    ASSERT_TRUE(p.start(c.argv, {}, error)) << c.argv[0];
    // The descriptor must be a real one, above the standard input, output and error.
    EXPECT_GT(p.pidfd(), 2);
    EXPECT_TRUE(p.waitForEnd(10000)) << c.argv[0];
    EXPECT_EQ(p.exitCode(), c.code) << c.argv[0];
  }
  ChildProcess missing;
  int error = 0;
  EXPECT_FALSE(missing.start({"/no/such/program"}, {}, error));
  EXPECT_EQ(error, ENOENT);
  // Ended by this player: exit code 0; the end arrives through the event loop.
  ChildProcess sleeper;
  ASSERT_TRUE(sleeper.start({"sleep", "30"}, {}, error));
  int seen = -1;
  QObject::connect(&sleeper, &ChildProcess::finished, [&](int code) { seen = code; });
  // The loop allows up to 500 × 20 ms = 10 s for the finished signal, which comes only while
  // events are handled.
  sleeper.terminate();
  for (int i = 0; i < 500 && seen < 0; ++i) spin(20);
  EXPECT_EQ(seen, 0);
  // The working folder is the one asked for.
  QTemporaryDir d;
  ChildProcess pwd;
  // With sh -c, the argument after the script becomes $0, so the shell compares the canonical
  // folder with pwd -P, where symbolic links are resolved.
  ASSERT_TRUE(pwd.start({"/bin/sh", "-c", "test \"$(pwd -P)\" = \"$0\"", QDir(d.path()).canonicalPath().toStdString()},
                        d.path().toStdString(), error));
  ASSERT_TRUE(pwd.waitForEnd(10000));
  EXPECT_EQ(pwd.exitCode(), 0);
}

TEST(Processes, TheListFindsProgramsByName) {
  struct Case { const char* process; const char* wanted; bool match; };
  const Case cases[] = {
      {"notepad", "NOTEPAD.EXE", true}, {"notepad", "C:\\Windows\\notepad.exe", true},
      {"Notepad.exe", "notepad", true}, {"notepad2", "notepad", false}, {"notepad", "", false},
  };
  // A match ignores letter case, a ".exe" and a leading Windows folder, but the whole name must
  // agree; an empty wanted name matches nothing.
  for (const Case& c : cases) EXPECT_EQ(processNameMatches(c.process, c.wanted), c.match) << c.process << " " << c.wanted;
  ChildProcess sleeper;
  int error = 0;
  ASSERT_TRUE(sleeper.start({"sleep", "30"}, {}, error));
  // A pid above zero means some process named sleep was found.
  const ProcessEntry e = findProcess(listProcesses(), "SLEEP.EXE");
  EXPECT_GT(e.pid, 0);
  // The sleeper is ended and waited for, so it does not outlive the test.
  sleeper.terminate();
  EXPECT_TRUE(sleeper.waitForEnd(5000));
}

// The interpreter's commands, carried out by the helper with Windows paths and no shell.
TEST(InterpreterCommands, TheHelperCarriesThemOut) {
  app();
  // RIVAZE_BINARY_DIR is supplied by the build as the folder that holds the helper.
  const QString helper = QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-cmd");
  ASSERT_TRUE(QFileInfo(helper).isExecutable());
  QTemporaryDir d;
  const std::string root = QDir(d.path()).canonicalPath().toStdString();  // C: is "/"
  writeFile(d.filePath("a.txt"), "uno\r\n");
  writeFile(d.filePath("b.txt"), "dos\r\n");
  writeFile(d.filePath("c.dat"), "tres");
  auto cmd = [&](std::vector<std::string> args) {
    // The helper's path, in file-name encoding, becomes argv[0]. A result of -1 means it did not
    // start or ran longer than 10 s, which keeps it apart from the helper's own 0 and 1.
    args.insert(args.begin(), QFile::encodeName(helper).toStdString());
    ChildProcess p;
    int error = 0;
    if (!p.start(args, root, error) || !p.waitForEnd(10000)) return -1;
    return p.exitCode();
  };
  struct Case { std::vector<std::string> args; int code; };
  // The cases run in order and build on each other. MD makes nueva\sub so COPY has a target, REN
  // succeeds once and then fails, and after DEL the sub folder keeps nueva non-empty, so RD
  // without /S fails.
  const Case cases[] = {
      {{"MD", "nueva\\sub"}, 0},
      {{"dir", "/B", "*.txt", ">", "lista.txt"}, 0},
      {{"COPY", "*.txt", "nueva"}, 0},
      {{"REN", "c.dat", "d.dat"}, 0},
      {{"REN", "c.dat", "e.dat"}, 1},            // gone
      {{"DEL", "nueva\\*.txt"}, 0},
      {{"TYPE", "a.txt", ">>", "lista.txt"}, 0},
      {{"RD", "nueva"}, 1},                       // not empty without /S
      {{"RD", "/S", "/Q", "nueva"}, 0},
      {{"DEL", "nada.*"}, 1},
      {{"FORMAT", "C:"}, 1},                      // not a built-in
      {{"DIR", "x & rm -rf /"}, 1},               // one argument, never a shell
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += a + " ";
    EXPECT_EQ(cmd(c.args), c.code) << text;
  }
  QFile list(d.filePath("lista.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // The file holds the dir /B listing, then the line that TYPE appended with ">>".
  EXPECT_EQ(list.readAll(), "a.txt\r\nb.txt\r\nuno\r\n");
  EXPECT_TRUE(QFileInfo::exists(d.filePath("d.dat")));
  EXPECT_FALSE(QFileInfo::exists(d.filePath("nueva")));
  EXPECT_TRUE(QFileInfo::exists(d.filePath("a.txt")));
}

// The commands through a runtime whose posted label calls reach a receiver.
class ProgramCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    // This binds every command family plus this one, so the subroutine script's SetVar and Return
    // work.
    script::bindAllFamilies(rt);
    bindProgramCommands(rt);
    rt.setDecimalSymbol(".");
    rt.runState().hooks().actionReceiver = &receiver;
    // Each run of the label :Fin appends one "x" to [fin], so the number of x's counts the end
    // labels that actually ran.
    rt.runState().setSubroutineScript(":Fin\r\nSetVar \"[fin]\" \"[fin]x\"\r\nReturn");
  }
  // The pointer is cleared before the fixture's receiver is destroyed.
  void TearDown() override { rt.runState().hooks().actionReceiver = nullptr; }
  void run(const std::string& line) { script::runScript(rt, line, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  // Handles events until the condition holds or 10 s pass.
  template <typename F>
  bool until(F done) {
    // This waits at most 500 × 20 ms = 10 s, then reports the final state of the condition.
    for (int i = 0; i < 500 && !done(); ++i) spin(20);
    return done();
  }
  script::ScriptRuntime rt;
  // receiver is declared after rt, so it is built with rt and destroyed before it.
  script::ActionReceiver receiver{rt};
};

// The commands of this family that have their behaviour keep their handlers.
TEST(ProgramBindings, BuiltCommandsAreBound) {
  // The name list is global, so it is cleared first; only names left by this binding are then
  // counted.
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  bindProgramCommands(rt);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
  for (const char* name : {"Run", "DOSCommand", "ExecuteAddOn", "IsAppRunning", "CloseApp", "InternetLink"})
    EXPECT_NE(rt.handler(script::cmd::builtinId(name)), nullptr) << name;
}

TEST_F(ProgramCommands, RunWaitsOrWatchesAndReportsTheEnd) {
  QTemporaryDir d;
  writeFile(d.filePath("five"), "#!/bin/sh\nexit 5\n", true);
  writeFile(d.filePath("three"), "#!/bin/sh\nsleep 0.2\nexit 3\n", true);
  const std::string dir = d.path().toStdString();
  // With "Wait", the exit code is present as soon as Run returns and [w] is left empty. The end
  // label is posted rather than run at once, hence the until below.
  run("Run \"" + dir + "/five\" \"\" \"Wait\" \"Fin\" \"[w]\"");
  EXPECT_EQ(var("[w.ExitCode]"), "5");
  EXPECT_EQ(var("[w]"), "");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_TRUE(until([&] { return var("[fin]") == "x"; }));  // the end label was posted

  // Without "Wait", [r] holds "1" and a process id while the program runs. When it ends, both are
  // cleared, ExitCode becomes 3, :Fin runs a second time ("xx") and the started count drops back
  // to 0.
  run("Run \"" + dir + "/three\" \"\" \"\" \"Fin\" \"[r]\"");
  EXPECT_EQ(var("[r]"), "1");
  EXPECT_EQ(var("[r.ExitCode]"), "");
  EXPECT_NE(var("[r.ProcessID]"), "");
  EXPECT_EQ(startedProgramCount(), 1);
  ASSERT_TRUE(until([&] { return var("[r.ExitCode]") == "3"; }));
  EXPECT_EQ(var("[r]"), "");
  EXPECT_EQ(var("[r.ProcessID]"), "");
  EXPECT_TRUE(until([&] { return var("[fin]") == "xx"; }));
  EXPECT_EQ(startedProgramCount(), 0);

  // A program that cannot start: its text, exit code 0, no label.
  run("Run \"/no/such/program\" \"\" \"\" \"Fin\" \"[m]\"");
  EXPECT_EQ(rt.lastError(), script::message(303));
  EXPECT_EQ(var("[m.ExitCode]"), "0");
  // Handling pending events shows that no label was posted for the failed start.
  QCoreApplication::processEvents();
  EXPECT_EQ(var("[fin]"), "xx");
}

TEST_F(ProgramCommands, IsAppRunningAndCloseApp) {
  run("Run \"/bin/sleep\" \"30\" \"\" \"Fin\" \"[s]\"");
  ASSERT_NE(var("[s]"), "");
  // The program is looked up by the value Run left in [s], then by name with ".exe", then by a
  // name that nothing matches.
  run("IsAppRunning \"[s]\" \"[byNumber]\"\r\nIsAppRunning \"sleep.exe\" \"[byName]\"\r\n"
      "IsAppRunning \"no-such-program-here\" \"[none]\"");
  EXPECT_EQ(var("[byNumber]"), "True");
  EXPECT_EQ(var("[byName]"), "True");
  EXPECT_EQ(var("[none]"), "False");
  run("CloseApp \"[s]\" \"RequestClose\"");
  // Asking for a close needs the program's window: without an X display the text says so.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) EXPECT_NE(rt.lastError().find("X11"), std::string::npos);
  else EXPECT_EQ(rt.lastError(), script::message(331));  // sleep shows no window
  // An empty mode ends the program directly: no error, exit code 0, and :Fin runs once, because
  // each fixture has a fresh runtime.
  run("CloseApp \"[s]\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_TRUE(until([&] { return var("[s.ExitCode]") == "0"; }));
  EXPECT_TRUE(until([&] { return var("[fin]") == "x"; }));
  // Closing a name with no matching process reports message 332.
  run("CloseApp \"no-such-program-here\" \"\"");
  EXPECT_EQ(rt.lastError(), script::message(332));
}

TEST_F(ProgramCommands, InternetLinkHandsTheTargetToTheOpener) {
  QTemporaryDir d;
  // A stand-in opener records its one argument; another fails.
  writeFile(d.filePath("ok/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/seen\"\n", true);
  writeFile(d.filePath("bad/xdg-open"), "#!/bin/sh\nexit 4\n", true);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", d.filePath("ok").toUtf8() + ":" + path);
  // LastError is set to "old" first, so the empty result below proves that success clears it.
  rt.vars().set("LastError", "old");
  run("InternetLink \"https://example.org/a b?c=1&d=2\"");
  EXPECT_EQ(rt.lastError(), "");
  QFile seen(d.filePath("ok/seen"));
  ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
  // The URL arrives as one unchanged argument, spaces and "&" included.
  EXPECT_EQ(seen.readAll(), "https://example.org/a b?c=1&d=2");
  qputenv("PATH", d.filePath("bad").toUtf8() + ":" + path);
  // A failure reports the publication's L_INTERNETERROR; without one nothing is invented.
  for (const char* text : {"Sin enlace", ""}) {
    // On failure, lastError becomes this text exactly, and stays empty when the text is empty.
    script::setUiString("L_INTERNETERROR", text);
    rt.vars().set("LastError", "old");
    run("InternetLink \"https://example.org\"");
    EXPECT_EQ(rt.lastError(), text);
  }
  // PATH is restored, so later tests find their usual programs.
  qputenv("PATH", path);
}

}  // namespace
}  // namespace rivaze::services
