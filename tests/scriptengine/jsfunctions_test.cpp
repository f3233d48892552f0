// JavaScript function files: the Publication bridge, parameter splicing, errors and their
// effect on the caller, the time-out watchdog, the Windows host stand-ins, other languages
// and the caller's flags under which the bridge's actions run.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "../script/run/run_fixture.h"
#include "script/debuglink.h"
#include "script/functions.h"
#include "scriptengine/jsfunctions.h"

namespace rivaze::scriptengine {
namespace {

using script::test::cp;
using script::test::script;

// A runtime in a temporary current folder with the engine installed; f.js holds the function.
struct JsEnv : script::test::RunEnv {
  QTemporaryDir dir;
  QString oldDir = QDir::currentPath();
  JsEnv() {
    script::test::app();
    QDir::setCurrent(dir.path());
    installScriptEngine();
    script::FunctionLoader::instance().forget();
  }
  ~JsEnv() {
    QDir::setCurrent(oldDir);
    script::foreignRunner() = nullptr;
  }
  void write(const char* name, std::string_view text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
  }
  // Writes f.js with a JScript header declaring the parameters, then the body.
  void function(std::string_view params, std::string_view body, const char* language = "JScript") {
    script::FunctionLoader::instance().forget();
    write("f.js", std::string("{Folvane Function}\r\nLanguage=") + language + "\r\n" + std::string(params) +
                      "{End}\r\n" + std::string(body));
  }
};

struct JsCase {
  const char* name;
  std::string params;
  std::string body;
  std::string call;                                   // the Call line
  std::vector<std::pair<const char*, const char*>> after;
  const char* lastErrorPrefix;                        // [LastError] starts with it ("" for empty)
  bool callerGoesOn;
};

std::vector<JsCase> jsCases() {
  return {
    {"bridge reads and sets variables", "",
     "Publication.fvSetVar('[r]', Publication.fvGetVar('[a]') + '!');", "Call \"f.js\"", {{"[r]", "in!"}}, "", true},
    {"a Number argument is spliced evaluated", "Param=[n]|Number\r\n",
     "Publication.fvSetVar('r', String([n] * 2));", "Call \"f.js\" \"3+4\"", {{"[r]", "14"}}, "", true},
    {"a Variable argument becomes the caller's reference", "Param=[v]|Variable\r\n",
     "Publication.fvSetVar('[v]', 'set');", "Call \"f.js\" \"[target]\"", {{"[target]", "set"}}, "", true},
    {"fvExecAction runs before it returns", "",
     "Publication.fvExecAction('SetVar \"[e]\" \"ran\"'); Publication.fvSetVar('[seen]', Publication.fvGetVar('[e]'));",
     "Call \"f.js\"", {{"[seen]", "ran"}}, "", true},
    {"a quote in an argument rewrites the code (kept as files expect)", "Param=[s]|Text\r\n",
     "Publication.fvSetVar('[r]', '[s]');", "Call \"f.js\" \"x'); Publication.fvSetVar('inj', 'yes\"",
     {{"[inj]", "yes"}}, "", true},
    {"an uncaught error stops the caller", "", "throw new Error('bad thing');", "Call \"f.js\"", {},
     "Error: bad thing", false},
    {"a syntax error stops the caller", "", "var = ;", "Call \"f.js\"", {}, "SyntaxError", false},
    {"a thrown text stops the caller", "", "throw 'plain';", "Call \"f.js\"", {}, "plain", false},
    {"ActiveXObject throws", "", "var fso = new ActiveXObject('Scripting.FileSystemObject');", "Call \"f.js\"", {},
     "Error: ActiveXObject(Scripting.FileSystemObject) is not available on Linux", false},
    {"WScript throws", "", "WScript.Echo('x');", "Call \"f.js\"", {}, "Error: WScript.Echo is not available on Linux",
     false},
    {"errors caught by the body stay inside", "",
     "try { WScript.Sleep(1); } catch (e) { Publication.fvSetVar('[c]', 'caught'); }", "Call \"f.js\"",
     {{"[c]", "caught"}}, "", true},
  };
}

TEST(JsFunctions, CaseTable) {
  for (const JsCase& c : jsCases()) {
    SCOPED_TRACE(c.name);
    JsEnv env;
    env.set("[a]", "in");
    env.function(c.params, c.body);
    env.run(script({c.call, "SetVar \"[next]\" \"on\""}));
    for (auto& [name, value] : c.after) EXPECT_EQ(env.get(name), value) << name;
    std::string err = env.lastError();
    if (*c.lastErrorPrefix == 0) EXPECT_EQ(err, "");
    else EXPECT_EQ(err.substr(0, std::string_view(c.lastErrorPrefix).size()), c.lastErrorPrefix) << err;
    EXPECT_EQ(env.get("[next]"), c.callerGoesOn ? "on" : "");
  }
}

TEST(JsFunctions, JavaScriptNameInAnyCase) {
  JsEnv env;
  env.function("", "Publication.fvSetVar('[r]', 'js');", "javascript");
  env.run("Call \"f.js\"");
  EXPECT_EQ(env.get("[r]"), "js");
}

TEST(JsFunctions, OtherLanguagesAreUnavailableAndTheCallerGoesOn) {
  JsEnv env;
  env.function("", "MsgBox \"hi\"", "VBScript");
  env.run(script({"Call \"f.js\"", "SetVar \"[next]\" \"on\""}));
  EXPECT_EQ(env.lastError(), cp("El lenguaje de script \"VBScript\" no est\xc3\xa1 disponible."));
  EXPECT_EQ(env.get("[next]"), "on");
}

TEST(JsFunctions, TimeOutInterruptsALoop) {
  JsEnv env;
  env.set("[WSHTimeOut]", "200");
  env.function("", "Publication.fvSetVar('[started]', 'yes'); while (true) {}");
  QElapsedTimer t;
  t.start();
  env.run(script({"Call \"f.js\"", "SetVar \"[next]\" \"on\""}));
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_GE(t.elapsed(), 150);
  EXPECT_EQ(env.get("[started]"), "yes");
  EXPECT_EQ(env.lastError(), cp("El script ha superado su tiempo de ejecuci\xc3\xb3n (200 ms)."));
  EXPECT_EQ(env.get("[next]"), "");
  // The next call starts with a fresh engine.
  env.function("", "Publication.fvSetVar('[r]', 'again');");
  env.run("Call \"f.js\"");
  EXPECT_EQ(env.get("[r]"), "again");
}

TEST(JsFunctions, TimeoutValues) {
  struct { const char* text; int ms; } cases[] = {
    {"", kDefaultScriptTimeoutMs}, {"abc", kDefaultScriptTimeoutMs}, {" 250 ", 250}, {"0", 0}, {"-1", -1},
    {"-20", -1}, {"99999999999", 0x7fffffff}, {"1.5", kDefaultScriptTimeoutMs},
  };
  for (auto& c : cases) EXPECT_EQ(scriptTimeoutMs(c.text), c.ms) << c.text;
}

// A page link's script (flags 2) that calls a function file cannot escape the refusals
// through the bridge: its actions run with the caller's flags.
TEST(JsFunctions, BridgeActionsRunWithTheCallersFlags) {
  JsEnv env;
  env.write("keep.txt", "data");
  env.function("", "Publication.fvExecAction('FileErase \"keep.txt\"\\r\\nSetVar \"[after]\" \"ran\"');");
  env.run("Call \"f.js\"", script::kFlagFromWebPage);
  EXPECT_TRUE(QFile::exists(env.dir.filePath("keep.txt")));
  EXPECT_EQ(env.get("[after]"), "");
  EXPECT_NE(env.lastError().find("FileErase"), std::string::npos);
  env.run("Call \"f.js\"");   // the same file from an ordinary script may erase
  EXPECT_FALSE(QFile::exists(env.dir.filePath("keep.txt")));
  EXPECT_EQ(env.get("[after]"), "ran");
}

// In a test run an engine error goes to the debugger with event 62 and the error's line, and
// the debugger's answer decides whether the caller stops or the publication ends.
TEST(JsFunctions, TestRunErrorsGoToTheDebugger) {
  struct C { const char* answer; const char* next; bool aborted; };
  const C cases[] = {{"1", "", false}, {"0", "on", false}, {"3", "", true}};
  for (const C& c : cases) {
    SCOPED_TRACE(c.answer);
    JsEnv env;
    const QString trace = env.dir.filePath("trace.txt");
    qputenv("FOLVANE_TRACE", trace.toLocal8Bit());
    qputenv("FOLVANE_TRACE_ANSWER", c.answer);
    env.rt.runState().setTestRunMode(2);
    ASSERT_TRUE(env.rt.debug().load(RIVAZE_BINARY_DIR "/lib/libfolvane-trace.so", 2));
    env.function("", "var a = 1;\r\nthrow new Error('fallo');");
    env.run(script({"Call \"f.js\"", "SetVar \"[next]\" \"on\""}));
    env.rt.debug().unload();
    qunsetenv("FOLVANE_TRACE");
    qunsetenv("FOLVANE_TRACE_ANSWER");
    EXPECT_EQ(env.lastError(), "Error: fallo");
    EXPECT_EQ(env.get("[next]"), c.next);
    EXPECT_EQ(env.rt.runState().aborted(), c.aborted);
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    EXPECT_NE(text.find(std::string("error 2 62 ") + c.answer + " f.js: Error: fallo\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace rivaze::scriptengine
