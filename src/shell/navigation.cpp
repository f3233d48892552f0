// Page navigation of the main window: the page change in its order (page-change action,
// exit action, history, switch, snapshot, refresh, start-up action, enter action), posted
// changes, the return to the last page, and the slide show.
#include "objects/accessibility.h"
#include "shell/workform.h"
#include "plugins/pluginhost.h"

#include "effects/cartoon.h"
#include "effects/player.h"
#include "effects/steps.h"
#include "objects/motion.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/parser.h"
#include "script/debuglink.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace rivaze::shell {

using script::ScriptRuntime;

namespace {

constexpr int kDefaultSlideInterval = 2000;
constexpr int kMinSlideInterval = 100;

}  // namespace

QEvent::Type gotoPageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kGotoPageMessage));
  return type;
}

// ---- the page change ------------------------------------------------------------------------

// Change page: nothing for the current page or an invalid one; the page-change action may
// cancel or redirect the change.
void TWorkForm::changePage(int target, bool actions) {
  objects::TFVPageList& pages = pub().pages;
  if (!pages.page(target) || target < 1 || target == pages.currentIndex()) return;
  ScriptRuntime& rt = ScriptRuntime::global();
  const std::string& changeAction = pub().settings.pageChangeAction;
  if (actions && !changeAction.empty() && !abort_) {
    rt.vars().set("[PageChangeName]", pages.page(target)->name);
    script::shell_events::pageChange(rt, changeAction);
    std::string name = rt.vars().valueOf("[PageChangeName]");
    rt.vars().set("[PageChangeName]", "");
    if (name.empty()) return;
    int redirect = pages.indexOf(name);
    if (redirect < 1) {
      rt.setLastError(script::message(246));
      return;
    }
    target = redirect;
  }
  if (!pages.page(target) || target < 1 || abort_) return;
  objects::TFVPage* current = pages.page(pages.currentIndex());
  if (actions && current && pages.currentIndex() > 0 && !current->exitAction.empty())
    runShellAction(current->exitAction, script::kEventPageExit);
  if (abort_) return;
  if (engines()) engines()->plugins.message(FV_MSG_PAGECHANGE, target);
  showPage(target);
}

// Show page: history, switch, snapshot, refresh, start-up action once, enter action.
void TWorkForm::showPage(int target) {
  objects::TFVPageList& pages = pub().pages;
  const bool switching = target != pages.currentIndex();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The "before" picture of the transition is our own render of the page still shown.
  const int from = pages.currentIndex();
  QImage before;
  if (switching && isVisible() && from > 0 && pages.hasSurface(from) && !pages.surface(from)->isHidden())
    before = pageView_->snapshot();
  if (historyOn_) {
    history_.push_back(pages.currentIndex());
    if (history_.size() > static_cast<std::size_t>(kPageHistoryMax)) history_.erase(history_.begin());
  }
  if (switching) objects::stopMotion("");  // every motion ends with the page
  if (switching) effects::suspendCartoons();
  changingTo_ = target;
  const bool changed = switching && pageView_->changeTo(target);
  changingTo_ = -1;
  if (changed) script::ScriptRuntime::global().debug().message(0, target);
  // Palette: pages are shown in true colour, so realising a page palette changes nothing.
  if (isVisible()) {
    // The new page is rendered before updates are locked: a widget whose updates are off
    // renders nothing.
    snapshot_ = pageView_->snapshot();
    const bool lock = pub().settings.windowStyle != 2;
    if (lock) setUpdatesEnabled(false);
    if (!snapshot_.isNull() && changed) playTransition(before, snapshot_, target - from);
    if (lock) setUpdatesEnabled(true);
    pageView_->update();
  }
  if (switching) effects::resumeCartoons();
  pageView_->sendRefresh();
  focusFirstControl();
  QApplication::restoreOverrideCursor();
  if (!startupActionDone_) {
    startupActionDone_ = true;
    runShellAction(pub().settings.startupAction, script::kEventStartup);
    if (!previewRequest().folder.isEmpty() && !closed_) {
      // A preview run draws the pages as the start-up action left them: nothing runs after it.
      abort_ = true;
      suppressEvents(true);
      script::ScriptRuntime::global().runState().setAborted(true);
      QMetaObject::invokeMethod(this, [this] { previewAndClose(); }, Qt::QueuedConnection);
      return;
    }
  }
  objects::TFVPage* page = pages.page(target);
  if (page && pages.currentIndex() == target && !page->enterAction.empty())
    runShellAction(page->enterAction, script::kEventPageEnter);
  restartIdleTimer();
}

// The page's transition effect from `before` (the window's background colour when no page was
// shown) to `after` over the page area; without an effect name the new page simply appears
// (the caller repaints the page area). Window updates are locked by the caller: they are let
// through for the effect's own overlay only while it plays.
void TWorkForm::playTransition(const QImage& before, const QImage& after, int direction) {
  const objects::TFVPage* page = pub().pages.page(pub().pages.currentIndex());
  if (!page || page->effect.empty() || effects::effectIndex(page->effect) == effects::kNone) return;
  QImage old = before;
  if (old.isNull()) {
    old = QImage(after.size(), QImage::Format_RGB32);
    old.fill(pageView_->palette().color(QPalette::Window));
  }
  effects::PlayOptions options;
  options.direction = direction;
  options.speedText = page->effectSpeed;
  const bool locked = !updatesEnabled();
  if (locked) setUpdatesEnabled(true);
  effects::playTransition(pageView_, pageView_->rect(), old, after, page->effect,
                          effects::parseSpeed(page->effectSpeed), options);
  if (locked) setUpdatesEnabled(false);
}

// The keyboard focus goes to the first control of the page that takes it; screen readers hear
// of the new page (its title) and of that control, else of the page's first object.
void TWorkForm::focusFirstControl() {
  QWidget* first = nullptr;
  for (QWidget* w = pageView_->nextInFocusChain(); w && w != pageView_; w = w->nextInFocusChain()) {
    if (!pageView_->isAncestorOf(w)) continue;
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      first = w;
      break;
    }
  }
  const objects::TFVPage* page = pub().pages.page(pub().pages.currentIndex());
  objects::announcePage(this, platform::fromCodePage(page ? page->name : std::string()), first);
}

// FVM_GOTOPAGE: a change posted by the keyboard or at the end of an enter action.
void TWorkForm::processPageChange(int index) {
  if (abort_ || closed_) return;
  if (index == script::kReturnToPageIndex) returnToPage();
  else changePage(index, true);
}

// ---- ScriptHost navigation --------------------------------------------------------------------

int TWorkForm::pageIndexOf(std::string_view name) const { return pub().pages.indexOf(name); }

void TWorkForm::gotoPage(int index) { changePage(index, true); }

void TWorkForm::postGotoPage(int index) { QCoreApplication::postEvent(this, new GotoPageEvent(index)); }

// Back to the last page of the history, without adding to it; the entry goes when the page shows.
void TWorkForm::returnToPage() {
  if (history_.empty()) return;
  int last = history_.back();
  historyOn_ = false;
  changePage(last, true);
  if (pub().pages.currentIndex() == last && !history_.empty()) history_.pop_back();
  historyOn_ = true;
}

// ---- the slide show ---------------------------------------------------------------------------

// Starts a slide show (stopping a running one): its first page is shown at once.
void TWorkForm::startSlideShow(std::string_view pages, std::string_view interval, std::string_view loop,
                               std::string_view endLabel) {
  stopSlideShow();
  auto show = std::make_unique<TSlideShowRec>();
  std::optional<long long> ms = script::parseInteger(script::trimBlanks(interval));
  long long every = ms ? *ms : kDefaultSlideInterval;
  slideshowTimer_.setInterval(static_cast<int>(std::clamp<long long>(every, kMinSlideInterval, 24LL * 3600 * 1000)));
  show->loop = platform::equalsNoCase(script::trimBlanks(loop), "Loop");
  show->endLabel = std::string(script::trimBlanks(endLabel));
  if (platform::equalsNoCase(script::trimBlanks(pages), "All")) {
    for (int i = 1; i <= pub().pages.count(); ++i) show->pages.push_back(pub().pages.page(i)->name);
  } else {
    std::string_view rest = pages;
    while (true) {
      std::size_t bar = rest.find('|');
      show->pages.emplace_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  slideShow_ = std::move(show);
  const std::string first = slideShow_->pages.empty() ? std::string() : slideShow_->pages.front();
  int index = pub().pages.indexOf(first);
  if (index < 1) {
    ScriptRuntime::global().setLastError(script::scriptErrorText(script::kErrNoSuchPage, first));
    endSlideShow(false);
    return;
  }
  if (index != pub().pages.currentIndex()) changePage(index, true);
  if (!slideShow_) return;  // a page action stopped it
  slideShow_->running = true;
  slideshowTimer_.start();
}

// Pauses, or resumes with the next page at once.
void TWorkForm::pauseSlideShow() {
  if (!slideShow_) return;
  if (slideShow_->running) {
    slideShow_->running = false;
    slideshowTimer_.stop();
    return;
  }
  slideShow_->running = true;
  advanceSlideShow();
}

// Stops the slide show; its end label is called unless it was paused.
void TWorkForm::stopSlideShow() {
  if (!slideShow_) return;
  endSlideShow(slideShow_->running);
}

// A tick of the slide show timer.
void TWorkForm::slideshowTimerTimer() {
  if (!slideShow_ || !slideShow_->running || abort_) return;
  advanceSlideShow();
}

// One step: the next name (wrapping with loop); past the last name the slide show ends.
void TWorkForm::advanceSlideShow() {
  slideshowTimer_.stop();
  TSlideShowRec& show = *slideShow_;
  ++show.position;
  if (show.position >= static_cast<int>(show.pages.size())) {
    if (!show.loop) {
      endSlideShow(show.running);
      return;
    }
    show.position = 0;
  }
  const std::string name = show.pages[static_cast<std::size_t>(show.position)];
  int index = pub().pages.indexOf(name);
  if (index < 1) {
    ScriptRuntime::global().setLastError(script::scriptErrorText(script::kErrNoSuchPage, name));
    endSlideShow(false);
    return;
  }
  TSlideShowRec* before = slideShow_.get();
  if (index != pub().pages.currentIndex()) changePage(index, true);
  // The page's actions may have stopped, paused or replaced the slide show meanwhile.
  if (slideShow_.get() == before && slideShow_->running) slideshowTimer_.start();
}

// Stops the timer, frees the slide show and, when asked, calls its end label.
void TWorkForm::endSlideShow(bool callLabel) {
  slideshowTimer_.stop();
  if (!slideShow_) return;
  std::string label = slideShow_->endLabel;
  slideShow_.reset();
  if (!callLabel || label.empty() || abort_) return;
  if (!script::callLabel(ScriptRuntime::global(), label, 0))
    ScriptRuntime::global().setLastError(script::message(240));
}

}  // namespace rivaze::shell
