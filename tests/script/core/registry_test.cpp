// The command registry: the built-in catalogue, lookups, groups and the count rule.
#include <gtest/gtest.h>

#include "script/cmd_common.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "fake_host.h"
#include "script/messages.h"
#include "script/registry.h"

namespace rivaze::script::test {
namespace {

// Every id lies in 1..202 with 32 excluded, which leaves 202 - 1 = 201 possible values; with 201
// rows and the uniqueness check below, each of them is taken exactly once.
TEST(Catalogue, TotalsAndIdRange) {
  auto all = builtinCommands();
  EXPECT_EQ(all.size(), 201u);
  std::set<int> ids;
  std::set<std::string> names;
  for (const auto& c : all) {
    EXPECT_GE(c.id, 1);
    EXPECT_LE(c.id, 202);
    EXPECT_NE(c.id, 32);
    ids.insert(c.id);
    // Names go in upper-cased, so two rows differing only in case would collapse here and fail the
    // count, matching lookups that ignore case.
    names.insert(platform::toUpper(c.name));
    // The kinds string holds one digit per parameter slot up to max, so its length must equal max;
    // GotoPrevPage, with max 0, has an empty string.
    EXPECT_EQ(std::string(c.kinds).size(), static_cast<std::size_t>(c.max)) << c.name;
    EXPECT_LE(c.min, c.max) << c.name;
    // Walks the C string up to its terminating NUL; each kind must be a digit from 1 to 9.
    for (const char* k = c.kinds; *k; ++k) EXPECT_TRUE(*k >= '1' && *k <= '9') << c.name;
  }
  EXPECT_EQ(ids.size(), 201u) << "ids are unique";
  EXPECT_EQ(names.size(), 201u) << "names are unique";
}

TEST(Catalogue, SelectedRows) {
  struct Row { const char* name; int id, min, max; const char* kinds; };
  // Spot checks of single rows; kinds are written as the digit string that the loop below
  // rebuilds.
  const Row rows[] = {
      {"GotoPage", 17, 1, 1, "1"},           {"Balloon", 2, 1, 4, "2333"},
      {"PlayCartoonFile", 31, 8, 8, "33335331"}, {"SetVar", 46, 2, 2, "64"},
      {"DefineVar", 142, 5, 5, "61114"},     {"ClearVariables", 75, 0, 1, "6"},
      {"Call", 70, 1, 1, "1"},               {"FileSize", 202, 2, 2, "16"},
      {"Run", 129, 3, 5, "11116"},           {"SendMail", 115, 5, 6, "112211"},
      {"FileRead", 13, 3, 3, "736"},         {"ShowMenuItem", 181, 1, 1, "9"},
      {"GotoPrevPage", 20, 0, 0, ""},        {"GetArrayInfo", 194, 4, 4, "6666"},
      {"TextWindow", 55, 7, 7, "2333351"},   {"If", 23, 3, 3, "414"},
      {"AlertBox", 1, 2, 2, "22"},           {"BrowserSetElement", 201, 3, 3, "811"},
  };
  Registry reg;
  reg.registerBuiltins();
  for (const Row& r : rows) {
    FoundCommand f = reg.findCommand(r.name);
    // ASSERT stops at a missing name because the checks after it dereference f.record.
    ASSERT_TRUE(f) << r.name;
    EXPECT_EQ(f.record->id, r.id) << r.name;
    EXPECT_EQ(f.record->min, r.min) << r.name;
    EXPECT_EQ(f.record->max, r.max) << r.name;
    std::string kinds;
    // kind() is indexed from 1 to max and each kind becomes one digit, so SetVar's kind(1) = 6 and
    // kind(2) = 4 give "64".
    for (int i = 1; i <= f.record->max; ++i) kinds += static_cast<char>('0' + f.record->kind(i));
    EXPECT_EQ(kinds, r.kinds) << r.name;
  }
  // Registration order: first and last rows of the catalogue.
  EXPECT_EQ(reg.builtinGroup()->commands.front().name, "GotoPage");
  // Front and back follow registration order, not id order: GetArrayInfo (194) is last although
  // FileSize (202) and BrowserSetElement (201) exist.
  EXPECT_EQ(reg.builtinGroup()->commands.back().name, "GetArrayInfo");
  EXPECT_EQ(reg.builtinGroup()->commandCount, 201);
  EXPECT_EQ(reg.builtinGroup()->name, "_FVK");
}

TEST(Registry, LookupIgnoresCaseAndRemovesBlanks) {
  Registry reg;
  reg.registerBuiltins();
  // Case is folded on lookup, so all three spellings reach id 17.
  for (const char* w : {"gotopage", "GOTOPAGE", "GoToPaGe"}) EXPECT_EQ(reg.findCommand(w).record->id, 17) << w;
  // The whole name must match: one extra letter finds nothing, and neither does the empty name.
  EXPECT_FALSE(reg.findCommand("GotoPages"));
  EXPECT_FALSE(reg.findCommand(""));

  CommandGroup* g = reg.createGroup("MyPlug", "/lib/plug.so", 1);
  const std::uint8_t kinds[] = {1, 6};
  // Blanks in the registered name are removed before storing, so the record reads "DoSomeThing"
  // and "dosomething" finds it once case is folded.
  reg.registerCommand(g, 7, "Do Some Thing", kinds, 1, 2);
  FoundCommand f = reg.findCommand("dosomething");
  ASSERT_TRUE(f);
  EXPECT_EQ(f.record->name, "DoSomeThing");
  // The lookup also reports the group that owns the record, and registering counts the command
  // into that group.
  EXPECT_EQ(f.group, g);
  EXPECT_EQ(g->commandCount, 1);
  // A null group is accepted without effect: no record is stored anywhere.
  reg.registerCommand(nullptr, 8, "Nowhere", kinds, 0, 0);  // into no group: nothing
  EXPECT_FALSE(reg.findCommand("Nowhere"));
}

TEST(Registry, BuiltinsComeFirstAndHiddenRecordsAreSkipped) {
  Registry reg;
  reg.registerBuiltins();
  CommandGroup* g = reg.createGroup("Plug", "a.so", 1);
  const std::uint8_t kinds[] = {1, 1};
  // A plug-in command named like a built-in is registered but not found, because the built-in
  // group is searched first; SetVar keeps id 46.
  reg.registerCommand(g, 900, "SetVar", kinds, 2, 2);
  reg.registerCommand(g, 901, "Twice", kinds, 0, 0);
  // Two records named Twice in one group: the first registered (901) wins until it is hidden, and
  // the lookup then falls through to 902.
  reg.registerCommand(g, 902, "Twice", kinds, 1, 1);
  EXPECT_EQ(reg.findCommand("SetVar").record->id, 46);
  EXPECT_EQ(reg.findCommand("SetVar").group, reg.builtinGroup());
  EXPECT_EQ(reg.findCommand("Twice").record->id, 901);
  reg.setHidden(g, reg.findCommand("Twice").record, true);
  EXPECT_EQ(reg.findCommand("Twice").record->id, 902);

  // Groups are found by name or by library path, both ignoring case.
  EXPECT_EQ(reg.findGroupByName("plug"), g);
  EXPECT_EQ(reg.findGroupByLibrary("A.SO"), g);
  EXPECT_EQ(reg.findGroupByName("none"), nullptr);

  // Effects have their own lookup, also ignoring case.
  reg.registerEffect(g, "Swirl", 3);
  FoundEffect e = reg.findEffect("SWIRL");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.effect->id, 3);

  int released = 0;
  // The optional fourth argument runs when the group is removed; removeGroup calls it exactly
  // once, and afterwards the group can no longer be found.
  CommandGroup* g2 = reg.createGroup("Other", "b.so", 1, [&] { ++released; });
  reg.removeGroup(g2);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(reg.findGroupByName("Other"), nullptr);
}

TEST(Registry, Vocabulary) {
  Registry reg;
  reg.registerBuiltins();
  CommandGroup* g = reg.createGroup("Plug", "a.so", 1);
  // An empty kinds list with min and max 0 is enough for a plug-in command to appear in the
  // vocabulary.
  reg.registerCommand(g, 1, "PlugCmd", {}, 0, 0);
  // The vector starts with "junk" to show that vocabulary() replaces the contents: the size is
  // exactly 6 keywords + 201 built-ins + 1 plug-in = 208.
  std::vector<std::string> v{"junk"};
  reg.vocabulary(v);
  ASSERT_EQ(v.size(), 6u + 201u + 1u);
  // The six block keywords come first in upper case, then the built-ins in catalogue order from
  // GotoPage, with plug-in commands last.
  const char* first[] = {"ELSE", "ENDIF", "ENDWHILE", "ENDLOOP", "DEBUGOFF", "DEBUGON", "GotoPage"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(v[i], first[i]);
  EXPECT_EQ(v.back(), "PlugCmd");
}

TEST(Registry, CountRule) {
  Registry reg;
  reg.registerBuiltins();
  struct Case { const char* word; int count; bool ok; };
  // Call accepts any count from 1 upward although its max is 1; other commands must fall in
  // min..max, so Balloon takes 1 to 4 and refuses 0 and 5, while SetVar takes only 2.
  const Case cases[] = {
      {"Call", 0, false}, {"Call", 1, true},   {"Call", 3, true},     {"Call", 10, true},
      {"SetVar", 1, false}, {"SetVar", 2, true}, {"SetVar", 3, false},
      {"Balloon", 0, false}, {"Balloon", 1, true}, {"Balloon", 4, true}, {"Balloon", 5, false},
      {"ClearVariables", 0, true}, {"ClearVariables", 1, true}, {"GotoNextPage", 0, true},
  };
  for (const Case& c : cases) {
    FoundCommand f = reg.findCommand(c.word);
    EXPECT_EQ(Registry::countAccepted(*f.group, *f.record, c.count), c.ok) << c.word << " " << c.count;
  }
  // A plug-in command named Call has no exception.
  CommandGroup* g = reg.createGroup("P", "p.so", 1);
  // This has the same id 70 as the built-in Call but sits in a plug-in group, and a count of 3 is
  // refused, so the open-ended count belongs to the built-in record only.
  reg.registerCommand(g, 70, "PCall", {}, 1, 1);
  FoundCommand f = reg.findCommand("PCall");
  EXPECT_FALSE(Registry::countAccepted(*f.group, *f.record, 3));
  // The error text states the count the record requires, here SetVar's 2.
  EXPECT_EQ(countErrorText(*reg.findCommand("SetVar").record), cp("Esta acción requiere 2 parámetro(s)."));
}

TEST(Registry, RawParameterCommands) {
  std::set<int> raw;
  for (const auto& c : builtinCommands())
    if (isRawParameterCommand(c.id)) raw.insert(c.id);
  EXPECT_EQ(raw, (std::set<int>{26, 46, 70, 142, 155, 167}));
}

TEST(Runtime, CommandWithoutHandlerReportsNotAvailable) {
  FakeHost host;
  // No handler family is bound, so every dispatch takes the not-available path.
  ScriptRuntime rt(&host);  // nothing bound
  CommandCall call{rt, nullptr};
  call.id = 17;
  rt.dispatch(call);
  // The message is built from the catalogue name of id 17 and stored as the runtime's last error.
  EXPECT_EQ(rt.lastError(), "GotoPage: not available in this player.");
  // The ids 0 and 203 fall outside 1..202, and 32 is the unused id; all three give null rather
  // than failing.
  EXPECT_EQ(rt.handler(0), nullptr);
  EXPECT_EQ(rt.handler(203), nullptr);
  EXPECT_EQ(rt.handler(32), nullptr);
}

// A handler is called with the context bound with it: each binding keeps its own (two
// families bound with different contexts never see each other's), binding again replaces it,
// a handler bound without one sees null, and a direct dispatch of another id does not leak the
// previous call's context.
TEST(Runtime, HandlersReceiveTheContextTheyWereBoundWith) {
  struct Seen {
    std::vector<std::pair<int, int*>> calls;
  };
  // The handlers are lambdas without captures; a static local is reachable from them without
  // capturing, so the log is reached through this pointer.
  static Seen* seen = nullptr;
  Seen log;
  seen = &log;
  int first = 1, second = 2;
  const cmd::NamedHandler tableA[] = {{"StrIns", [](CommandCall& c) { seen->calls.emplace_back(c.id, c.context<int>()); }}};
  const cmd::NamedHandler tableB[] = {{"StrDel", [](CommandCall& c) { seen->calls.emplace_back(c.id, c.context<int>()); }}};
  // A bare binding by id carries no context, so its handler reads null.
  const HandlerBinding bare[] = {{cmd::builtinId("StrLen"), [](CommandCall& c) { seen->calls.emplace_back(c.id, c.context<int>()); }}};
  ScriptRuntime rt;
  cmd::bindNamed(rt, tableA, &first);
  cmd::bindNamed(rt, tableB, &second);
  // The three tables bind three different commands, so none overrides another.
  rt.bindHandlers(bare);
  const int ins = cmd::builtinId("StrIns"), del = cmd::builtinId("StrDel"), len = cmd::builtinId("StrLen");
  struct Case {
    int id;
    int* want;
  };
  // The last case repeats StrIns after StrLen to show that StrLen's null did not stay behind for
  // the next handler.
  const Case cases[] = {{ins, &first}, {del, &second}, {len, nullptr}, {ins, &first}};
  CommandCall call{rt, nullptr};
  for (const Case& k : cases) {
    call.id = k.id;   // the same call object: the context comes from the binding, not the last call
    rt.dispatch(call);
  }
  // One entry is logged per dispatch, in dispatch order.
  ASSERT_EQ(log.calls.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log.calls[i].first, cases[i].id) << i;
    EXPECT_EQ(log.calls[i].second, cases[i].want) << i;
  }
  // Binding again (a page list replaced by a new publication's) replaces the context.
  int third = 3;
  // Binding table A again with a new context replaces the pointer that StrIns receives.
  cmd::bindNamed(rt, tableA, &third);
  log.calls.clear();
  call.id = ins;
  rt.dispatch(call);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].second, &third);
  // Cleared so that the static pointer does not outlive log, which goes out of scope when the test
  // ends.
  seen = nullptr;
}

// Progress report: which built-in commands have handlers in this build (prints, asserts nothing
// about the number).
// The commands that have their behaviour: losing one of these bindings fails here. A family
// that lands adds its names.
TEST(Runtime, BuiltCommandsKeepTheirHandlers) {
  static const char* const kBuilt[] = {
      "GotoPage", "GotoPageNum", "GotoPrevPage", "GotoNextPage", "GotoFirstPage", "GotoLastPage",
      "ReturnToPage", "StartSlideShow", "PauseSlideShow", "StopSlideShow", "Exit", "FileCopy", "FileErase",
      "FileSize", "FileExists", "FolderExists", "CreateFolder", "RemoveFolder", "ExtractFile", "FileList",
      "FileRead", "FileWrite", "FileInsLine", "FileDelLine", "FileLen", "FileToVar", "ExtractFilePath",
      "ExtractFileName", "ExtractFileExt", "ExtractFileDrive", "ChangeFileExt", "RegistryRead",
      "RegistryWrite", "StrIns", "StrDel", "StrLen", "SubStr", "SearchStr", "StrUpper", "StrLower",
      "StrReplace", "StrParse", "ShowMenuItem", "HideMenuItem", "EnableMenuItem", "DisableMenuItem", "If",
      "IfEx", "While", "WhileEx", "ExitWhile", "Loop", "ExitLoop", "GotoLine", "GoSub", "Return",
      "SetMousePos", "GetMousePos", "ClickMouse", "Math", "Random", "DateToNum", "NumToDate", "Delay",
      "SystemInfo", "Suspend", "ShowErrors", "LoadIcon", "DebugBreakPoint", "SetVar", "DefineVar",
      "SaveVariables", "LoadVariables", "ClearVariables", "DeleteArray", "GetArrayInfo",
  };
  ScriptRuntime rt;
  bindAllFamilies(rt);
  for (const char* name : kBuilt) {
    const int id = cmd::builtinId(name);
    // A name outside the catalogue gives an id not above 0; stopping here keeps the handler lookup
    // from probing a meaningless id.
    ASSERT_GT(id, 0) << name << " is not in the catalogue";
    EXPECT_NE(rt.handler(id), nullptr) << name << " lost its handler";
  }
}

// Every name of every family's handler table is a catalogue name; a name that is not would
// bind nothing.
TEST(Runtime, HandlerTablesNameCatalogueCommands) {
  // The list of unknown names is process state that survives between tests, so it is emptied
  // before binding.
  cmd::unknownHandlerNames().clear();
  ScriptRuntime rt;
  bindAllFamilies(rt);
  std::string unknown;
  // The names are joined with blanks so that a failure prints every unknown name at once.
  for (const std::string& n : cmd::unknownHandlerNames()) unknown += n + " ";
  EXPECT_EQ(unknown, "");
  // A misspelt name is caught, not silently dropped.
  const cmd::NamedHandler misspelt[] = {{"StrIsn", [](CommandCall&) {}}};
  // Bound with no context argument; only the name matters here.
  cmd::bindNamed(rt, misspelt);
  EXPECT_EQ(cmd::unknownHandlerNames(), std::vector<std::string>{"StrIsn"});
  // Emptied again so that later tests start with no leftovers.
  cmd::unknownHandlerNames().clear();
}

}  // namespace
}  // namespace rivaze::script::test
