// Main window: creation sequence, window show, first paint, close request, close, destroy
// and replacement of the publication.
#include "shell/workform.h"
#include "shell/zoom.h"
#include "plugins/pluginhost.h"

#include "services/internet_commands.h"
#include "windows/dialog_look.h"
#include "services/programs.h"

#include "objects/accessibility.h"
#include "objects/background.h"
#include "effects/cartoon.h"
#include "effects/player.h"
#include "objects/image_cache.h"
#include "objects/motion.h"
#include "objects/types.h"
#include "objects/object.h"
#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/dialogs.h"
#include "platform/window_frames.h"
#include "platform/winpath.h"
#include "script/cmd_system.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shell/engines.h"
#include "shell/instance.h"
#include "publication/publication_files.h"
#include "shell/publication.h"
#include "shell/web_glue.h"
#include "shell/pageview.h"
#include "shell/splash.h"
#include "windows/password_form.h"
#include "windows/printing.h"
#include "windows/help.h"
#include "windows/search.h"
#include "windows/custom_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QKeyEvent>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace rivaze::shell {

using platform::fromCodePage;
using platform::toCodePage;

namespace {

// Application title: the file name without extension, its first character unchanged and
// the rest in lower case.
QString defaultAppTitle(const QString& path) {
  QString base = QFileInfo(path).completeBaseName();
  if (base.isEmpty()) return base;
  return base.left(1) + base.mid(1).toLower();
}

QString msg(int id) { return fromCodePage(script::message(id)); }

// Ends a local event loop once the watched window is exposed (on the screen).
class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow* window, QEventLoop& loop) : window_(window), loop_(loop) { window_->installEventFilter(this); }
  ~ExposeWatch() override { window_->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::Expose && window_->isExposed()) loop_.quit();
    return false;
  }

 private:
  QWindow* window_;
  QEventLoop& loop_;
};

// Processes pending events, then waits until the widget's window is exposed, at most maxMs; a
// window that is not shown is not waited for. Input stays queued while waiting.
void waitUntilExposed(QWidget& widget, int maxMs) {
  QApplication::processEvents();
  QWindow* window = widget.windowHandle();
  if (!widget.isVisible() || !window || window->isExposed()) return;
  QEventLoop loop;
  ExposeWatch watch(window, loop);
  QTimer::singleShot(maxMs, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TWorkForm::TWorkForm(StartInfo info) : info_(std::move(info)), session_(std::make_unique<Session>()) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  pageView_ = new PageView(pub().pages, this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(pageView_);
  // The page's frame never takes the keyboard focus: Tab from the last object goes round to
  // the first, and a click on the page leaves the focus where it was.
  scroll_->setFocusPolicy(Qt::NoFocus);
  setCentralWidget(scroll_);
  connect(&updateTimer_, &QTimer::timeout, this, [this] { updateTimerTimer(); });
  updateTimer_.setInterval(1000);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { idleTimerTimer(); });
  connect(&slideshowTimer_, &QTimer::timeout, this, [this] { slideshowTimerTimer(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
    if (zoomChanging()) return;  // the zoom re-created the windows; the user did not switch
    if (st == Qt::ApplicationActive) applicationActivated(true);
    else if (st == Qt::ApplicationInactive) applicationActivated(false);
  });
}

TWorkForm::~TWorkForm() {
  if (!closed_) close2();
  // No window may keep a container of pages that go with this window.
  session_->windows().discardAll();
  destroyPublication();
  // The publication goes while the window's members are still there; its objects and windows
  // no longer reach the window's menus and pages once it has gone, nor effects its plug-ins.
  script::ScriptRuntime& rt = session_->runtime();
  rt.setHost(nullptr);
  rt.runState().hooks() = script::ShellHooks{};
  effects::setForeignEffectHandler(nullptr);
  session_.reset();
}

// Object events are not raised from creation to the first paint and from the close on.
void TWorkForm::suppressEvents(bool on) {
  eventsSuppressed_ = on;
  objects::setEventsSuppressed(on);
}

// ---- creation -----------------------------------------------------------------------------

int TWorkForm::create(bool& handedOver) {
  handedOver = false;
  abort_ = false;
  suppressEvents(true);
  firstPaintPending_ = true;
  startupActionDone_ = false;
  resetStartSettings();
  computeCommandLine();
  int code = openAndLoad(handedOver);
  if (handedOver) return 0;
  if (code != 0) return code;
  chooseDataFolder();
  loadCursors();
  fonts_.registerFrom(container());
  objects::ImageCache& cache = session_->images();
  cache.setCapacity(std::clamp(pub().settings.cacheSize, 1, objects::ImageCache::kMaxCapacity));
  objects::setHyperlinkColor(pub().settings.linkColor);
  objects::installObjectAccessibility();
  buildSubroutineLabels();
  const PublicationSettings& s = pub().settings;
  // Unless the start password is confirmed, the publication ends without showing its window.
  if (!s.startPassword.empty() && windows::passwordDialog(s.startPassword, nullptr, &session_->objects()) != windows::kPasswordAccepted) return 1;
  if (container().applicationMode() == kAppTray) createTrayIcon();
  if (splash_) {
    splash_->finish();
    splash_->deleteLater();
    splash_ = nullptr;
  }
  for (const QString& a : info_.args)
    if (a.compare("/B", Qt::CaseInsensitive) == 0 || a.compare("-B", Qt::CaseInsensitive) == 0)
      pub().settings.bypassPrintDlg = windows::printState().bypassDialog = true;
  startPage_ = chooseStartPage();
  pub().pages.setCurrentIndex(startPage_);
  objects::setMarqueeShown(pub().settings.showMarquee);
  pub().pages.setChainedStart(replacing_);
  installFlashPlayers();
  pageView_->initializePages();
  initMenuVariables();
  attachLanguage();
  if (!filterInstalled_) {
    qApp->installEventFilter(this);
    filterInstalled_ = true;
  }
  creating_ = false;
  return 0;
}

void TWorkForm::resetStartSettings() {
  menuEntries_.clear();
  if (QMenuBar* bar = madeMenuBar()) bar->clear();
  history_.clear();
  historyOn_ = true;
  slideShow_.reset();
  creating_ = true;
  // The last publication's engines stop before the next one's start; a new publication is a
  // new Session, and one that replaces another takes over its variables.
  effects::setForeignEffectHandler(nullptr);
  if (session_) session_->closeEngines();
  auto next = std::make_unique<Session>();
  if (session_) next->takeOverFrom(*session_);
  session_ = std::move(next);
  pageView_->setPages(pub().pages);
  // The application title is ours to show where it belongs; given to Qt as the application's
  // display name, it would be appended to every window title.
  appTitle_ = defaultAppTitle(info_.containerPath);
}

// All parameters joined with a carriage return; "/R" and its file are skipped for the player.
void TWorkForm::computeCommandLine() {
  QStringList parts = info_.args;
  if (info_.standalone) parts = parts.mid(2);
  commandLine_ = toCodePage(parts.join(QChar('\r')));
}

int TWorkForm::openAndLoad(bool& handedOver) {
  OpenOptions oo;
  oo.replacing = replacing_;
  if (container().open(info_.containerPath, oo) != kResultOk) {
    failStartup(kResultContainer, container().lastErrorText());
    return kResultContainer;
  }
  applyContainerIcon(container());
  applyDisplayMode(container());
  // A preview run draws its own pages: it never hands over to a running copy.
  if (container().singleInstance() && !replacing_ && previewRequest().folder.isEmpty()) {
    instance_ = std::make_unique<SingleInstance>(QFileInfo(info_.containerPath).completeBaseName());
    if (!instance_->acquire()) {
      int count = static_cast<int>(info_.args.size()) - (info_.standalone ? 2 : 0);
      instance_->sendToRunning(std::max(count, 0), QByteArray::fromStdString(commandLine_));
      handedOver = true;
      return 0;
    }
    instance_->onCommandLine([this](int n, const QByteArray& t) { receiveCommandLine(n, t); });
  }
  // The zoom comes before any window is placed or shown.
  if (!replacing_) applyRememberedZoom();
  pub().applicationMode = container().applicationMode();
  const std::string& splashName = container().header().splashImage;
  if (!splashName.empty()) {
    QByteArray bytes;
    QImage img;
    if (container().readEntry(splashName, bytes) == kResultOk) img.loadFromData(bytes);
    splash_ = new TSplashForm(img, fromCodePage(script::uiString(script::UiString::PleaseWait)), this);
  }
  LoadOptions lo;
  lo.applicationMode = container().applicationMode();
  lo.runMode = info_.runMode;
  if (splash_) lo.progress = [this](int pct) { splash_->setProgress(pct); };
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Inflated on a second thread while the loader reads what has arrived.
  LoadResult r = readPublication(container(), kPublicationName, pub(), lo);
  QApplication::restoreOverrideCursor();
  container().setPublicationLoaded();
  if (!r.ok) {
    failStartup(kResultContainer, QString::fromStdString(r.error));
    return kResultContainer;
  }
  const PublicationSettings& s = pub().settings;
  for (const auto& [k, v] : s.interfaceStrings) script::setUiString(k, v);
  if (!s.title.empty()) {
    appTitle_ = fromCodePage(s.title);
    setWindowTitle(appTitle_);
  }
  if (container().isTestRun()) container().setEmbeddedFiles(s.embeddedFiles);
  installMenus();
  setupWindow();
  return 0;
}

// Start-up failure: message 236, two carriage returns and the code's text; the window is not shown.
void TWorkForm::failStartup(int code, const QString& detail) {
  hide();
  if (splash_) {
    splash_->hide();
    splash_->deleteLater();
    splash_ = nullptr;
  }
  if (!detail.isEmpty()) std::fprintf(stderr, "RIVaze5: %s\n", detail.toLocal8Bit().constData());
  QString text = msg(236) + "\r\n\r\n" + fromCodePage(script::fileErrorText(code));
  platform::messageBox(appTitle_, text, {msg(202)}, 0);
}

void TWorkForm::chooseDataFolder() {
  const PublicationSettings& s = pub().settings;
  container().setHostPathMapper([](const std::string& w) { return platform::toHostPath(w); });
  QString folder = container().chooseDataFolder(s.extractOp, s.extractDir);
  // Confined, files are extracted only where the publication may write: its data folder.
  if (const platform::ConfinedRun* confined = platform::confinedRun();
      confined && !platform::insideFolder(folder, confined->dataFolder))
    folder = confined->dataFolder + QStringLiteral("/files");
  container().setDataFolder(folder, s.extractOp);
  platform::setPublicationDir(container().folder());
}

// Cursors from the publication's files; unusable files leave the defaults.
void TWorkForm::loadCursors() {
  const PublicationSettings& s = pub().settings;
  auto load = [this](const std::string& name) -> QCursor {
    if (name.empty()) return QCursor();
    Located where = container().locate(name);
    if (where.code == 0) return QCursor();
    QImageReader reader(where.path);
    QImage img = reader.read();
    if (where.code == kResultWritten) container().deleteExtracted(name);
    if (img.isNull()) return QCursor();
    return QCursor(QPixmap::fromImage(img));
  };
  if (!s.appCursor.empty()) {
    QCursor c = load(s.appCursor);
    if (c.shape() == Qt::BitmapCursor) pageView_->setCursor(c);
  }
}

// Every line of SubroutineAction that begins with ":" after trimming names a subroutine.
void TWorkForm::buildSubroutineLabels() {
  subroutineLabels_.clear();
  const std::string& text = pub().settings.subroutineAction;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
    if (!line.empty() && line.front() == ':') subroutineLabels_.emplace_back(line.substr(1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Screen-saver configuration starts on "Config"; else the "/K" page; else the start page.
int TWorkForm::chooseStartPage() const {
  objects::TFVPageList& pages = pub().pages;
  if (info_.runMode == 1 || info_.runMode == 2) {
    int i = pages.indexOf("Config");
    return i ? i : 1;
  }
  for (const QString& a : info_.args) {
    if (a.size() > 2 && (a.startsWith("/K", Qt::CaseInsensitive) || a.startsWith("-K", Qt::CaseInsensitive))) {
      int i = pages.indexOf(platform::toUpper(toCodePage(a.mid(2))));
      return i ? i : 1;
    }
  }
  int tp = container().header().testRunMode == 3 ? container().header().startPage : 0;
  if (tp >= 1 && tp <= pages.count()) return tp;
  return 1;
}

// Menu items that toggle their tick and name a variable start it as "Checked" when ticked; a
// replacing publication also empties the variables of its unticked ones (they may hold the
// previous publication's value).
void TWorkForm::initMenuVariables() {
  std::function<void(const MenuItem&)> walk = [&](const MenuItem& level) {
    for (const auto& it : level.items) {
      if (!it->var.empty() && (it->state & 8) && ((it->state & 4) || replacing_)) {
        // The variable store is set through the language once it is running.
        pendingMenuVars_.emplace_back(it->var, (it->state & 4) != 0);
      }
      walk(*it);
    }
  };
  pendingMenuVars_.clear();
  if (pub().mainMenu) walk(*pub().mainMenu);
  if (pub().trayMenu) walk(*pub().trayMenu);
}

// ---- showing --------------------------------------------------------------------------------

void TWorkForm::showWindow() {
  if (!replacing_) pageView_->hide();
  if (pub().settings.windowStyle == 2) applyShape();
  if (container().applicationMode() == kAppTray && pub().settings.startupAction.empty()) {
    QTimer::singleShot(0, this, [this] { firstPaint(); });
    return;
  }
  show();
  platform::keyboardWithoutWindowManager(this);
  // Only a shown window knows its frame: the start place is worked out again with it.
  if (!replacing_ && (pub().settings.windowStyle == 0 || pub().settings.windowStyle == 2) &&
      frameGeometry().size() != size()) {
    placeWindow();
    restorePlacement();
  }
  lockedPos_ = platform::framePosOf(this);
  lockedPosSet_ = true;
  QTimer::singleShot(0, this, [this] { firstPaint(); });
}

void TWorkForm::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
}

void TWorkForm::firstPaint() {
  if (!firstPaintPending_) return;
  firstPaintPending_ = false;
  if (engines()) engines()->plugins.message(FV_MSG_STARTED, 0);
  // The window manager has taken the window (and given it the keyboard) before the start-up
  // action may open dialogs over it; a slow server gets up to a second.
  if (!replacing_) waitUntilExposed(*this, 1000);
  pageView_->show();
  suppressEvents(false);
  script::seedRandom(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
  const PublicationSettings& s = pub().settings;
  if (s.useUpdateTimer) updateTimer_.start();
  lastClockSecs_ = -1;
  idleTimer_.setInterval(std::max(1, s.returnTime) * 1000);
  if (s.autoReturn && !s.returnAction.empty()) idleTimer_.start();
  fitPageArea();
  showPage(pub().pages.currentIndex());
  // A tray application goes to the tray once started, unless [StartInSystemTray] says "FALSE".
  if (tray_ && isVisible() && !isMinimized() && session_->runtime().runState().depth() == 0 &&
      !platform::equalsNoCase(script::trimBlanks(session_->runtime().vars().valueOf("[StartInSystemTray]")),
                              "FALSE"))
    hide();
  emit started();
}

// ---- closing --------------------------------------------------------------------------------

void TWorkForm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    e->accept();
    return;
  }
  // With a greyed close box the system's Close command is ignored.
  if (e->spontaneous() && (pub().settings.windowProps & 136) == 136) {
    e->ignore();
    return;
  }
  if (!closeRequest(ssCloseButton)) {
    e->ignore();
    return;
  }
  close2();
  e->accept();
  QApplication::quit();
}

bool TWorkForm::closeRequest(ShutdownSource source) {
  // Once a close has been allowed, later requests (from a script still running) agree at once.
  if (abort_) return true;
  // A request made while the shutdown action runs is refused: it would run that action again.
  if (inShutdownAction_) return false;
  // While a mail goes out the user is asked first; the first button keeps the publication open.
  if (engines() && engines()->internet.sending) {
    const QPixmap picture = windows::dialogPicture(&session_->objects(), windows::dialogLook().messagePicture);
    if (platform::messageBox(fromCodePage(pubInfo(script::PubInfo::AppTitle)), fromCodePage(script::message(238)),
                             {fromCodePage(script::uiString(script::UiString::Yes)),
                              fromCodePage(script::uiString(script::UiString::No))},
                             0, this, picture.isNull() ? nullptr : &picture) != 1)
      return false;
  }
  const PublicationSettings& s = pub().settings;
  if (!s.exitPassword.empty() && windows::passwordDialog(s.exitPassword, this, &session_->objects()) != windows::kPasswordAccepted)
    return false;
  if (!s.shutdownAction.empty()) {
    shutdownSource_ = source;
    inShutdownAction_ = true;
    bool allowed = runShutdownAction(source);
    inShutdownAction_ = false;
    shutdownSource_ = ssWindows;
    if (!allowed) return false;
  }
  closing_ = true;
  endSlideShow(false);
  if (!replacing_) session_->windows().closeAllNow(false);
  objects::TFVPage* page = pub().pages.page(pub().pages.currentIndex());
  if (page && pub().pages.currentIndex() > 0) runShellAction(page->exitAction, 51);
  abort_ = true;
  suppressEvents(true);
  session_->runtime().runState().setAborted(true);
  if (engines()) engines()->plugins.message(FV_MSG_CLOSING, 0);
  return true;
}

// Test runs name a file in FOLVANE_SNAPSHOT: the page as it looks at the close is saved there
// as PNG.
// With FOLVANE_SNAPSHOT_SCREEN set, on a real display, the picture is what the screen shows over
// the page area, windows that lie over it (pop-ups, dialogs) included.
void TWorkForm::saveClosingSnapshot() {
  const QString path = qEnvironmentVariable("FOLVANE_SNAPSHOT");
  if (path.isEmpty() || !pageView_) return;
  if (!qEnvironmentVariableIsEmpty("FOLVANE_SNAPSHOT_SCREEN") && QGuiApplication::platformName() == "xcb") {
    if (QScreen* screen = pageView_->screen()) {
      const QPoint at = pageView_->mapToGlobal(QPoint(0, 0));
      screen->grabWindow(0, at.x(), at.y(), pageView_->width(), pageView_->height()).save(path, "PNG");
      return;
    }
  }
  // Zoomed, the picture is taken at device resolution, as the screen shows it.
  if (pageView_->devicePixelRatioF() != 1.0) pageView_->grab().toImage().save(path, "PNG");
  else {
    // The cartoons playing over the page are part of what the reader sees.
    QImage shot = pageView_->snapshot();
    if (!shot.isNull()) {
      QPainter p(&shot);
      effects::paintCartoonFrames(p, pageView_);
    }
    shot.save(path, "PNG");
  }
}

// Exit's close request runs at once, inside the command: the shutdown action runs before the
// script's next line, and once the close is allowed the abort flag stops that script (and the
// scripts it is nested in) before their next lines.
// The application itself quits once control is back in an event loop (a quit asked for deep
// inside an object's event handling can be turned down by the windows still on their way).
void TWorkForm::requestClose() {
  if (closed_) return;
  if (closeRequest(ssFolvane)) {
    close2();
    QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
  }
}

bool TWorkForm::closeBySystem() {
  if (closed_) return true;
  if (!closeRequest(ssWindows)) return false;
  close2();
  QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
  return true;
}

void TWorkForm::close2() {
  if (closed_) return;
  closed_ = true;
  saveClosingSnapshot();
  savePlacement();
  services::releaseStartedPrograms();  // they keep running; their ends are no longer reported
  objects::stopAllMotions(true);
  effects::stopCartoons();
  // Windows hosted by rectangles hear that the publication is closing.
  if (session_)
    for (int i = 0; i <= pub().pages.count(); ++i)
      if (pub().pages.hasSurface(i)) pub().pages.surface(i)->broadcast(objects::Notice{objects::FVM_HOSTEDWINDOW}, false);
  updateTimer_.stop();
  idleTimer_.stop();
  slideshowTimer_.stop();
  if (filterInstalled_) {
    qApp->removeEventFilter(this);
    filterInstalled_ = false;
  }
  hide();
}

void TWorkForm::destroyPublication() {
  // The find window searches these pages: it goes with them.
  windows::closeFindWindow(&pub().pages);
  if (engines()) engines()->help.closeWindow();
  if (tray_) {
    tray_->hide();
    delete tray_;
    tray_ = nullptr;
  }
  menuEntries_.clear();
  trayMenu_.reset();
  subroutineLabels_.clear();
  // Plug-ins unload and media stop with the publication; effects no longer reach its plug-ins.
  effects::setForeignEffectHandler(nullptr);
  session_->closeEngines();
  fonts_.unregisterAll();
  container().close(true);
}

// ---- replacing the publication -----------------------------------------------------------

// A name without a folder, or one that does not exist, is looked for in the folder of the
// current container and then on the search path.
QString TWorkForm::findReplacement(const std::string& fileName) const {
  QString host = platform::toHostPath(fileName, container().folder());
  bool hasFolder = fileName.find_first_of("\\/:") != std::string::npos;
  if (hasFolder && QFileInfo(host).isFile()) return host;
  QString part = fromCodePage(platform::fileNamePart(fileName));
  if (part.isEmpty()) return {};
  QString near = platform::resolveCase(QDir(container().folder()).filePath(part));
  if (QFileInfo(near).isFile()) return near;
  for (const QString& dir : QString::fromLocal8Bit(qgetenv("PATH")).split(':', Qt::SkipEmptyParts)) {
    QString candidate = QDir(dir).filePath(part);
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  return {};
}

void TWorkForm::replacePublication(std::string_view fileName, bool clearVars, bool closeWindows) {
  script::ScriptRuntime& rt = session_->runtime();
  rt.clearLastError();
  QString path = findReplacement(std::string(fileName));
  // Confined, the publication may hand over only to another in its own folder.
  const platform::ConfinedRun* confined = platform::confinedRun();
  if (confined && !platform::insideFolder(QFileInfo(path).canonicalFilePath(), confined->publicationFolder))
    path.clear();
  if (path.isEmpty()) {
    rt.setLastError(script::fileErrorText(2));
    return;
  }
  // The close request runs inside the command: the shutdown action (or an exit password) may
  // refuse it, and then the asking script simply goes on with the current publication.
  replacing_ = true;
  replacingFromFullArea_ = pub().settings.windowStyle == 1 || pub().settings.windowStyle == 3;
  if (!closeRequest(ssFolvane)) {
    replacing_ = false;
    return;
  }
  // The script that asked (and the page change or event that runs it) still holds the old
  // publication's pages and texts: it stops at its next line, and the replacement happens
  // once it has unwound.
  session_->runtime().runState().stopRunningScripts();
  replacementPending_ = true;
  QMetaObject::invokeMethod(
      this, [this, path, clearVars, closeWindows] { replaceWith(path, clearVars, closeWindows); }, Qt::QueuedConnection);
}

// Runs once the close asked for by replacePublication has been allowed and the scripts on the
// stack have unwound.
void TWorkForm::replaceWith(const QString& path, bool clearVars, bool closeWindows) {
  script::ScriptRuntime& rt = session_->runtime();
  replacementPending_ = false;
  // The window was closed meanwhile (its close box): the application is on its way out.
  if (closed_) {
    replacing_ = false;
    return;
  }
  replacing_ = true;
  close2();
  pageView_->hide();
  if (clearVars) rt.vars().clearGlobals();
  // Windows left open keep their containers (the next publication takes them over); those
  // whose pages go are freed when they close.
  if (closeWindows) session_->windows().closeAllNow(false);
  destroyPublication();
  // Only the container changes: the process's command line still gives [CommandLine], "/B"
  // and "/K" to the publication that follows.
  info_.containerPath = path;
  closed_ = closing_ = false;
  bool handedOver = false;
  int code = create(handedOver);
  if (code != 0) {
    replacing_ = false;
    QApplication::exit(code > 255 ? 1 : code);
    return;
  }
  showWindow();
  replacing_ = false;
}

// ---- ScriptHost ----------------------------------------------------------------------------

int TWorkForm::currentPage() const { return pub().pages.currentIndex(); }
int TWorkForm::pageCount() const { return pub().pages.count(); }
std::string TWorkForm::pageTitle() const {
  objects::TFVPage* p = pub().pages.page(changingTo_ >= 0 ? changingTo_ : pub().pages.currentIndex());
  return p ? p->name : std::string();
}

int TWorkForm::windowMetric(script::WindowMetric m) const {
  using M = script::WindowMetric;
  switch (m) {
    case M::WindowLeft: return frameGeometry().x();
    case M::WindowTop: return frameGeometry().y();
    case M::WindowWidth: return frameGeometry().width();
    case M::WindowHeight: return frameGeometry().height();
    case M::ClientWidth: return scroll_->width();
    case M::ClientHeight: return scroll_->height();
    case M::PubWidth: return pageView_->width();
    case M::PubHeight: return pageView_->height();
    case M::PubLeft: return scroll_->mapToGlobal(QPoint(0, 0)).x();
    case M::PubTop: return scroll_->mapToGlobal(QPoint(0, 0)).y();
  }
  return 0;
}

// Largest width or height a script may give the window or its areas: larger sizes would only
// ask for gigabytes of window memory.
constexpr int kMaxWindowExtent = 8192;

void TWorkForm::setWindowMetric(script::WindowMetric m, int v) {
  using M = script::WindowMetric;
  QRect g = frameGeometry();
  if (m != M::WindowLeft && m != M::WindowTop) v = std::clamp(v, 0, kMaxWindowExtent);
  switch (m) {
    case M::WindowLeft:
      move(v, g.y());
      lockedPos_ = pos();
      break;
    case M::WindowTop:
      move(g.x(), v);
      lockedPos_ = pos();
      break;
    case M::WindowWidth: resize(std::max(0, v - (g.width() - width())), height()); break;
    case M::WindowHeight: resize(width(), std::max(0, v - (g.height() - height()))); break;
    case M::ClientWidth: resize(std::max(0, v + width() - scroll_->width()), height()); break;
    case M::ClientHeight: resize(width(), std::max(0, v + height() - scroll_->height())); break;
    case M::PubWidth: resizePublicationArea(v, pageView_->height()); break;
    case M::PubHeight: resizePublicationArea(pageView_->width(), v); break;
    default: break;
  }
}

std::string TWorkForm::pubInfo(script::PubInfo which) const {
  using P = script::PubInfo;
  const PublicationSettings& s = pub().settings;
  switch (which) {
    case P::Author: return s.author;
    case P::Colors: return std::to_string(s.screenColors ? s.screenColors : 16777216);
    case P::Version: return s.pubVersion;
    case P::Title: return toCodePage(windowTitle());
    case P::AppTitle: return toCodePage(appTitle_);
    case P::WindowState:
      return isMinimized() ? "Minimized" : isMaximized() ? "Maximized" : "Normal";
    case P::FocusedObject: {
      // The object whose window (or inner control) has the keyboard focus.
      for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* o = qobject_cast<objects::TFolvaneObj*>(w)) return o->Name();
      return {};
    }
    case P::ProgramPath: return windowsFormOf(QCoreApplication::applicationFilePath(), programPath_);
    case P::CommandTail: return commandLine_;
    case P::PublicationPath: return windowsFormOf(container().path(), publicationPath_);
  }
  return {};
}

// The Windows form of a host path, translated again only when the host path changes (file
// commands ask for the publication's path on every call).
const std::string& TWorkForm::windowsFormOf(const QString& hostPath, CachedPath& cache) const {
  if (cache.host != hostPath || (cache.windows.empty() && !hostPath.isEmpty())) {
    cache.host = hostPath;
    cache.windows = platform::toWindowsPath(hostPath);
  }
  return cache.windows;
}

void TWorkForm::setPubInfo(script::PubInfo which, std::string_view v) {
  using P = script::PubInfo;
  switch (which) {
    case P::Title:
      setWindowTitle(fromCodePage(v));
      if (tray_) tray_->setToolTip(trayTip(fromCodePage(v)));
      break;
    case P::AppTitle:
      appTitle_ = fromCodePage(v);
      break;
    case P::WindowState: {
      // Any word but these two restores: a minimised application first, else a maximised
      // window, else (a tray application out of sight) the application is shown again.
      const bool minimize = platform::equalsNoCase(v, "Minimized");
      if (minimize) showMinimized();
      else if (platform::equalsNoCase(v, "Maximized")) showMaximized();
      else if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);  // maximised stays so
        show();
      } else if (isMaximized()) {
        showNormal();
      } else if (!isVisible() && tray_) {
        show();
      }
      if (!minimize && !tray_) {
        raise();
        activateWindow();
      }
      break;
    }
    default: break;
  }
}

// The window keeps its native window (scripts hold its [WinHandle]); only its state changes.
void TWorkForm::applyWindowOrder(int order) {
  pub().settings.windowOrder = order;
  platform::setStacking(this, order == 1, order == 2);
  session_->windows().setTopmost(order == 1);
}

char TWorkForm::appMode() const {
  switch (container().applicationMode()) {
    case kAppScreenSaver: return 'S';
    case kAppTray: return 'T';
    case kAppPackage: return 'W';
    default: return 'A';
  }
}

void TWorkForm::variableChanged(std::string_view reference, std::string_view value) {
  broadcastVarChanged(reference, value, true);
}

void TWorkForm::broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages) {
  refreshMenus(reference, value);
  if (pageView_) pageView_->broadcastVarChanged(reference, value, allPages);
  session_->windows().broadcastVarChanged(reference, value);
}

void TWorkForm::showError(std::string_view text) {
  QString title = fromCodePage(script::uiString(script::UiString::ErrorTitle));
  platform::messageBox(title, fromCodePage(text), {fromCodePage(script::uiString(script::UiString::Ok))}, 0, this);
}

void TWorkForm::setMailServer(std::string_view server) {
  mailServer_.assign(server);
  if (!server.empty()) mailServerChosen_ = true;
}

}  // namespace rivaze::shell
