// The Flash object's playback: a player from the installed factory while the page is shown,
// the movie loaded from the container's bytes or the disk, the end of playback watched every
// 100 ms, and the movie's FSCommand calls turned into scripts.
#include "objects/flash.h"

#include "objects/files.h"
#include "objects/flash_movie.h"
#include "objects/image_cache.h"
#include "objects/painting.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "publication/files.h"
#include "script/events.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace rivaze::objects {

namespace {

FlashPlayerFactory& factory() {
  static FlashPlayerFactory f;
  return f;
}

// The wait cursor for the duration of a load.
struct WaitCursor {
  WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      on = true;
    }
  }
  ~WaitCursor() {
    if (on) QGuiApplication::restoreOverrideCursor();
  }
  bool on = false;
};

}  // namespace

namespace {
std::function<void(int)>& warmUp() {
  static std::function<void(int)> w;
  return w;
}
}  // namespace

void setFlashPlayerFactory(FlashPlayerFactory f) { factory() = std::move(f); }

void setFlashPlayerWarmUp(std::function<void(int)> w) { warmUp() = std::move(w); }

void warmUpFlashPlayer(int players) {
  if (warmUp() && players > 0) warmUp()(players);
}

bool flashPlayerAvailable() { return static_cast<bool>(factory()); }

// Publication colours are 0x00BBGGRR; the player takes RRGGBB.
QString flashColorText(int color) {
  const QColor c = pubColor(color);
  return QStringLiteral("%1%2%3")
      .arg(c.red(), 2, 16, QLatin1Char('0'))
      .arg(c.green(), 2, 16, QLatin1Char('0'))
      .arg(c.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

TFolvaneFlash::~TFolvaneFlash() { destroyPlayer(); }

const std::string* TFolvaneFlash::actionFor(int eventCode) const {
  switch (eventCode) {
    case evDone: return &DoneAction;
    case evPlayCancelled: return &CancelAction;
    case evMovieLoaded: return &LoadedAction;
    default: return TFolvaneObj::actionFor(eventCode);
  }
}

QWidget* TFolvaneFlash::playerWidget() const { return player_ ? player_->widget() : nullptr; }

// The player inside the border, or the notice that there is none.
void TFolvaneFlash::createPlayer() {
  if (player_) return;
  if (flashPlayerAvailable()) player_ = factory()(this);
  if (!player_) {
    showMessage(QStringLiteral("Requires Flash Player"));
    return;
  }
  showMessage(QString());
  player_->setScaleMode(ScaleMode);
  player_->setContextMenu(AllowContextMenu);
  if (UseBackgroundColor) player_->setBackgroundColor(flashColorText(FillColor()));
  player_->onFSCommand = [this](const QString& command, const QString& args) { fsCommand(command, args); };
  player_->onLoaded = [this] { raisePlaybackEvent(evMovieLoaded); };
  player_->onLoadFailed = [this](const QString& error) {
    isOpen_ = false;
    runtime().host().showError(platform::toCodePage(error));
  };
  endTimer_ = new QTimer(this);
  endTimer_->setInterval(100);
  connect(endTimer_, &QTimer::timeout, this, [this] { endTick(); });
  placePlayer();
  player_->widget()->show();
}

// The player, its end timer and the movie go; the object stays empty.
void TFolvaneFlash::destroyPlayer() {
  isOpen_ = false;
  delete endTimer_;
  endTimer_ = nullptr;
  player_.reset();
  paused_ = false;
  looping_ = false;
}

// The player fills the object inside its border.
void TFolvaneFlash::placePlayer() {
  if (!player_) return;
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  player_->widget()->setGeometry(rect().adjusted(lw, lw, -lw, -lw));
}

// Loads FileName: the container's bytes before the disk's; a movie that cannot be read is
// reported in the error box and the object stays empty.
void TFolvaneFlash::load() {
  if (!player_) return;
  if (isOpen_) player_->stop();
  paused_ = false;
  if (FileName.empty()) return;
  WaitCursor wait;
  const std::string name = resolveFileName(*context(), FileName);
  if (name.empty()) return;
  player_->setBaseFolder(QString());
  if (!UseBackgroundColor) player_->setBackgroundColor(QString());
  shell::Files& files = images().files();
  QByteArray data;
  if (files.isEmbedded(name)) {
    // Relative references of an embedded movie resolve in the runtime's folder.
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QDir(exeDir).exists()) player_->setBaseFolder(exeDir);
  } else {
    player_->setBaseFolder(QFileInfo(files.hostPath(name)).absolutePath());
  }
  std::string error;
  if (!readObjectFile(*context(), name, data)) {
    error = "No se puede abrir el archivo: " + name;
  } else if (player_->loadBytes(data, platform::fromCodePage(name), error)) {
    SwfInfo info;
    frameCount_ = readSwfInfo(data, info) ? info.frameCount : 0;
    if (!UseFlashLoopSettings) player_->setLoop(false);
    isOpen_ = true;
    if (AutoStart) play(Loop);
    return;
  }
  isOpen_ = false;
  runtime().host().showError(error);
}

// Plays the open movie (again and again with loop) and watches for its end.
void TFolvaneFlash::play(bool loop) {
  if (!player_ || !isOpen_) return;
  looping_ = loop;
  paused_ = false;
  player_->play();
  endTimer_->start();
}

// Stops the movie (rewound with AutoRewind); a movie that was playing raises the cancel event.
void TFolvaneFlash::stop() {
  if (!player_) return;
  endTimer_->stop();
  looping_ = false;
  paused_ = false;
  const bool wasPlaying = player_->playing();
  if (wasPlaying) player_->stop();
  if (AutoRewind) player_->rewind();
  if (wasPlaying) raisePlaybackEvent(evPlayCancelled);
}

// A playing movie pauses; a paused one goes on from where it stopped.
void TFolvaneFlash::pauseOrResume() {
  if (!player_) return;
  if (player_->playing()) {
    endTimer_->stop();
    player_->stop();
    paused_ = true;
  } else if (paused_) {
    paused_ = false;
    player_->play();
    endTimer_->start();
  }
}

// Back to the first frame.
void TFolvaneFlash::rewind() {
  if (player_) player_->rewind();
}

void TFolvaneFlash::refresh() {
  destroyPlayer();
  createPlayer();
  load();
}

// The end of playback: loop again, or raise the done event.
void TFolvaneFlash::endTick() {
  if (!player_ || player_->playing()) return;
  endTimer_->stop();
  if (AutoRewind || looping_) player_->rewind();
  if (looping_) {
    player_->play();
    endTimer_->start();
    return;
  }
  raisePlaybackEvent(evDone);
}

// The movie's loaded, done and cancelled events are posted whether or not the object takes
// input (a disabled object still plays); only a closing publication suppresses them.
void TFolvaneFlash::raisePlaybackEvent(int eventCode) {
  if (eventsSuppressed()) return;
  if (const std::string* s = actionFor(eventCode)) runAction(*s, eventCode, 0);
}

// FSCommand from the movie: "folvane" runs its arguments as a script; another command calls
// the label <name>_FSCommand with the command and arguments in [<name>.fsCommand] and
// [<name>.fsArgs]. Nothing happens when script access is off or no such label exists.
void TFolvaneFlash::fsCommand(const QString& command, const QString& args) {
  if (!AllowScriptAccess || eventsSuppressed()) return;
  const std::string text = platform::toCodePage(args);
  if (command.compare(QLatin1String("folvane"), Qt::CaseInsensitive) == 0) {
    runAction(text, evMovieScript, 0);
    return;
  }
  script::ScriptRuntime& rt = runtime();
  const std::string label = Name() + "_FSCommand";
  if (!rt.runState().hasLabel(label)) return;
  rt.vars().set("[" + Name() + ".fsCommand]", platform::toCodePage(command));
  rt.vars().set("[" + Name() + ".fsArgs]", text);
  script::postAction(rt, this, label, script::kPostedLabelKind, script::kFlagSynchronous);
}

// A new file name is loaded at once on a shown page.
void TFolvaneFlash::SetFileName(std::string_view name) {
  watchesMayHaveChanged();
  if (FileName == name) return;
  FileName.assign(name);
  if (pageShown_) load();
}

// Scale modes 0 to 3 (see FlashPlayerControl::setScaleMode).
void TFolvaneFlash::SetScaleMode(int mode) {
  ScaleMode = mode;
  if (player_) player_->setScaleMode(mode);
}

// On: the fill colour becomes the movie's background; off on a shown page: the movie is loaded
// again so that it takes its own colour.
void TFolvaneFlash::SetUseBackgroundColor(bool on) {
  UseBackgroundColor = on;
  if (!player_) return;
  if (on) {
    player_->setBackgroundColor(flashColorText(FillColor()));
  } else if (pageShown_) {
    player_->unload();
    isOpen_ = false;
    load();
  }
}

bool TFolvaneFlash::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(FileName, reference);
}

// Page entry makes the player, a refresh loads the movie, page exit discards both; a change of
// a variable the file name uses loads it again.
void TFolvaneFlash::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER:
      createPlayer();
      pageShown_ = true;
      break;
    case FVM_REFRESH:
      if (!isOpen_ && !FileName.empty()) load();
      break;
    case FVM_PAGEEXIT:
      pageShown_ = false;
      destroyPlayer();
      break;
    case FVM_VARCHANGED:
      if (FileName.find('[') != std::string::npos && platform::toUpper(FileName).find(n.text1) != std::string::npos)
        load();
      break;
    default: break;
  }
}

// The fill is the movie's background when the object says so.
void TFolvaneFlash::FillChanged() {
  if (player_ && UseBackgroundColor) player_->setBackgroundColor(flashColorText(FillColor()));
}

void TFolvaneFlash::LineChanged() { placePlayer(); }

void TFolvaneFlash::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  placePlayer();
}

}  // namespace rivaze::objects
