// The Ruffle player of Flash objects: the web view, the orders sent to the host page and the
// reports read back from it.
#include "web/flash_player.h"

#include "objects/flash_movie.h"
#include "platform/codepage.h"
#include "platform/confined.h"
#include "web/flash_scheme.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace rivaze::web {

namespace {

// The marker the host page puts before its reports on the console.
const QString kReportMark = QStringLiteral("\u0001fv\u0001");

std::function<void(const QUrl&)>& linkOpener() {
  static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

// Hands an address a movie opens to the link opener; a confined run never does, since the
// desktop's opener starts a program (as InternetLink is refused there).
void openLink(const QUrl& url) {
  if (url.isEmpty() || platform::confinedRun() || !linkOpener()) return;
  linkOpener()(url);
}

// Ruffle's names of the scale modes 0 to 3.
const char* const kScaleNames[] = {"showAll", "noBorder", "exactFit", "noScale"};

// What the player cannot do for movies without callbacks (ActionScript 3, versions before 8).
const char kNoFrames[] = "El reproductor de Flash (Ruffle) no permite mover la pel\xed" "cula por fotogramas.";
const char kNoVariables[] = "El reproductor de Flash (Ruffle) no permite leer ni cambiar variables de la pel\xed" "cula.";
const char kNotReady[] = "La pel\xed" "cula de Flash a\xfan no est\xe1 en marcha o no ha contestado.";

// A text as a JavaScript literal.
QString jsText(const QString& s) {
  const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace

void setFlashLinkOpener(std::function<void(const QUrl&)> opener) { linkOpener() = std::move(opener); }

// The factory of Flash objects' players: Ruffle's when its files are there, none otherwise; the
// engine starts as soon as a publication with a movie is initialised.
void installFlashPlayer() {
  if (ruffleFolder().isEmpty()) {
    objects::setFlashPlayerFactory(nullptr);
    objects::setFlashPlayerWarmUp(nullptr);
    return;
  }
  objects::setFlashPlayerFactory(
      [](QWidget* parent) -> std::unique_ptr<objects::FlashPlayerControl> { return std::make_unique<RuffleFlashPlayer>(parent); });
  // Pages are readied for the publication on show (none when there is none).
  objects::setFlashPlayerWarmUp([](int players) {
    if (FlashDemand* d = FlashEngine::instance().demand()) d->prepare(players);
  });
}

// ---- the players' pages ----

FlashEngine& FlashEngine::instance() {
  // One for the process: the pages hold no publication's state between their players.
  static FlashEngine* engine = new FlashEngine();
  return *engine;
}

void FlashEngine::setDemand(FlashDemand* demand) {
  demand_ = demand;
  if (demand) stopped_ = false;
  grow();
}

FlashDemand::FlashDemand() { FlashEngine::instance().setDemand(this); }

FlashDemand::~FlashDemand() {
  FlashEngine& engine = FlashEngine::instance();
  if (engine.demand() == this) engine.setDemand(nullptr);
}

void FlashDemand::prepare(int count) {
  wanted_ = std::max(wanted_, count);
  if (FlashEngine::instance().demand() == this) FlashEngine::instance().demandChanged();
}

// A hidden page loading the host page.
FlashHostPage* FlashEngine::makePage() {
  auto* page = new FlashHostPage(flashProfile());
  if (!routineAdded_) {
    routineAdded_ = true;
    // The pages go before the web engine shuts down (routines run in the reverse order of
    // their registration, and the engine's was registered when it started, with the first page).
    qAddPostRoutine([] { FlashEngine::instance().stop(); });
  }
  page->setUrl(QUrl(QString::fromLatin1(kFlashOrigin) + QStringLiteral("host.html")));
  return page;
}

// A page started ahead loads Ruffle's module once it is up (while no player has taken it);
// once it is ready, the next one starts.
void FlashEngine::grow() {
  if (stopped_ || starting_ || loading_ > 0 || int(idle_.size()) + inUse_ >= wanted()) return;
  FlashHostPage* page = makePage();
  page->setReporter([this, page](const QString& kind, const QString&, const QString&) {
    if (kind == QLatin1String("host")) {
      page->runJavaScript(QStringLiteral("fv.warm();"));
    } else if (kind == QLatin1String("warmed") && starting_ == page) {
      starting_ = nullptr;
      grow();
    }
  });
  starting_ = page;
  idle_.push_back(page);
}

void FlashEngine::playerLoaded() {
  loading_ = std::max(0, loading_ - 1);
  grow();
}

void FlashEngine::stop() {
  stopped_ = true;
  starting_ = nullptr;
  for (FlashHostPage* p : idle_) delete p;
  idle_.clear();
}

// The page given back last that is up goes first, else the one made last. A page started ahead
// that a player takes before it is ready goes on in its own time (its report of being ready
// goes to the player, which ignores it); the next starts once the player has loaded.
FlashHostPage* FlashEngine::take() {
  ++inUse_;
  ++loading_;
  if (idle_.empty()) return makePage();
  auto it = std::find_if(idle_.rbegin(), idle_.rend(), [](FlashHostPage* p) { return p->up(); });
  FlashHostPage* p = it != idle_.rend() ? *it : idle_.back();
  idle_.erase(std::find(idle_.begin(), idle_.end(), p));
  if (starting_ == p) starting_ = nullptr;
  p->setReporter(nullptr);
  return p;
}

void FlashEngine::giveBack(FlashHostPage* page) {
  if (!page) return;
  inUse_ = std::max(0, inUse_ - 1);
  page->setReporter(nullptr);
  if (stopped_) {
    delete page;
    return;
  }
  page->recycle();
  idle_.push_back(page);
}

// ---- the page ----

FlashHostPage::FlashHostPage(QWebEngineProfile* profile) : QWebEnginePage(profile) {
  setBackgroundColor(Qt::transparent);
  settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  // Movies play their sound without a click first, as the Flash control did.
  settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

// A page not up yet has had no movie: it comes up as it is. Reports of the movie it had, still
// on their way, are dropped.
void FlashHostPage::recycle() {
  if (!up_) return;
  ++generation_;
  runJavaScript(QStringLiteral("fv.recycle(%1);").arg(generation_));
}

void FlashHostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                             const QString& source) {
  // RIVAZE_FLASH_CONSOLE=1 shows what the host page and Ruffle write on the console.
  static const bool echo = qEnvironmentVariableIntValue("RIVAZE_FLASH_CONSOLE") == 1;
  if (echo) std::fprintf(stderr, "flash console: %s (%s)\n", qPrintable(message), qPrintable(source));
  if (!message.startsWith(kReportMark)) return;
  const QJsonArray parts = QJsonDocument::fromJson(message.mid(kReportMark.size()).toUtf8()).array();
  if (parts.size() != 4 || parts[3].toInt(-1) != generation_) return;
  if (parts[0].toString() == QLatin1String("host")) up_ = true;
  if (onReport_) onReport_(parts[0].toString(), parts[1].toString(), parts[2].toString());
}

// The view stays on the host page; addresses the movie opens go to the desktop's browser.
bool FlashHostPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (url.scheme() == QLatin1String(kFlashScheme)) return true;
  if (isMainFrame) openLink(url);
  return false;
}

namespace {

// A page for a window the movie asks for: it hands its first address to the link opener and
// goes away.
class LinkCatcher : public QWebEnginePage {
 public:
  explicit LinkCatcher(QWebEngineProfile* profile) : QWebEnginePage(profile) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    openLink(url);
    deleteLater();
    return false;
  }
};

}  // namespace

QWebEnginePage* FlashHostPage::createWindow(WebWindowType) {
  return new LinkCatcher(profile());
}

// ---- the player ----

// A view on a host page (one made ready ahead when there is one), transparent until a movie
// draws, without scroll bars or menus.
RuffleFlashPlayer::RuffleFlashPlayer(QWidget* parent) {
  view_ = new QWebEngineView(parent);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  page_ = FlashEngine::instance().take();
  page_->setReporter([this](const QString& kind, const QString& a, const QString& b) { report(kind, a, b); });
  view_->setPage(page_);
  hostReady_ = page_->up();
}

// The view goes; the page (not the view's child) is handed on.
RuffleFlashPlayer::~RuffleFlashPlayer() {
  *alive_ = false;
  if (!token_.isEmpty()) dropMovie(token_);
  delete view_.data();
  if (std::exchange(loading_, false)) FlashEngine::instance().playerLoaded();
  FlashEngine::instance().giveBack(page_);
}

QWidget* RuffleFlashPlayer::widget() { return view_; }

void RuffleFlashPlayer::setScaleMode(int mode) { scaleMode_ = mode; }
void RuffleFlashPlayer::setContextMenu(bool on) { contextMenu_ = on; }
void RuffleFlashPlayer::setBackgroundColor(const QString& rrggbb) { background_ = rrggbb; }
void RuffleFlashPlayer::setBaseFolder(const QString& folder) { baseFolder_ = folder; }

// Ruffle's load configuration from the object's settings.
QString RuffleFlashPlayer::configJson() const {
  QJsonObject cfg{
      {"scale", QLatin1String(kScaleNames[scaleMode_ >= 0 && scaleMode_ <= 3 ? scaleMode_ : 0])},
      {"contextMenu", contextMenu_ ? "on" : "off"},
      {"allowScriptAccess", true},
      {"unmuteOverlay", "hidden"},
      {"splashScreen", false},
      {"warnOnUnsupportedContent", false},
      {"showSwfDownload", false},
      {"letterbox", "on"},
      {"allowFullscreen", false},
      {"logLevel", "error"},
      {"publicPath", QString::fromLatin1(kFlashOrigin) + QStringLiteral("ruffle/")},
  };
  cfg.insert("backgroundColor", background_.isEmpty() ? QJsonValue() : QJsonValue(QLatin1Char('#') + background_));
  if (!baseFolder_.isEmpty()) cfg.insert("base", QUrl::fromLocalFile(baseFolder_ + QLatin1Char('/')).toString());
  return QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact));
}

// Orders wait until the host page reports that it is up.
void RuffleFlashPlayer::run(const QString& js) {
  if (hostReady_) page_->runJavaScript(js);
  else pending_.append(js);
}

// Hands the bytes to the host page; the movie shows its first frame (its actions run) and
// waits there until play().
bool RuffleFlashPlayer::loadBytes(const QByteArray& data, const QString& name, std::string& error) {
  if (data.isEmpty()) {
    error = "La pel\xed" "cula est\xe1 vac\xed" "a: " + platform::toCodePage(name);
    return false;
  }
  if (!token_.isEmpty()) dropMovie(token_);
  // Ruffle does not tell when a movie ends or has run its first frame, and offers no frames or
  // variables: an ActionScript 1/2 movie gets a last frame that says so and stops there, a first
  // frame that says it has run, and callbacks for the rest; other movies play as they are,
  // never end for the object and report those commands.
  QByteArray hooked;
  token_ = keepMovie(objects::hookMovie(data, hooked, hooks_) ? hooked : data);
  playing_ = false;
  run(QStringLiteral("fv.load(%1, %2, false, %3);").arg(jsText(token_), configJson(), hooks_.firstFrame ? "true" : "false"));
  return true;
}

// The movie "null": the player element goes and the bytes are let go.
void RuffleFlashPlayer::unload() {
  playing_ = false;
  if (!token_.isEmpty()) dropMovie(token_);
  token_.clear();
  run(QStringLiteral("fv.unload();"));
}

// Looping: a marked last frame starts the movie again instead of ending it.
void RuffleFlashPlayer::setLoop(bool on) {
  loop_ = on;
  run(QStringLiteral("fv.loop = %1;").arg(on ? "true" : "false"));
}

// Plays on (a movie that ended starts again from its first frame).
void RuffleFlashPlayer::play() {
  playing_ = true;
  run(QStringLiteral("fv.play();"));
}

// Pauses where the movie is.
void RuffleFlashPlayer::stop() {
  playing_ = false;
  run(QStringLiteral("fv.pause();"));
}

// Ruffle cannot seek: the movie is started again from its bytes, paused on its first frame
// (its variables and state start afresh too).
void RuffleFlashPlayer::rewind() {
  playing_ = false;
  run(QStringLiteral("fv.rewind();"));
}

// Calls one of the movie's callbacks and waits (3 s at most) for its answer; false with the
// reason when the movie has none or the call fails.
bool RuffleFlashPlayer::callMovie(const char* name, const QJsonArray& args, QString& value, std::string& error,
                                  const char* missing) {
  if (!hooks_.callbacks) {
    error = missing;
    return false;
  }
  if (!hostReady_) {
    error = kNotReady;
    return false;
  }
  QEventLoop wait;
  auto answer = std::make_shared<std::optional<QVariantMap>>();
  const std::shared_ptr<bool> alive = alive_;
  page_->runJavaScript(QStringLiteral("fv.call(%1, %2);").arg(jsText(QString::fromLatin1(name)),
                                                               QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))),
                       [answer, &wait](const QVariant& v) {
                         *answer = v.toMap();
                         wait.quit();
                       });
  QTimer::singleShot(3000, &wait, &QEventLoop::quit);
  wait.exec();
  if (!*alive) {  // the object went while the page answered
    error = kNotReady;
    return false;
  }
  if (!answer->has_value() || !(*answer)->value(QStringLiteral("ok")).toBool()) {
    error = kNotReady;
    return false;
  }
  value = (*answer)->value(QStringLiteral("value")).toString();
  return true;
}

// Frame n counts from 0; a playing movie plays on from there, another waits there. (A movie
// its own script stopped counts as playing until its end: that cannot be told from here.)
bool RuffleFlashPlayer::gotoFrame(int frame, std::string& error) {
  QString ignored;
  return callMovie(playing_ ? objects::kMovieGotoPlay : objects::kMovieGotoStop, QJsonArray{std::max(0, frame) + 1},
                   ignored, error, kNoFrames);
}

// The next or previous frame (the movie's nextFrame and prevFrame).
bool RuffleFlashPlayer::stepFrame(int delta, std::string& error) {
  QString ignored;
  return callMovie(delta > 0 ? objects::kMovieNext : objects::kMoviePrev, {}, ignored, error, kNoFrames);
}

bool RuffleFlashPlayer::getVariable(const QString& name, QString& value, std::string& error) {
  value.clear();
  return callMovie(objects::kMovieGet, QJsonArray{name}, value, error, kNoVariables);
}

bool RuffleFlashPlayer::setVariable(const QString& name, const QString& value, std::string& error) {
  QString ignored;
  return callMovie(objects::kMovieSet, QJsonArray{name, value}, ignored, error, kNoVariables);
}

// A report of the host page: "host" it is up, "loaded" the movie is ready, "fs" an FSCommand,
// "error" a load that failed.
void RuffleFlashPlayer::report(const QString& kind, const QString& a, const QString& b) {
  if (kind == QLatin1String("host")) {
    hostReady_ = true;
    const QStringList orders = std::exchange(pending_, {});
    for (const QString& js : orders) page_->runJavaScript(js);
  } else if (kind == QLatin1String("loaded")) {
    if (std::exchange(loading_, false)) FlashEngine::instance().playerLoaded();
    if (onLoaded) onLoaded();
  } else if (kind == QLatin1String("fs")) {
    if (onFSCommand) onFSCommand(a, b);
  } else if (kind == QLatin1String("end")) {
    // The movie stopped on its marked last frame.
    playing_ = false;
  } else if (kind == QLatin1String("error")) {
    if (std::exchange(loading_, false)) FlashEngine::instance().playerLoaded();
    playing_ = false;
    if (onLoadFailed) onLoadFailed(a);
  }
}

}  // namespace rivaze::web
