// TWorkForm: the main window. It owns the container, the publication (settings, menus, page
// list), the timers and the tray icon for the whole run, answers the language's questions
// about the runtime, and carries out start-up, the close request, close and replacement.
#pragma once

#include "script/host.h"
#include "publication/container.h"
#include "shell/container_start.h"
#include "shell/publication.h"
#include "shell/session.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

class QSystemTrayIcon;
class QMenu;
class QMenuBar;
class QAction;
class QScrollArea;

namespace rivaze::platform {
class RegistryStore;
}

namespace rivaze::shell {

class ContainerFiles;

class TSplashForm;
class PageView;
class SingleInstance;
struct PublicationEngines;

// Private message of a posted page change (parameter: the page index, or
// script::kReturnToPageIndex for a return to the last page of the history).
inline constexpr int kGotoPageMessage = 1325;
QEvent::Type gotoPageEventType();

// A posted page change: the target index (or script::kReturnToPageIndex).
class GotoPageEvent : public QEvent {
 public:
  explicit GotoPageEvent(int index) : QEvent(gotoPageEventType()), index_(index) {}
  int index() const { return index_; }

 private:
  int index_;
};

// Private message of a posted activation script (parameter 0 activated, 1 deactivated).
inline constexpr int kActivateActionMessage = 1324;
QEvent::Type activateActionEventType();

class ActivateActionEvent : public QEvent {
 public:
  explicit ActivateActionEvent(bool deactivated) : QEvent(activateActionEventType()), deactivated_(deactivated) {}
  bool deactivated() const { return deactivated_; }

 private:
  bool deactivated_;
};

// Most page indices the page history keeps.
inline constexpr int kPageHistoryMax = 25;

// The slide show: page names, position, loop flag, running flag (false while paused) and the
// label called at its end.
struct TSlideShowRec {
  std::vector<std::string> pages;
  int position = 0;
  bool loop = false;
  bool running = false;
  std::string endLabel;
};

// A saved window placement ("left,top,width,height,maximised"); fields that are not whole
// numbers are absent.
struct SavedPlacement {
  std::optional<int> left, top, width, height;
  bool maximized = false;
};
SavedPlacement parsePlacement(std::string_view text);


// Index of [ShutdownSource] texts.
enum ShutdownSource { ssWindows = 0, ssFolvane = 1, ssCloseButton = 2 };

// A preview run (folvane-pack's "snapshot --run-start"): FOLVANE_PREVIEW_DIR names the folder
// the pages are drawn into once the start-up action has run, FOLVANE_PREVIEW_SCALE their size
// against the publication's screen (1 when unset). The folder is empty for an ordinary run.
struct PreviewRequest {
  QString folder;
  double scale = 1.0;
};
PreviewRequest previewRequest();

// How the process was started.
struct StartInfo {
  QString containerPath;       // the file whose appended container is played
  QStringList args;            // command-line parameters (without the program)
  bool standalone = false;     // played through "/R": its first two parameters are skipped
  int runMode = 0;             // 0 ordinary publication; 1..5 screen-saver roles
  // The registry store the publications' scripts, the window placement and the zoom of each
  // publication are kept in (null: the user's own; tests give one in a folder of theirs).
  platform::RegistryStore* registry = nullptr;
};

// The tray icon's tip for a title: the part before a first "|", at most 63 characters.
QString trayTip(const QString& title);

class TWorkForm : public QMainWindow, public script::ScriptHost {
  Q_OBJECT
 public:
  explicit TWorkForm(StartInfo info);
  ~TWorkForm() override;

  // Main window creation. 0 on success; otherwise the process must end with that status
  // (the failure has been shown). `handedOver` is set when a running instance took the start.
  int create(bool& handedOver);
  // Shows the window; the first paint then runs the start page and the start-up action.
  void showWindow();

  // The close request from any source: false when something refused it.
  bool closeRequest(ShutdownSource source);
  // A close asked for from outside (the system ending the session, a termination signal): the
  // shutdown action sees "Windows"; false when it was refused.
  bool closeBySystem();
  // Replaces the running publication by another container file (RunFolvane).
  void replacePublication(std::string_view fileName, bool clearVars, bool closeWindows) override;
  // The replacement itself, once the asking script has unwound.
  void replaceWith(const QString& path, bool clearVars, bool closeWindows);

  Container& container() { return session_->container(); }
  const Container& container() const { return session_->container(); }
  Publication& publication() { return session_->publication(); }
  // The publication being played and what belongs to it alone.
  Session& session() { return *session_; }
  // The engines of the publication on show (null between a publication and the next).
  PublicationEngines* engines() const { return session_ ? session_->engines() : nullptr; }
  const std::string& commandLineText() const { return commandLine_; }
  bool firstPaintDone() const { return !firstPaintPending_; }
  bool abortFlag() const { return abort_; }
  bool eventsSuppressed() const { return eventsSuppressed_; }
  const std::vector<std::string>& subroutineLabels() const { return subroutineLabels_; }
  QString dataFolder() const { return container().dataFolder(); }
  QString applicationTitle() const { return appTitle_; }
  PageView* pageView() const { return pageView_; }

  // Change page (target index, with the page actions): page-change action, exit action, then
  // the page is shown (history, switch, snapshot, refresh, start-up action, enter action).
  void changePage(int target, bool actions);
  // Shows page t: the second half of a page change (also the first display at start-up).
  void showPage(int target);
  const std::vector<int>& pageHistory() const { return history_; }
  const TSlideShowRec* slideShow() const { return slideShow_.get(); }
  int slideShowInterval() const { return slideshowTimer_.interval(); }
  // The publication area: the rectangle of the client area the page area takes.
  QRect publicationArea() const;
  // The menu item (main menu first, then tray menu) of that name and its action; null if none.
  QAction* menuAction(std::string_view name) const;
  // Broadcast of a variable change: menu captions and ticks, then the objects of every page
  // (allPages) or of the current page.
  void broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages);
  // The application became active or inactive: the activation scripts are posted.
  void applicationActivated(bool active);
  // Saves the window placement under WindowRegKey (done at close).
  void savePlacement();
  // The store the window placement and the zoom of each publication are kept in.
  platform::RegistryStore& registryStore() const;

  // script::ScriptHost
  int currentPage() const override;
  int pageCount() const override;
  std::string pageTitle() const override;
  int windowMetric(script::WindowMetric m) const override;
  void setWindowMetric(script::WindowMetric m, int v) override;
  std::string pubInfo(script::PubInfo which) const override;
  void setPubInfo(script::PubInfo which, std::string_view v) override;
  int windowOrder() const override { return pub().settings.windowOrder; }
  void applyWindowOrder(int order) override;
  bool testRun() const override { return container().isTestRun(); }
  char appMode() const override;
  long long windowHandle() const override { return static_cast<long long>(winId()); }
  void variableChanged(std::string_view reference, std::string_view value) override;
  void showError(std::string_view text) override;
  void requestClose() override;
  std::vector<std::string> pageTitles() const override;
  std::string mailServer() const override { return mailServer_; }
  void setMailServer(std::string_view server) override;
  // Whether the publication has ever set a non-empty mail server.
  bool mailServerChosen() const override { return mailServerChosen_; }
  void setMailServerChosen(bool chosen) override { mailServerChosen_ = chosen; }
  int pageIndexOf(std::string_view name) const override;
  void gotoPage(int index) override;
  void postGotoPage(int index) override;
  void returnToPage() override;
  void startSlideShow(std::string_view pages, std::string_view interval, std::string_view loop,
                      std::string_view endLabel) override;
  void pauseSlideShow() override;
  void stopSlideShow() override;
  bool changeMenuItem(std::string_view name, script::MenuItemOp op) override;

 signals:
  // Emitted once the first page is on screen and the start-up action has run.
  void started();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // One menu item on screen: the publication's item, its action and its menu.
  struct MenuEntry {
    const MenuItem* item;
    QAction* action;
    bool tray;
  };
  // ---- window set-up (window_setup.cpp) ----
  void setupWindow();
  void applyFrameProps();
  void placeWindow();
  void restorePlacement();
  void applyShape();
  void fitPageArea();
  // The client area (below the menu bar, without the frame) made w x h by resizing the window.
  void resizeClientArea(int w, int h);
  // [PubWidth]/[PubHeight] written: the publication area takes the new size.
  void resizePublicationArea(int w, int h);
  bool positionLocked() const;
  void refreshWindowVariables(bool moved);
  bool startBackgroundDrag(QObject* watched, QEvent* e);
  // ---- menus (menus.cpp) ----
  void fillMenu(QMenu* menu, const MenuItem& level, bool tray);
  QAction* addMenuItem(QMenu* menu, const MenuItem& item, bool tray);
  void refreshMenus(std::string_view reference, std::string_view value);
  QString menuCaption(const MenuItem& item) const;
  // ---- input and timers (input.cpp) ----
  bool formShortCut(QKeyEvent* k);
  bool formKeyDown(QKeyEvent* k);
  // Ctrl+Plus, Ctrl+Minus and Ctrl+0 change the zoom unless the publication uses those keys.
  bool zoomKey(QKeyEvent* k);
  // The factor remembered for this publication, unless the user chose one for this run.
  void applyRememberedZoom();
  void openHelpContents();
  void closeFromInput();
  bool filterInput(QObject* watched, QEvent* e);
  void updateTimerTimer();
  void idleTimerTimer();
  void restartIdleTimer();
  // ---- navigation (navigation.cpp) ----
  void processPageChange(int index);
  void slideshowTimerTimer();
  void advanceSlideShow();
  void endSlideShow(bool callLabel);
  void playTransition(const QImage& before, const QImage& after, int direction);
  void focusFirstControl();

  int openAndLoad(bool& handedOver);
  void failStartup(int code, const QString& detail);
  void resetStartSettings();
  void suppressEvents(bool on);
  void computeCommandLine();
  void chooseDataFolder();
  void loadCursors();
  void buildSubroutineLabels();
  void installMenus();
  // The menu bar when one has been made (menuBar() makes one, at some cost, on first use).
  QMenuBar* madeMenuBar() const;
  // Height the shown menu bar takes above the page area; 0 when there is none.
  int menuBarHeight() const;
  void createTrayIcon();
  int chooseStartPage() const;
  void initMenuVariables();
  void firstPaint();
  void close2();
  void saveClosingSnapshot();
  // A preview run: every script stopped, every page drawn into the preview folder, then the
  // process ends (status 0, or 1 when the folder cannot be written) without the shutdown action.
  void previewAndClose();
  void destroyPublication();
  // Runs a script of the publication at once, as a shell event (code 50..61).
  void runShellAction(const std::string& script, int eventCode);
  // Runs a menu item's action (its tick already toggled) with its variable.
  void runMenuItem(const MenuItem& item, bool checked, bool tray);
  void attachLanguage();
  // Loads the publication's plug-ins, reporting failures, then tells them it is loaded.
  void loadPublicationPlugins();
  // Runs ShutdownAction with [ShutdownStatus]/[ShutdownSource]; true when the close may go on.
  bool runShutdownAction(ShutdownSource source);
  void receiveCommandLine(int count, const QByteArray& text);
  QString findReplacement(const std::string& fileName) const;

  // The publication's container, its pages and objects; the Session is made anew for each
  // publication played.
  Publication& pub() const { return session_->publication(); }

  StartInfo info_;
  std::unique_ptr<Session> session_;
  EmbeddedFonts fonts_;  // the container's fonts while registered; let go before it closes
  std::string mailServer_;        // [MailServer]
  bool mailServerChosen_ = false;  // a non-empty server was set
  std::unique_ptr<SingleInstance> instance_;
  PageView* pageView_ = nullptr;
  TSplashForm* splash_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;
  QTimer updateTimer_, idleTimer_, slideshowTimer_;
  QScrollArea* scroll_ = nullptr;
  std::vector<MenuEntry> menuEntries_;
  std::vector<int> history_;
  bool historyOn_ = true;
  int changingTo_ = -1;        // the page being entered while the page list switches
  std::unique_ptr<TSlideShowRec> slideShow_;
  QImage snapshot_;
  QPoint lockedPos_;
  bool lockedPosSet_ = false, restoringPos_ = false;
  bool creating_ = true;
  bool replacingFromFullArea_ = false;  // the publication being replaced filled the screen
  QPoint dragStart_, dragWindowStart_;
  bool dragging_ = false;
  QPoint lastMousePos_;
  bool lastMousePosSet_ = false;
  int lastClockSecs_ = -1;
  bool filterInstalled_ = false;
  const QEvent* lastKeyEvent_ = nullptr;
  QPointer<QWidget> lastKeyTarget_;
  quint64 lastKeyTime_ = 0;
  QString appTitle_;
  std::string commandLine_;
  // A host path and its Windows form, kept between questions.
  struct CachedPath {
    QString host;
    std::string windows;
  };
  const std::string& windowsFormOf(const QString& hostPath, CachedPath& cache) const;
  mutable CachedPath programPath_, publicationPath_;
  std::vector<std::string> subroutineLabels_;
  std::vector<std::pair<std::string, bool>> pendingMenuVars_;  // variable, ticked
  int shutdownSource_ = ssWindows;
  int startPage_ = 1;
  bool abort_ = false, eventsSuppressed_ = true, firstPaintPending_ = true;
  bool replacementPending_ = false;  // RunFolvane asked; the old publication's actions no longer start
  bool startupActionDone_ = false, replacing_ = false, closing_ = false, closed_ = false;
  bool inShutdownAction_ = false;
  bool escapePending_ = false;
};

}  // namespace rivaze::shell
