// Function files: the header reader, the loader's cache and source order, and Call with its
// errors, parameter binding and the hand-over of other languages to their runner.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "platform/winpath.h"
#include "publication/memory_files.h"
#include "script/host.h"
#include "run_fixture.h"
#include "script/functions.h"

namespace rivaze::script::test {
namespace {

// One expected reading of a function file: whether it has a header, the language, the (name, kind
// number) of each parameter in order, and the body.
struct HeaderCase {
  const char* name;
  std::string text;
  bool hasHeader;
  const char* language;
  std::vector<std::pair<std::string, int>> params;
  std::string body;
};

// The whole literal, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&s)[N]) { return std::string(s, N - 1); }

// Kind numbers as the table uses them: Number 3, Variable 6, Filename 5, Mixed 4, DataFile 7, and
// 1 for Text, unknown or missing kinds. Key words and kinds match in any case, fields after the
// kind are ignored, only the first nine parameters are kept, and the body loses its trailing line
// break ("line1\r\nline2\r\n" becomes "line1\r\nline2").
std::vector<HeaderCase> headerCases() {
  return {
    {"no header: the whole text is the body", "SetVar \"[a]\" \"1\"\r\nSetVar \"[b]\" \"2\"", false,
     "Folvane", {}, "SetVar \"[a]\" \"1\"\r\nSetVar \"[b]\" \"2\""},
    {"header with every key, CR LF", "{Folvane Function}\r\nVersion=3\r\nLanguage=JScript\r\n"
     "Param=[a]|Number\r\nParam=[b]|variable|x\r\nColour=red\r\n{End}\r\nline1\r\nline2\r\n",
     true, "JScript", {{"[a]", 3}, {"[b]", 6}}, "line1\r\nline2"},
    {"header word in another case, LF lines", "{FOLVANE function}\nparam=[f]|FILENAME\n{end}\nbody\n",
     true, "Folvane", {{"[f]", 5}}, "body"},
    {"{End} as a value ends the header", "{Folvane Function}\nParam=[m]|Mixed\nEnd = {End} \nParam=[z]|Number\n",
     true, "Folvane", {{"[m]", 4}}, "Param=[z]|Number"},
    {"blanks and tabs around keys, names and kinds",
     "{Folvane Function}\r\n  Param \t=  [a] | DataFile | more \r\n\t{End}\t\r\nx", true, "Folvane",
     {{"[a]", 7}}, "x"},
    {"Text, unknown and missing kinds give 1", "{Folvane Function}\nParam=[t]|Text\nParam=[u]|Whatever\nParam=[v]\n{End}\n",
     true, "Folvane", {{"[t]", 1}, {"[u]", 1}, {"[v]", 1}}, ""},
    {"at most nine parameters",
     "{Folvane Function}\nParam=1\nParam=2\nParam=3\nParam=4\nParam=5\nParam=6\nParam=7\nParam=8\nParam=9\n"
     "Param=10\n{End}\nb",
     true, "Folvane", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}, {"9", 1}},
     "b"},
    {"no {End}: all header, empty body", "{Folvane Function}\nParam=[a]|Number\nSetVar \"[a]\" \"1\"", true,
     "Folvane", {{"[a]", 3}}, ""},
    {"a blank before the header word: no header", " {Folvane Function}\n{End}\nx", false, "Folvane", {},
     " {Folvane Function}\n{End}\nx"},
    {"NUL bytes and binary stay text", bytes("{Folvane Function}\nParam=[a\0b]|Num\0ber\n{End}\n\xff\0"),
     true, "Folvane", {{bytes("[a\0b]"), 1}}, bytes("\xff\0")},
    {"empty text", "", false, "Folvane", {}, ""},
  };
}

TEST(FunctionHeader, CaseTable) {
  for (const HeaderCase& c : headerCases()) {
    SCOPED_TRACE(c.name);
    // The parse is checked field by field, and the parameter loop runs only after the counts match
    // (ASSERT), so a short list cannot be indexed past its end.
    FunctionFile f = parseFunctionFile(c.text);
    EXPECT_EQ(f.hasHeader, c.hasHeader);
    EXPECT_EQ(f.language, c.language);
    ASSERT_EQ(f.params.size(), c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      EXPECT_EQ(f.params[i].name, c.params[i].first);
      EXPECT_EQ(f.params[i].kind, c.params[i].second);
    }
    EXPECT_EQ(f.body, c.body);
  }
}

TEST(FunctionHeader, ReplaceAllIsCaseSensitiveAndWhole) {
  std::string s = "[x] [X] [x][x]";
  // Only the exact-case "[x]" is replaced; "[X]" stays, and adjacent matches "[x][x]" are both
  // replaced.
  replaceAll(s, "[x]", "[TOTAL]");
  EXPECT_EQ(s, "[TOTAL] [X] [TOTAL][TOTAL]");
  std::string t = "aaa";
  // The search resumes after each inserted text, so "aaa" becomes six a's and the loop ends even
  // though the replacement contains the pattern.
  replaceAll(t, "a", "aa");
  EXPECT_EQ(t, "aaaaaa");
}

// A host that may report a test run.
struct FunctionHost : ScriptHost {
  bool testRunMode = false;
  // Calls take the function folder when this returns true; see TestRunReadsTheFunctionFolder.
  bool testRun() const override { return testRunMode; }
};

// A run environment in a temporary current folder, with a host that serves embedded files.
struct CallEnv : RunEnv {
  // host and files outlive no run. The destructor detaches them from rt, which belongs to the base
  // and is destroyed after these members.
  FunctionHost host;
  std::shared_ptr<shell::MemoryFiles> files = std::make_shared<shell::MemoryFiles>();
  QTemporaryDir dir;
  QString oldDir = QDir::currentPath();
  CallEnv() {
    // app() makes sure a QCoreApplication exists before any Qt file work in a test.
    app();
    rt.setHost(&host);
    rt.setFiles(files);
    // Relative names in Call resolve against the current folder, so it points at the temporary
    // folder until the destructor restores the old one.
    QDir::setCurrent(dir.path());
    // foreignRunner() is global, so it is cleared on entry and on exit. A test's lambda capturing
    // locals then cannot reach the next test.
    foreignRunner() = nullptr;
  }
  ~CallEnv() {
    QDir::setCurrent(oldDir);
    rt.setHost(nullptr);
    rt.setFiles(nullptr);
    foreignRunner() = nullptr;
  }
  void write(const char* name, std::string_view text) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    // ASSERT in a void helper returns only from write, not from the test; a failed open is still
    // reported.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
  }
};

// The expected error tail of a missing function file: the quoted name, a CR, then the message.
const char* kMissing = "\"nofile.txt\"\r" "No existe una Funci\xc3\xb3n con este nombre.";

struct CallCase {
  const char* name;
  std::string file;                                   // content of f.txt
  std::string text;                                   // the calling script
  // Each entry pairs a variable name with its expected value after the run; "" also covers a
  // variable that was never set.
  std::vector<std::pair<const char*, const char*>> after;
  // Written in UTF-8 and converted with cp before comparing, since [LastError] holds code-page
  // bytes.
  std::string lastErrorUtf8;                          // exact [LastError] ("" for empty)
};

std::vector<CallCase> callCases() {
  // Every headed case starts with this line; an empty file field means f.txt is not written at
  // all.
  const std::string hdr = "{Folvane Function}\r\n";
  return {
    {"a Variable parameter writes the caller's variable", hdr + "Param=[x]|Variable\r\n{End}\r\nSetVar \"[x]\" \"5\"",
     script({"Call \"f.txt\" \"[total]\""}), {{"[total]", "5"}}, ""},
    {"a Variable parameter given without brackets", hdr + "Param=[x]|Variable\r\n{End}\r\nSetVar \"[x]\" \"7\"",
     script({"Call \"f.txt\" \"total\""}), {{"[total]", "7"}}, ""},
    {"a Number parameter is evaluated and local", hdr + "Param=[n]|Number\r\n{End}\r\nSetVar \"[out]\" \"[n]\"",
     script({"SetVar \"[n]\" \"global\"", "Call \"f.txt\" \"2+3\"", "SetVar \"[after]\" \"[n]\""}),
     {{"[out]", "5"}, {"[after]", "global"}}, ""},
    {"local parameters are gone after the call", hdr + "Param=[loc]|Text\r\n{End}\r\nSetVar \"[seen]\" \"[loc]\"",
     script({"Call \"f.txt\" \"hello\"", "SetVar \"[gone]\" \"<[loc]>\""}), {{"[seen]", "hello"}, {"[gone]", "<>"}}, ""},
    {"wrong count stops the caller naming the declared count",
     hdr + "Param=[a]|Text\r\nParam=[b]|Text\r\n{End}\r\nSetVar \"[r]\" \"ran\"",
     script({"Call \"f.txt\" \"1\"", "SetVar \"[next]\" \"ran\""}), {{"[r]", ""}, {"[next]", ""}},
     "Call\r\rEsta acci\xc3\xb3n requiere 2 par\xc3\xa1metro(s)."},
    {"a missing file stops the caller", "", script({"Call \"nofile.txt\"", "SetVar \"[next]\" \"ran\""}),
     {{"[next]", ""}}, std::string("Call\r\r") + kMissing},
    {"without a header the whole file runs and arguments are ignored", "SetVar \"[a]\" \"1\"\r\nSetVar \"[b]\" \"2\"",
     script({"Call \"f.txt\" \"x\" \"y\""}), {{"[a]", "1"}, {"[b]", "2"}}, ""},
    {"an error inside the function ends only the function", hdr + "{End}\r\nSetVar \"[a]\" \"1\"\r\nBogus\r\nSetVar \"[b]\" \"2\"",
     script({"Call \"f.txt\"", "SetVar \"[c]\" \"3\""}), {{"[a]", "1"}, {"[b]", ""}, {"[c]", "3"}},
     "Bogus\r\r\xc2\xa1No comprendo este comando!"},
    {"a Text parameter keeps its case and the name is replaced case-sensitively",
     hdr + "Param=[Who]|Text\r\n{End}\r\nSetVar \"[r]\" \"[Who]/[WHO]\"", script({"Call \"f.txt\" \"Ana\""}),
     {{"[r]", "Ana/Ana"}}, ""},
    {"a function calls another one", "", script({"Call \"outer.txt\"", "SetVar \"[d]\" \"done\""}),
     {{"[inner]", "yes"}, {"[d]", "done"}}, ""},
  };
}

TEST(FunctionCall, CaseTable) {
  for (const CallCase& c : callCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh environment and temporary folder. The loader is a single instance
    // whose cache would otherwise carry f.txt over from the previous case.
    CallEnv env;
    FunctionLoader::instance().forget();
    if (!c.file.empty()) env.write("f.txt", c.file);
    // outer.txt and inner.txt are written for every case, but only the nested-call case uses them.
    env.write("outer.txt", "SetVar \"[x]\" \"1\"\r\nCall \"inner.txt\"");
    env.write("inner.txt", "SetVar \"[inner]\" \"yes\"");
    env.run(c.text);
    for (auto& [name, value] : c.after) EXPECT_EQ(env.get(name), value) << name;
    // An empty expected text checks that the run left [LastError] empty.
    EXPECT_EQ(env.lastError(), cp(c.lastErrorUtf8.c_str()));
  }
}

// Traced read count: the first call reads a.txt (1). "A.TXT" after a rewrite is served from the
// cache, so the old "a1" comes back (still 1). b.txt is then read (2), and a.txt must be read
// again (3) because the cache holds only the last file.
TEST(FunctionCall, OneEntryCache) {
  CallEnv env;
  FunctionLoader& l = FunctionLoader::instance();
  l.forget();
  env.write("a.txt", "SetVar \"[r]\" \"a1\"");
  env.write("b.txt", "SetVar \"[r]\" \"b\"");
  int before = l.reads();
  env.run(script({"Call \"a.txt\""}));
  env.write("a.txt", "SetVar \"[r]\" \"a2\"");
  env.run(script({"Call \"A.TXT\""}));
  EXPECT_EQ(env.get("[r]"), "a1");   // same name in another case: not read again
  EXPECT_EQ(l.reads() - before, 1);
  env.run(script({"Call \"b.txt\"", "SetVar \"[rb]\" \"[r]\"", "Call \"a.txt\""}));
  EXPECT_EQ(env.get("[rb]"), "b");
  EXPECT_EQ(env.get("[r]"), "a2");   // another file in between: read again
  EXPECT_EQ(l.reads() - before, 3);
  // After newGeneration even the last-read file is read again, so the rewritten "a3" is seen.
  env.rt.runState().newGeneration();   // a new publication forgets the cache
  env.write("a.txt", "SetVar \"[r]\" \"a3\"");
  env.run(script({"Call \"a.txt\""}));
  EXPECT_EQ(env.get("[r]"), "a3");
}

TEST(FunctionCall, EmbeddedFileComesFirst) {
  CallEnv env;
  FunctionLoader::instance().forget();
  env.write("f.txt", "SetVar \"[r]\" \"disk\"");
  // An embedded entry of the same file name wins over the file on disk in the current folder.
  env.files->addEntry("C:\\pub\\f.txt", "SetVar \"[r]\" \"embedded\"");
  env.run(script({"Call \"f.txt\""}));
  EXPECT_EQ(env.get("[r]"), "embedded");
}

TEST(FunctionCall, TestRunReadsTheFunctionFolder) {
  CallEnv env;
  FunctionHost& host = env.host;
  FunctionLoader::instance().forget();
  QDir(env.dir.path()).mkdir("funcs");
  env.write("funcs/g.txt", "SetVar \"[r]\" \"folder\"");
  env.write("g.txt", "SetVar \"[r]\" \"current\"");
  // The folder is given as a Windows path, the form the embedded file set stores.
  env.files->setFunctionFolder(platform::toWindowsPath(env.dir.filePath("funcs")));
  host.testRunMode = true;
  env.run(script({"Call \"g.txt\""}));
  EXPECT_EQ(env.get("[r]"), "folder");
  // Without forget the cached g.txt from the folder would answer the second call, since the name
  // is the same.
  FunctionLoader::instance().forget();
  host.testRunMode = false;
  env.run(script({"Call \"g.txt\""}));
  EXPECT_EQ(env.get("[r]"), "current");
}

TEST(FunctionCall, BodyRunsWithTheCallersFlags) {
  CallEnv env;
  FunctionLoader::instance().forget();
  env.write("f.txt", "FileErase \"x.txt\"\r\nSetVar \"[r]\" \"ran\"");
  env.write("x.txt", "keep");
  // With kFlagFromWebPage the function's FileErase fails: x.txt survives and the line after it
  // never runs. The caller still continues, and the failing command word is in [LastError].
  env.run(script({"Call \"f.txt\"", "SetVar \"[c]\" \"on\""}), kFlagFromWebPage);
  EXPECT_TRUE(QFile::exists(env.dir.filePath("x.txt")));
  EXPECT_EQ(env.get("[r]"), "");
  EXPECT_EQ(env.get("[c]"), "on");
  EXPECT_NE(env.lastError().find("FileErase"), std::string::npos);
}

TEST(FunctionCall, OversizedFileIsNotLoaded) {
  CallEnv env;
  FunctionLoader::instance().forget();
  // One byte over kMaxFunctionFileBytes, the file is treated like a missing function: the caller
  // stops and gets the "no such function" message.
  env.write("big.txt", std::string(kMaxFunctionFileBytes + 1, 'x'));
  env.run(script({"Call \"big.txt\"", "SetVar \"[next]\" \"ran\""}));
  EXPECT_EQ(env.get("[next]"), "");
  EXPECT_NE(env.lastError().find(cp("No existe una Funci\xc3\xb3n")), std::string::npos);
}

TEST(FunctionCall, OtherLanguagesGoToTheirRunner) {
  CallEnv env;
  FunctionLoader::instance().forget();
  env.write("v.vbs", "{Folvane Function}\r\nLanguage=VBScript\r\n{End}\r\nMsgBox 1");
  // With no runner installed, a non-Folvane language only sets [LastError]; the caller's next line
  // still runs.
  env.run(script({"Call \"v.vbs\"", "SetVar \"[next]\" \"ran\""}));
  EXPECT_EQ(env.lastError(), cp("El lenguaje de script \"VBScript\" no est\xc3\xa1 disponible."));
  EXPECT_EQ(env.get("[next]"), "ran");

  std::vector<ForeignCall> seen;
  ForeignOutcome answer;
  // The lambda captures seen and answer by reference, so later changes to answer shape the
  // following calls.
  foreignRunner() = [&](ScriptRuntime&, const ForeignCall& fc) {
    seen.push_back(fc);
    return answer;
  };
  env.write("j.js", "{Folvane Function}\r\nLanguage=JScript\r\nParam=[a]|Number\r\nParam=[v]|Variable\r\n{End}\r\n"
                    "x = [a]; y = '[v]'; z = '[A]';");
  env.set("[k]", "4");
  env.run(script({"Call \"j.js\" \"[k]*2\" \"tot\""}), kFlagNoPageChange);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].language, "JScript");
  // Before the hand-over, Number parameters are evaluated ([k]*2 = 8) and a Variable argument
  // given without brackets gets them ("tot" → "[tot]"). "[A]" stays because names are replaced
  // case-sensitively.
  EXPECT_EQ(seen[0].body, "x = 8; y = '[tot]'; z = '[A]';");
  EXPECT_EQ(seen[0].flags, kFlagNoPageChange);

  // A failed outcome with a message becomes [LastError] and stops the calling script.
  answer = {ForeignOutcome::Failed, "boom", 1};
  env.run(script({"Call \"j.js\" \"1\" \"tot\"", "SetVar \"[next2]\" \"ran\""}));
  EXPECT_EQ(env.lastError(), "boom");
  EXPECT_EQ(env.get("[next2]"), "");   // a described error stops the caller after the line

  // A failed outcome with empty text and 0 stops nothing: the caller's next line runs.
  answer = {ForeignOutcome::Failed, "", 0};
  env.run(script({"Call \"j.js\" \"1\" \"tot\"", "SetVar \"[next3]\" \"ran\""}));
  EXPECT_EQ(env.get("[next3]"), "ran");
}

}  // namespace
}  // namespace rivaze::script::test
