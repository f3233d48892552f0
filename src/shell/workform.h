// TWorkForm: the main window. It owns the container, the publication (settings, menus, page
// list), the timers and the tray icon for the whole run, answers the language's questions
// about the runtime, and carries out start-up, the close request, close and replacement.
#pragma once

#include "script/host.h"
#include "shell/container.h"
#include "shell/publication.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;
class QMenu;

namespace rivaze::shell {

class TSplashForm;
class PageView;
class SingleInstance;

// Index of [ShutdownSource] texts.
enum ShutdownSource { ssWindows = 0, ssFolvane = 1, ssCloseButton = 2 };

// How the process was started.
struct StartInfo {
  QString containerPath;       // the file whose appended container is played
  QStringList args;            // command-line parameters (without the program)
  bool standalone = false;     // played through "/R": its first two parameters are skipped
  int runMode = 0;             // 0 ordinary publication; 1..5 screen-saver roles
};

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
  // Replaces the running publication by another container file (RunFolvane).
  void replacePublication(const std::string& fileName, bool clearVars, bool closeWindows);

  Container& container() { return container_; }
  Publication& publication() { return *pub_; }
  const std::string& commandLineText() const { return commandLine_; }
  bool firstPaintDone() const { return !firstPaintPending_; }
  bool abortFlag() const { return abort_; }
  bool eventsSuppressed() const { return eventsSuppressed_; }
  const std::vector<std::string>& subroutineLabels() const { return subroutineLabels_; }
  QString dataFolder() const { return container_.dataFolder(); }
  QString applicationTitle() const { return appTitle_; }

  // script::ScriptHost
  int currentPage() const override;
  int pageCount() const override;
  std::string pageTitle() const override;
  int windowMetric(script::WindowMetric m) const override;
  void setWindowMetric(script::WindowMetric m, int v) override;
  std::string pubInfo(script::PubInfo which) const override;
  void setPubInfo(script::PubInfo which, std::string_view v) override;
  int windowOrder() const override { return pub_->settings.windowOrder; }
  void applyWindowOrder(int order) override;
  bool testRun() const override { return container_.isTestRun(); }
  char appMode() const override;
  long long windowHandle() const override { return static_cast<long long>(winId()); }
  void variableChanged(std::string_view reference, std::string_view value) override;
  void showError(std::string_view text) override;
  void requestClose() override;
  std::string lookupEmbedded(std::string_view fileName) const override;
  std::string mapEmbeddedForTestRun(std::string_view name) const override;

 signals:
  // Emitted once the first page is on screen and the start-up action has run.
  void started();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  int openAndLoad(bool& handedOver);
  void failStartup(int code, const QString& detail);
  void resetStartSettings();
  void computeCommandLine();
  void chooseDataFolder();
  void loadCursors();
  void buildSubroutineLabels();
  void installMenus();
  void createTrayIcon();
  int chooseStartPage() const;
  void initMenuVariables();
  void firstPaint();
  void close2();
  void destroyPublication();
  // Runs a script of the publication at once, as a shell event (code 50..61).
  void runShellAction(const std::string& script, int eventCode);
  // Runs a menu item's action (its tick already toggled) with its variable.
  void runMenuItem(const MenuItem& item, bool checked, bool tray);
  void attachLanguage();
  // Runs ShutdownAction with [ShutdownStatus]/[ShutdownSource]; true when the close may go on.
  bool runShutdownAction(ShutdownSource source);
  void receiveCommandLine(int count, const QByteArray& text);
  QString findReplacement(const std::string& fileName) const;

  StartInfo info_;
  Container container_;
  std::unique_ptr<Publication> pub_;
  std::unique_ptr<SingleInstance> instance_;
  PageView* pageView_ = nullptr;
  TSplashForm* splash_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> trayMenu_;
  QTimer updateTimer_, idleTimer_;
  QString appTitle_;
  std::string commandLine_;
  std::vector<std::string> subroutineLabels_;
  std::vector<std::string> pendingMenuVars_;
  int shutdownSource_ = ssWindows;
  int startPage_ = 1;
  bool abort_ = false, eventsSuppressed_ = true, firstPaintPending_ = true;
  bool startupActionDone_ = false, replacing_ = false, closing_ = false, closed_ = false;
  bool inShutdownAction_ = false;
  bool escapePending_ = false;
};

}  // namespace rivaze::shell
