// The debugger link with the trace library: script starts, executed and skipped lines, notes,
// errors, variable changes, and the debugger's answers in test runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "run_fixture.h"
#include "script/debuglink.h"
#include "script/host.h"

namespace rivaze::script::test {
namespace {

// A host that takes no part in tracing: the variable store tells the link of changes itself.
class TraceHost : public ScriptHost {};

struct TraceEnv {
  QTemporaryDir dir;
  QString path;
  TraceHost host;
  std::unique_ptr<RunEnv> env;

  explicit TraceEnv(int testRunMode, const char* answer = "1") {
    app();
    path = dir.filePath("trace.txt");
    qputenv("FOLVANE_TRACE", path.toLocal8Bit());
    qputenv("FOLVANE_TRACE_ANSWER", answer);
    env = std::make_unique<RunEnv>();
    env->rt.setHost(&host);
    env->rt.runState().setTestRunMode(testRunMode);
    EXPECT_TRUE(env->rt.debug().load(RIVAZE_BINARY_DIR "/lib/libfolvane-trace.so", testRunMode));
  }
  ~TraceEnv() {
    env->rt.debug().unload();
    qunsetenv("FOLVANE_TRACE");
    qunsetenv("FOLVANE_TRACE_ANSWER");
  }
  // The trace written so far.
  std::string text() {
    env->rt.debug().unload();
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  }
};

TEST(Trace, LinesOfANormalRun) {
  TraceEnv t(0);
  t.env->rt.runState().setSubroutineScript(":Sub\r\nSetVar \"[s]\" \"1\"\r\nReturn");
  t.env->run(script({".note", "If \"1\" \"=\" \"2\"", "SetVar \"[a]\" \"x\"", "ENDIF", "GoSub \"Sub\"",
                     "DebugOff", "SetVar \"[hidden]\" \"h\"", "DebugOn", "Nope"}),
             0, 1, 3, "Btn");
  EXPECT_EQ(t.text(),
            "begin 0\n"
            "new 1\n"
            "start 1 3 1 Btn\n"
            "note 1 .note\n"
            "exec 1 If \"1\" \"=\" \"2\"\n"
            "skip 1 SetVar \"[a]\" \"x\"\n"
            "skip 1 ENDIF\n"
            "start 2 26 58 Sub\n"
            "var 1 G U s=1\n"
            "exec 2 SetVar \"[s]\" \"1\"\n"
            "exec 2 Return\n"
            "exec 1 GoSub \"Sub\"\n"
            "var 1 G U hidden=h\n"
            "exec 1 DebugOn\n"
            "lasterror 1 Nope\\r\\r\xa1No comprendo este comando!\n"
            "var 1 G U LastError=Nope\\r\\r\xa1No comprendo este comando!\n"
            "exec 1 Nope\n"
            "end\n");
}

TEST(Trace, ScriptsStartingWithDebugOffAreNotAnnounced) {
  TraceEnv t(0);
  t.env->run(script({"debugoff", "SetVar \"[a]\" \"1\""}));
  EXPECT_EQ(t.text(), "begin 0\nvar 1 G U a=1\nend\n");
}

// Variable changes carry their scope and type letter; deletions send an empty value and a
// ClearVariables of everything announces itself before the single changes.
TEST(Trace, VariableChangesWithScopeAndType) {
  TraceEnv t(0);
  t.env->run(script({"debugoff", "SetVar \"[plain]\" \"1\"", "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"7\"",
                     "DefineVar \"[loc]\" \"Boolean\" \"\" \"Local\" \"yes\"", "SetVar \"[plain]\" \"\"",
                     "SetVar \"[plain]\" \"2\"", "ClearVariables"}));
  EXPECT_EQ(t.text(),
            "begin 0\n"
            "var 1 G U plain=1\n"
            "var 1 G I n=0\n"
            "var 1 G I n=7\n"
            "var 1 L B loc=False\n"
            "var 1 L B loc=True\n"
            "var 1 G U plain=\n"
            "var 1 G U plain=2\n"
            "clear\n"
            "var 1 G I n=0\n"
            "var 1 G U plain=\n"
            "end\n");
}

// Error texts that commands store in [LastError] are trace entries as well, in the script
// that stored them; clearing [LastError] is not.
TEST(Trace, ErrorTextsOfCommandsAreTraced) {
  TraceEnv t(0);
  t.env->rt.runState().setSubroutineScript(":Sub\r\nSetVar \"[PageCount]\" \"5\"\r\nReturn");
  t.env->run(script({"debugoff", "GoSub \"Sub\"", "SetVar \"[LastError]\" \"\""}));
  std::string trace = t.text();
  EXPECT_NE(trace.find(cp("lasterror 2 Imposible modificar el valor de una variable global de sólo lectura. "
                          "[PageCount].\n")),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("lasterror 1"), std::string::npos) << trace;
}

TEST(Trace, TestRunErrorsGoToTheDebugger) {
  struct C { const char* answer; const char* r; bool aborted; };
  const C cases[] = {{"1", "", false}, {"0", "ran", false}, {"3", "", true}};
  for (const auto& c : cases) {
    TraceEnv t(2, c.answer);
    t.env->run(script({"Nope", "SetVar \"[r]\" \"ran\""}), 0, kEventExternal, kSourceExternal, "");
    EXPECT_EQ(t.env->get("[r]"), c.r) << c.answer;
    EXPECT_EQ(t.env->lastError(), cp("¡No comprendo este comando!")) << c.answer;
    EXPECT_EQ(t.env->rt.runState().aborted(), c.aborted) << c.answer;
    std::string trace = t.text();
    EXPECT_NE(trace.find(std::string("error 1 61 ") + c.answer + " : \xa1No comprendo este comando!\n"),
              std::string::npos) << trace;
  }
}

TEST(Trace, BreakPointsOnlyInTestRuns) {
  {
    TraceEnv t(2, "0");
    t.env->run(script({"DebugBreakPoint \"here [#34]x[#34]\"", "SetVar \"[r]\" \"ran\""}), 0, 52, 26, "");
    EXPECT_EQ(t.env->get("[r]"), "ran");
    EXPECT_NE(t.text().find("break 1 52 0 : here \"x\"\n"), std::string::npos);
  }
  {
    TraceEnv t(0);
    t.env->run(script({"DebugBreakPoint \"here\"", "SetVar \"[r]\" \"ran\""}));
    EXPECT_EQ(t.env->get("[r]"), "ran");
    EXPECT_EQ(t.text().find("break"), std::string::npos);
  }
}

// A change of the window order through [WindowOrder] is a notice for the debugger of a test
// run; writing the order the window already has, or a normal run, tells it nothing.
TEST(Trace, WindowOrderChangesInTestRuns) {
  struct OrderHost : ScriptHost {
    int order = 0;
    int windowOrder() const override { return order; }
    void applyWindowOrder(int o) override { order = o; }
  };
  for (int mode : {2, 0}) {
    TraceEnv t(mode);
    OrderHost host;
    t.env->rt.setHost(&host);
    t.env->run(script({"debugoff", "SetVar \"[WindowOrder]\" \" ontop\"", "SetVar \"[WindowOrder]\" \"OnTop\"",
                       "SetVar \"[WindowOrder]\" \"normal\""}));
    t.env->rt.setHost(&t.host);
    EXPECT_EQ(host.order, 0);
    std::string trace = t.text();
    std::size_t notices = 0;
    for (std::size_t at = trace.find("msg 3 0\n"); at != std::string::npos; at = trace.find("msg 3 0\n", at + 1))
      ++notices;
    EXPECT_EQ(notices, mode ? 2u : 0u) << trace;
  }
}

}  // namespace
}  // namespace rivaze::script::test

namespace rivaze::script::test {
namespace {

TEST(Trace, StartWithoutATraceFile) {
  app();
  qunsetenv("FOLVANE_TRACE");
  const QString lib = RIVAZE_BINARY_DIR "/lib/libfolvane-trace.so";
  DebugLink link;
  EXPECT_FALSE(link.load(lib, 0));      // a trace needs its file
  EXPECT_FALSE(link.active());
  EXPECT_TRUE(link.loadForTestRun(2, lib));  // a test run starts anyway
  EXPECT_TRUE(link.handlesErrors());
  link.unload();
  EXPECT_FALSE(link.load("/nonexistent/libnothing.so", 2));
}

}  // namespace
}  // namespace rivaze::script::test
