// The main window's scripts: start-up, shutdown, page enter and exit, menu items, posted
// actions and the language's link to the window.
#include "shell/workform.h"
#include "plugins/pluginhost.h"

#include "objects/picture.h"
#include "publication/dropped_settings.h"
#include "publication/publication_files.h"
#include "shell/engines.h"
#include "shell/pageview.h"
#include "shell/player_commands.h"
#include "shell/web_glue.h"
#include "windows/custom_windows.h"

#include "script/debuglink.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "platform/codepage.h"
#include "windows/dialog_look.h"
#include "windows/help.h"
#include "windows/printing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace rivaze::shell {

using script::ScriptRuntime;

namespace {

// Indexed by ShutdownSource (ssWindows 0, ssFolvane 1, ssCloseButton 2), so the order must follow
// the enum; runShutdownAction hands the chosen text to the shutdown action.
const char* const kShutdownSources[] = {"Windows", "Folvane", "CloseButton"};

}  // namespace

// Connects the language to this window for a (new) publication: host, error display,
// subroutine script, test-run mode, the trace and the hooks the run loop asks.
namespace {

// The publication's font and pictures for the runtime's dialogs.
void applyDialogLook(const PublicationSettings& s) {
  // The look is set globally, so every runtime dialog shown afterwards uses this publication's
  // pictures and font until the next publication sets its own.
  windows::DialogLook look;
  look.alertPicture = s.alertBoxImage;
  look.messagePicture = s.msgBoxImage;
  look.exitPicture = s.exitBoxImage;
  // The font name is kept in the publication's code page and converted here before use.
  look.fontName = platform::fromCodePage(s.customFontName);
  look.fontSize = s.customFontSize;
  look.fontStyle = s.customFontStyle;
  windows::setDialogLook(look);
  // Printing starts afresh with each publication: one copy, portrait, its own dialog setting.
  windows::printState() = windows::PrintState{};
  // Set after the reset, so the bypass flag is the only print field that differs from its default.
  windows::printState().bypassDialog = s.bypassPrintDlg;
}

}  // namespace

// Runs for each publication played; engines() must be non-null here, since the player commands,
// the help file and the plug-ins use it.
void TWorkForm::attachLanguage() {
  ScriptRuntime& rt = session_->runtime();
  rt.setHost(this);
  rt.setRegistryStore(info_.registry);
  bindPlayerCommands(rt, *engines(), PlayerTargets{&session_->objects(), &session_->windows()});
  attachWebBrowsers(rt, &pub().pages, session_->files(), [this] { return pub().settings.title; });
  rt.setShowErrors(pub().settings.showErrors);
  script::RunState& rs = rt.runState();
  rs.newGeneration();
  rs.setTestRunMode(container().header().testRunMode);
  rs.setSubroutineScript(pub().settings.subroutineAction);
  script::ShellHooks& h = rs.hooks();
  h.actionReceiver = this;
  // Escape may close when the publication allows it or in any screen-saver role (runMode 1..5).
  h.escapeMayClose = [this] { return pub().settings.allowEsc || info_.runMode != 0; };
  // The flag is set in event() while Escape's ShortcutOverride is handled.
  h.escapePending = [this] { return escapePending_; };
  h.closeMainWindow = [this] { requestClose(); };
  h.suspendObjects = [this](bool suspend) {
    if (pageView_) pageView_->suspendObjects(suspend);
    session_->windows().broadcastSuspend(suspend);
  };
  session_->windows().onHelpKey = [this] {
    if (pub().settings.helpFile.empty()) return false;
    openHelpContents();
    return true;
  };
  h.restartIdleTimer = [this] {
    // Only an idle timer that is already running is restarted; a stopped one stays stopped.
    if (idleTimer_.isActive()) idleTimer_.start();
  };
  applyDialogLook(pub().settings);
  engines()->help.setFile(pub().settings.helpFile);
  loadPublicationPlugins();
  script::DebugLink& debug = rt.debug();
  debug.autoload();
  // Each setting the player does not carry out becomes a note in the trace.
  for (const std::string& setting : droppedSettings(pub().settings))
    debug.addAction(0, "setting not carried out: " + setting, script::kTraceNote);
  // Menu ticks recorded before the runtime was attached are written now ("Checked" or empty), then
  // forgotten so they are written only once.
  for (const auto& [var, ticked] : pendingMenuVars_) rt.vars().set(var, ticked ? "Checked" : "");
  pendingMenuVars_.clear();
}

void TWorkForm::runShellAction(const std::string& text, int eventCode) {
  // Nothing runs for an empty script, after an abort, or once a replacement has been asked for.
  if (text.empty() || abort_ || replacementPending_) return;
  ScriptRuntime& rt = session_->runtime();
  // With no current page the scripts get an empty page name.
  objects::TFVPage* page = pub().pages.page(pub().pages.currentIndex());
  std::string pageName = page ? page->name : std::string();
  // Start-up, page enter and page exit have their own shell events; any other code runs as a plain
  // script under that event code.
  switch (eventCode) {
    case script::kEventStartup: script::shell_events::startup(rt, text); break;
    case script::kEventPageEnter: script::shell_events::pageEnter(rt, text, pageName); break;
    case script::kEventPageExit: script::shell_events::pageExit(rt, text, pageName); break;
    default: script::runScript(rt, text, pageName, 0, eventCode); break;
  }
}

bool TWorkForm::runShutdownAction(ShutdownSource source) {
  return script::shell_events::shutdown(session_->runtime(), pub().settings.shutdownAction,
                                        kShutdownSources[source]);
}

void TWorkForm::runMenuItem(const MenuItem& item, bool checked, bool tray) {
  // Events start suppressed, so menu clicks before they are switched on run nothing.
  if (eventsSuppressed_) return;
  // Every item with a variable stores its tick there: "Checked" when ticked, else nothing (an
  // item that does not toggle keeps the tick its variable gave it).
  script::shell_events::menuItem(session_->runtime(), item.action, item.name, item.var, checked, tray);
}

QEvent::Type activateActionEventType() {
  // Registered once, on the first call; registerEventType may hand back a different number when
  // the hint is taken, so compare against this function, not the raw value.
  static const auto type =
      static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + kActivateActionMessage));
  return type;
}

// Activation scripts are posted, so that they never run inside the platform's activation.
void TWorkForm::applicationActivated(bool active) {
  // Activation before the first paint is dropped; a deactivation still reaches the plug-ins and
  // may be posted.
  if (active && firstPaintPending_) return;
  if (!abort_ && engines()) engines()->plugins.message(active ? FV_MSG_ACTIVATED : FV_MSG_DEACTIVATED, 0);
  const std::string& action = active ? pub().settings.activateAction : pub().settings.deactivateAction;
  if (action.empty() || abort_) return;
  // The event carries "deactivated", the inverse of active; event() turns it back.
  QCoreApplication::postEvent(this, new ActivateActionEvent(!active));
}

bool TWorkForm::event(QEvent* e) {
  if (e->type() == activateActionEventType()) {
    // A posted activation arriving after an abort or close is consumed without running.
    if (abort_ || closed_) return true;
    const bool activated = !static_cast<ActivateActionEvent*>(e)->deactivated();
    script::shell_events::activation(session_->runtime(),
                                     activated ? pub().settings.activateAction : pub().settings.deactivateAction,
                                     activated);
    return true;
  }
  if (e->type() == script::runActionEventType()) {
    if (abort_) return true;
    return script::handleRunAction(session_->runtime(), e);
  }
  if (e->type() == gotoPageEventType()) {
    processPageChange(static_cast<GotoPageEvent*>(e)->index());
    return true;
  }
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Escape's ShortcutOverride sets the flag and its KeyPress clears it; the event still goes on
    // to QMainWindow.
    if (k->key() == Qt::Key_Escape) escapePending_ = e->type() == QEvent::ShortcutOverride;
  }
  return QMainWindow::event(e);
}

void TWorkForm::receiveCommandLine(int, const QByteArray& text) {
  // The text is always stored; the hand-over script runs only when the publication defines the
  // CommandLine_OnChange label.
  commandLine_ = text.toStdString();
  ScriptRuntime& rt = session_->runtime();
  if (rt.runState().hasLabel("CommandLine_OnChange")) script::shell_events::commandLineHandOver(rt, this);
}

}  // namespace rivaze::shell
