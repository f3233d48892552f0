// Navigation and menu commands against a recording host: which page each command asks for,
// when a change is posted instead of done (the last working line of an enter action), the
// errors of unknown pages and menu items.
#include "run_fixture.h"

#include "script/cmd_navigation.h"
#include "script/host.h"
#include "script/messages.h"

#include <gtest/gtest.h>

namespace rivaze::script::test {
namespace {

// Pages "One", "Two", "Three"; records what the commands ask for.
class NavHost : public ScriptHost {
 public:
  // current is the 1-based page number reported back to the commands. gotoPage updates it,
  // postGotoPage does not.
  int current = 1;
  std::string log;
  // Set by NavEnv to the runtime's own run state, so each post records how many synchronous runs
  // were open at that moment.
  const RunState* runs = nullptr;   // the runtime's run state, for the synchronous count
  int currentPage() const override { return current; }
  int pageCount() const override { return 3; }
  // Page names match in any case and give 1 to 3; 0 means no such page.
  int pageIndexOf(std::string_view name) const override {
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
      if (platform::equalsNoCase(names[i], name)) return i + 1;
    return 0;
  }
  void gotoPage(int index) override {
    log += "goto " + std::to_string(index) + ";";
    current = index;
  }
  void postGotoPage(int index) override {
    log += "post " + std::to_string(index) + " sync " + std::to_string(runs ? runs->syncCount() : -1) + ";";
  }
  void returnToPage() override { log += "return;"; }
  void startSlideShow(std::string_view p, std::string_view i, std::string_view l, std::string_view e) override {
    log += "show " + std::string(p) + "," + std::string(i) + "," + std::string(l) + "," + std::string(e) + ";";
  }
  void pauseSlideShow() override { log += "pause;"; }
  void stopSlideShow() override { log += "stop;"; }
  // Each call is logged with the operation number (show 0, hide 1, enable 2, disable 3 in the
  // table). Only "Item", in any case, exists.
  bool changeMenuItem(std::string_view name, MenuItemOp op) override {
    log += "menu " + std::string(name) + " " + std::to_string(int(op)) + ";";
    return platform::equalsNoCase(name, "Item");
  }
};

struct NavEnv : RunEnv {
  NavHost host;
  // host is a member of the derived type while rt lives in the base, so the destructor detaches
  // host before it is destroyed.
  NavEnv() {
    rt.setHost(&host);
    host.runs = &rt.runState();
  }
  ~NavEnv() { rt.setHost(nullptr); }
};

// A fresh environment per case with the given start page. No case may set [LastError], including
// the moves past either end, which do nothing.
TEST(Navigation, CommandsAskTheHostForTheirPage) {
  struct Case { int current; const char* line; const char* log; };
  const Case cases[] = {
      {1, "GotoPage \"TWO\"", "goto 2;"},
      {2, "GotoPage \"two\"", ""},            // the current page: nothing
      {1, "GotoPageNum \"1+2\"", "goto 3;"},
      {1, "GotoPrevPage", ""},                 // before the first page
      {3, "GotoNextPage", ""},                 // past the last page
      {2, "GotoPrevPage", "goto 1;"},
      {2, "GotoNextPage", "goto 3;"},
      {3, "GotoFirstPage", "goto 1;"},
      {1, "GotoLastPage", "goto 3;"},
      {1, "ReturnToPage", "return;"},
      {1, "StartSlideShow \"One|Two\" \"50\" \"Loop\" \"End\"", "show One|Two,50,Loop,End;"},
      {1, "PauseSlideShow", "pause;"},
      {1, "StopSlideShow", "stop;"},
      {1, "ShowMenuItem \"Item\"", "menu Item 0;"},
      {1, "HideMenuItem \"Item\"", "menu Item 1;"},
      {1, "EnableMenuItem \"Item\"", "menu Item 2;"},
      {1, "DisableMenuItem \"Item\"", "menu Item 3;"},
  };
  for (const Case& c : cases) {
    NavEnv env;
    env.host.current = c.current;
    env.run(c.line);
    EXPECT_EQ(env.host.log, c.log) << c.line;
    EXPECT_EQ(env.lastError(), "") << c.line;
  }
}

TEST(Navigation, UnknownPagesStopTheScript) {
  struct Case { const char* line; const char* quoted; };
  const Case cases[] = {{"GotoPage \"Nada\"", "Nada"}, {"GotoPageNum \"4\"", "4"}, {"GotoPageNum \"0\"", "0"},
                        {"GotoPageNum \"abc\"", "abc"}};
  for (const Case& c : cases) {
    NavEnv env;
    // The appended SetVar shows whether the script went on after the failing line.
    env.run(std::string(c.line) + "\r\nSetVar \"[after]\" \"1\"");
    std::string word(std::string_view(c.line).substr(0, std::string_view(c.line).find(' ')));
    // Expected text: command word, two CRs, the argument quoted exactly as given (so "abc" stays
    // "abc"), a CR, then message 246.
    EXPECT_EQ(env.lastError(), word + "\r\r\"" + c.quoted + "\"\r" + message(246)) << c.line;
    EXPECT_EQ(env.get("[after]"), "") << c.line;
    EXPECT_EQ(env.host.log, "") << c.line;
  }
}

TEST(Navigation, UnknownMenuItemSetsMessage343) {
  NavEnv env;
  env.set("[LastError]", "old");
  env.run("HideMenuItem \"Nada\"\r\nSetVar \"[after]\" \"1\"");
  // An unknown menu item writes "name" || message 343 to [LastError] in place of "old", yet the
  // script goes on.
  EXPECT_EQ(env.lastError(), "\"Nada\"||" + message(343));
  EXPECT_EQ(env.get("[after]"), "1");  // not a script error
  env.run("HideMenuItem \"Item\"");
  // A successful menu change clears [LastError] again.
  EXPECT_EQ(env.lastError(), "");
}

TEST(Navigation, ChangeOnTheLastWorkingLineOfAnEnterActionIsPosted) {
  struct Case { const char* script; int event; const char* log; };
  // The change is posted only when the event is a page enter and it is the last line that does
  // anything. Comments, labels, blank lines and bare quoted lines after it do not count. A
  // following SetVar, an If block around it, or another event makes it a direct goto.
  const Case cases[] = {
      {"GotoPage \"Two\"", kEventPageEnter, "post 2 sync 1;"},
      {"GotoPage \"Two\"\r\n.comment\r\n:label\r\n\r\n   ", kEventPageEnter, "post 2 sync 1;"},
      {"GotoNextPage\r\n\"a quoted line does nothing\"", kEventPageEnter, "post 2 sync 1;"},
      {"ReturnToPage", kEventPageEnter, "post -1 sync 1;"},
      {"GotoPage \"Two\"\r\nSetVar \"[x]\" \"1\"", kEventPageEnter, "goto 2;"},
      {"If \"1\" \"=\" \"1\"\r\nGotoPage \"Two\"\r\nEndIf", kEventPageEnter, "goto 2;"},
      {"GotoPage \"Two\"", kEventStartup, "goto 2;"},
      {"GotoPage \"Two\"", kEventExternal, "goto 2;"},
  };
  for (const Case& c : cases) {
    NavEnv env;
    // Runs as a page-level script of page "One" with the case's event code.
    env.run(c.script, 0, c.event, kSourcePage, "One");
    EXPECT_EQ(env.host.log, c.log) << c.script;
    // The synchronous count seen as 1 at post time must be back to 0 once the script has finished.
    EXPECT_EQ(env.rt.runState().syncCount(), 0) << c.script;  // taken back when the script ends
  }
}

}  // namespace
}  // namespace rivaze::script::test
