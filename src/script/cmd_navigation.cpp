// Navigation and menu commands: page changes by name, number and position, the return to the
// last page, the slide show and the menu item switches. A page change that ends a page's
// enter action is posted instead, so that the enter action is over before the next page shows.
#include "script/cmd_navigation.h"

#include "script/cmd_common.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"

namespace rivaze::script {

bool restOfScriptIsInert(const ActionEvaluator& ev) {
  for (int n = ev.currentLine() + 1; n <= ev.lineCount(); ++n) {
    ParsedLine pl = parseLine(ev.lineText(n));
    bool inert = pl.kind == LineKind::Empty || pl.kind == LineKind::Comment || pl.kind == LineKind::Label ||
                 (pl.kind == LineKind::Command && pl.word.empty());
    if (!inert) return false;
  }
  return true;
}

namespace {

// The page change is deferred when the command is the last working line of an enter action:
// the script runs on without letting events in, and the change waits for its end.
bool deferred(CommandCall& c) {
  return c.ev && c.ev->eventCode() == kEventPageEnter && restOfScriptIsInert(*c.ev);
}

// Changes to a page: nothing for the current page, index 0 or an index past the last page.
void go(CommandCall& c, int index) {
  ScriptHost& h = c.rt.host();
  if (index < 1 || index > h.pageCount() || index == h.currentPage()) return;
  if (deferred(c)) {
    c.ev->suspendEvents(true);
    h.postGotoPage(index);
    return;
  }
  h.gotoPage(index);
}

// A page that does not exist: the name in double quotes, a carriage return and message 246;
// the script stops.
void noSuchPage(CommandCall& c, std::string_view name) {
  if (c.ev) c.ev->reportError(kErrNoSuchPage, name);
  else c.rt.setLastError(scriptErrorText(kErrNoSuchPage, name));
}

void cmdGotoPage(CommandCall& c) {
  int index = c.rt.host().pageIndexOf(c.param(1));
  if (index < 1) return noSuchPage(c, c.param(1));
  go(c, index);
}

void cmdGotoPageNum(CommandCall& c) {
  long long n = cmd::wholeNumber(c.param(1));
  if (n < 1 || n > c.rt.host().pageCount()) return noSuchPage(c, c.param(1));
  go(c, static_cast<int>(n));
}

void cmdGotoPrevPage(CommandCall& c) { go(c, c.rt.host().currentPage() - 1); }
void cmdGotoNextPage(CommandCall& c) { go(c, c.rt.host().currentPage() + 1); }
void cmdGotoFirstPage(CommandCall& c) { go(c, 1); }
void cmdGotoLastPage(CommandCall& c) { go(c, c.rt.host().pageCount()); }

void cmdReturnToPage(CommandCall& c) {
  if (deferred(c)) {
    c.ev->suspendEvents(true);
    c.rt.host().postGotoPage(kReturnToPageIndex);
    return;
  }
  c.rt.host().returnToPage();
}

void cmdStartSlideShow(CommandCall& c) {
  c.rt.host().startSlideShow(c.param(1), c.param(2), c.param(3), c.param(4));
}
void cmdPauseSlideShow(CommandCall& c) { c.rt.host().pauseSlideShow(); }
void cmdStopSlideShow(CommandCall& c) { c.rt.host().stopSlideShow(); }

// The menu item switches: an unknown item gives its name in double quotes, two line breaks of
// the message box and message 343.
template <MenuItemOp Op>
void cmdMenuItem(CommandCall& c) {
  c.rt.clearLastError();
  if (!c.rt.host().changeMenuItem(c.param(1), Op))
    c.rt.setLastError("\"" + c.param(1) + "\"||" + message(343));
}

constexpr cmd::NamedHandler kHandlers[] = {
    {"GotoPage", cmdGotoPage},
    {"GotoPageNum", cmdGotoPageNum},
    {"GotoPrevPage", cmdGotoPrevPage},
    {"GotoNextPage", cmdGotoNextPage},
    {"GotoFirstPage", cmdGotoFirstPage},
    {"GotoLastPage", cmdGotoLastPage},
    {"ReturnToPage", cmdReturnToPage},
    {"StartSlideShow", cmdStartSlideShow},
    {"PauseSlideShow", cmdPauseSlideShow},
    {"StopSlideShow", cmdStopSlideShow},
    {"ShowMenuItem", cmdMenuItem<MenuItemOp::Show>},
    {"HideMenuItem", cmdMenuItem<MenuItemOp::Hide>},
    {"EnableMenuItem", cmdMenuItem<MenuItemOp::Enable>},
    {"DisableMenuItem", cmdMenuItem<MenuItemOp::Disable>},
};

}  // namespace

void bindNavigationCommands(ScriptRuntime& rt) { cmd::bindNamed(rt, kHandlers); }

}  // namespace rivaze::script
