// The media player object's playback: a device through the MCI wrapper while its page is
// shown, the video drawn in a box above the control bar, the position followed every 100 ms,
// the end of playback looping or raising the done event.
#include "media/commands.h"
#include "media/mci_device.h"
#include "objects/background.h"
#include "objects/pagelist.h"
#include "objects/file_names.h"
#include "objects/painting.h"
#include "objects/picture.h"
#include "objects/strip_button.h"
#include "objects/types.h"
#include "script/messages.h"
#include "platform/codepage.h"
#include "platform/winpath.h"
#include "script/parser.h"
#include "script/runtime.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <functional>
#include <QEnterEvent>
#include <QFileInfo>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

namespace rivaze::objects {

namespace {
constexpr int kBarHeight = 24;

// Enter and exit of a player belong to its video area: the pointer over the control bar is
// not over the video. Watches the player and its bar, and takes the player's own enter and
// leave so that they count only for the video.
class VideoHover : public QObject {
 public:
  VideoHover(QWidget* player, std::function<QRect()> video, std::function<void(bool)> inside)
      : QObject(player), player_(player), video_(std::move(video)), inside_(std::move(inside)) {
    player->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Enter && e->type() != QEvent::Leave) return false;
    if (watched == player_ && e->type() == QEvent::Leave) {
      inside_(false);
    } else {
      // A container's own area leaves out its children: the pointer onto the player leaves it.
      if (watched == player_)
        if (QWidget* holder = player_->parentWidget(); holder && holder->inherits("rivaze::objects::TFolvaneContainer")) {
          QEvent leave(QEvent::Leave);
          QCoreApplication::sendEvent(holder, &leave);
        }
      const QPoint at = player_->mapFromGlobal(QCursor::pos());
      inside_(video_().contains(at));
    }
    return watched == player_;  // the player's own handling would count the bar as well
  }

 private:
  QWidget* player_;
  std::function<QRect()> video_;
  std::function<void(bool)> inside_;
};

}  // namespace

TFolvaneMediaPlayer::~TFolvaneMediaPlayer() { destroyDevice(); }

bool TFolvaneMediaPlayer::isOpen() const { return device_ && device_->isOpen(); }

long long TFolvaneMediaPlayer::mediaLength() const {
  try {
    return isOpen() ? device_->length() : 0;
  } catch (const media::DeviceError&) {
    return 0;
  }
}

long long TFolvaneMediaPlayer::mediaPosition() const {
  try {
    return isOpen() ? device_->position() : 0;
  } catch (const media::DeviceError&) {
    return 0;
  }
}

// The area above the control bar, inside the border.
QRect TFolvaneMediaPlayer::viewArea() const {
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  QRect r = rect().adjusted(lw, lw, -lw, -lw);
  if (ShowControls && height() >= 30) r.setBottom(r.bottom() - kBarHeight);
  return r;
}

void TFolvaneMediaPlayer::createDevice() {
  if (device_) return;
  // The device plays through the publication's media list, so that MCI strings reach it.
  TFolvaneBackground* surface = page();
  media::MediaList* list = surface && surface->pageList() ? surface->pageList()->mediaList() : nullptr;
  if (!list) return;
  device_ = std::make_unique<media::MciDevice>(*list);
  device_->autoRewind = false;
  device_->onNotify = [this](media::MciDevice::NotifyValue v) { playbackEnded(static_cast<int>(v)); };
  device_->onVideoSize = [this] { layoutVideo(); };
  device_->onStateChanged = [this] { updateButtons(); };
  videoBox_ = new QWidget(this);
  videoBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
  videoBox_->setGeometry(viewArea());
  videoBox_->show();
  if (!findChild<QObject*>(QStringLiteral("rivaze_video_hover"), Qt::FindDirectChildrenOnly)) {
    auto* hover = new VideoHover(
        this,
        [this] {
          QRect r = videoBox_ ? videoBox_->geometry() : QRect();
          if (controlBar_ && r.intersects(controlBar_->geometry())) r.setBottom(controlBar_->geometry().top() - 1);
          return r;
        },
        [this](bool inside) {
          if (inside) mouseEntered();
          else mouseLeft();
        });
    hover->setObjectName(QStringLiteral("rivaze_video_hover"));
  }
  positionTimer_ = new QTimer(this);
  positionTimer_->setInterval(100);
  connect(positionTimer_, &QTimer::timeout, this, [this] { positionTick(); });
  if (ShowControls) buildControlBar();
  writeVariable("0");
  updateButtons();
}

// The bar along the bottom: play, pause and stop buttons (tags 1 to 3) and the position slider.
void TFolvaneMediaPlayer::buildControlBar() {
  if (controlBar_ || height() < 30) return;
  controlBar_ = new QWidget(this);
  // A click on the bar (a disabled button, the space between) is not a click on the video.
  controlBar_->setAttribute(Qt::WA_NoMousePropagation);
  // The pointer onto the bar leaves the video, and back.
  if (QObject* hover = findChild<QObject*>(QStringLiteral("rivaze_video_hover"), Qt::FindDirectChildrenOnly))
    controlBar_->installEventFilter(hover);
  // The publication's library pictures for the buttons when it carries them, else the style's icons.
  static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MediaPlay, QStyle::SP_MediaPause, QStyle::SP_MediaStop};
  static const char* const kPictures[] = {"1Multimedia_Play.png", "1Multimedia_Pausa.png", "1Multimedia_Stop.png"};
  int x = 2;
  for (int tag = 1; tag <= 3; ++tag) {
    auto* b = new StripButton(kPictures[tag - 1], kIcons[tag - 1], controlBar_);
    b->setObjectName(QStringLiteral("tag%1").arg(tag));
    const QSize size = b->hasPicture() ? b->frameSize().boundedTo(QSize(kBarHeight * 4, kBarHeight - 2)) : QSize(22, 22);
    b->setGeometry(x, 1, size.width(), size.height());
    x += size.width() + 2;
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, tag] {
      if (!device_) return;
      if (tag == 1) play(true);
      else if (tag == 2) pauseOrResume();
      else cancel();
    });
  }
  slider_ = new TFolvaneTrackBar(controlBar_);
  slider_->VarName = VarName;
  slider_->setMaximum(1, true);
  slider_->setEnabled(false);
  slider_->OnChange = [this] { sliderMoved(); };
  layoutControlBar();
  controlBar_->show();
  slider_->show();
}

void TFolvaneMediaPlayer::freeControlBar() {
  delete controlBar_.data();
}

void TFolvaneMediaPlayer::layoutControlBar() {
  if (!controlBar_) return;
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  controlBar_->setGeometry(lw, height() - lw - kBarHeight, width() - 2 * lw, kBarHeight);
  int left = 2 + 3 * 24 + 4;
  if (QAbstractButton* stop = controlButton(3)) left = std::max(left, stop->geometry().right() + 1 + 4);
  if (slider_) slider_->setGeometry(left, 2, std::max(10, controlBar_->width() - left - 4), kBarHeight - 4);
}

QAbstractButton* TFolvaneMediaPlayer::controlButton(int tag) const {
  return controlBar_ ? controlBar_->findChild<QAbstractButton*>(QStringLiteral("tag%1").arg(tag)) : nullptr;
}

void TFolvaneMediaPlayer::updateButtons() {
  const int mode = isOpen() ? device_->mode() : media::MciDevice::NotReady;
  const bool running = mode == media::MciDevice::Playing || mode == media::MciDevice::Paused;
  const bool states[] = {isOpen() && mode != media::MciDevice::Playing, running, running};
  for (int tag = 1; tag <= 3; ++tag)
    if (QAbstractButton* b = controlButton(tag)) b->setEnabled(states[tag - 1]);
}

// The user moved the slider: a stopped device seeks there; the variable follows in any case.
void TFolvaneMediaPlayer::sliderMoved() {
  if (!slider_) return;
  if (isOpen() && !playing_) {
    try {
      device_->seek(slider_->Value());
    } catch (const media::DeviceError&) {
    }
  }
  writeVariable(std::to_string(slider_->Value()));
}

void TFolvaneMediaPlayer::destroyDevice() {
  if (!device_) return;
  playing_ = false;
  device_->onNotify = nullptr;
  device_.reset();
  delete positionTimer_;
  positionTimer_ = nullptr;
  delete videoBox_.data();
  freeControlBar();
}

void TFolvaneMediaPlayer::closeFile() {
  if (!isOpen()) return;
  if (positionTimer_) positionTimer_->stop();
  playing_ = false;
  if (slider_) slider_->setEnabled(false);
  device_->close();
}

// Opens the file named by FileName (again): a missing file reports message 204.
void TFolvaneMediaPlayer::openFile() {
  if (!device_) return;
  closeFile();
  const std::string name = resolveFileName(FileName);
  if (name.empty()) return;
  script::ScriptRuntime& rt = script::ScriptRuntime::global();
  // A name written with a leading "!" is a disk file only, never an embedded one.
  const std::string_view written = script::trimBlanks(FileName);
  const bool diskOnly = !written.empty() && written.front() == '!';
  std::string temp, path;
  if (!diskOnly) {
    path = media::resolveMediaFile(rt, name, temp);
  } else if (const QString host = platform::toHostPath(name); !host.isEmpty() && QFileInfo(host).isFile()) {
    path = host.toStdString();
  }
  if (path.empty()) {
    rt.setLastError(script::message(204));
    return;
  }
  try {
    device_->fileName = path;
    device_->open();
    if (device_->hasVideo()) device_->setDisplay(videoBox_);
    layoutVideo();
    if (slider_) {
      slider_->setEnabled(true);
      slider_->setMaximum(static_cast<int>(std::max(1LL, device_->length())), true);
      slider_->setValue(device_->position(), true);
    } else {
      writeVariable(std::to_string(device_->position()));
    }
    rt.clearLastError();
  } catch (const media::DeviceError& e) {
    rt.setLastError(device_->error() ? device_->errorMessage() : e.what());
  }
  update();
}

// pStretch fills the view; otherwise the natural size (fitted with pStretchAspect), centred.
void TFolvaneMediaPlayer::layoutVideo() {
  if (!videoBox_) return;
  const QRect area = viewArea();
  videoBox_->setGeometry(area);
  if (!isOpen() || !device_->hasVideo()) return;
  QSize size = device_->defaultSize();
  if (PaintMode == pStretch || size.isEmpty()) size = area.size();
  else if (PaintMode == pStretchAspect) size = aspectFit(size.width(), size.height(), area.width(), area.height());
  const QRect box(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
  device_->setDisplayRect(box);
}

void TFolvaneMediaPlayer::play(bool withEvent) {
  if (!isOpen()) return;
  playing_ = true;
  try {
    device_->play();
  } catch (const media::DeviceError& e) {
    playing_ = false;
    script::ScriptRuntime::global().setLastError(e.what());
    return;
  }
  positionTimer_->start();
  if (withEvent) raisePlaybackEvent(evPlayStarted);
}

void TFolvaneMediaPlayer::stop() {
  if (!isOpen()) return;
  positionTimer_->stop();
  try {
    device_->stop();
    device_->rewind();
  } catch (const media::DeviceError&) {
  }
  if (slider_) slider_->setValue(0, true);
  writeVariable("0");
  playing_ = false;
  updateButtons();
}

// Without an open file there is nothing to cancel: no script either.
void TFolvaneMediaPlayer::cancel() {
  if (!isOpen()) return;
  stop();
  raisePlaybackEvent(evPlayCancelled);
}

void TFolvaneMediaPlayer::raisePlaybackEvent(int eventCode) {
  if (eventsSuppressed()) return;
  if (const std::string* s = actionFor(eventCode)) runAction(*s, eventCode, 0);
}

void TFolvaneMediaPlayer::pauseOrResume() {
  if (!isOpen()) return;
  const int mode = device_->mode();
  if (mode == media::MciDevice::Playing) {
    device_->pause();
    positionTimer_->stop();
    playing_ = false;
  } else if (mode == media::MciDevice::Paused) {
    play(false);
  }
}

void TFolvaneMediaPlayer::positionTick() {
  try {
    const long long pos = isOpen() ? device_->position() : 0;
    if (slider_) slider_->setValue(pos);  // its hook writes the variable
    else writeVariable(std::to_string(pos));
  } catch (const media::DeviceError&) {
  }
}

// A successful end while stopped or playing: loop, or stop and raise the done event.
void TFolvaneMediaPlayer::playbackEnded(int result) {
  if (!isOpen()) return;
  const auto value = static_cast<media::MciDevice::NotifyValue>(result);
  if (value == media::MciDevice::NotifyValue::Failure) {
    if (device_->error()) script::ScriptRuntime::global().setLastError(device_->errorMessage());
    return;
  }
  if (value != media::MciDevice::NotifyValue::Successful) return;
  const int mode = device_->mode();
  if (mode != media::MciDevice::Stopped && mode != media::MciDevice::Playing) return;
  if (Loop) {
    device_->rewind();
    play(false);
    return;
  }
  stop();
  raisePlaybackEvent(evDone);
}

bool TFolvaneMediaPlayer::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(FileName, reference);
}

void TFolvaneMediaPlayer::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER: createDevice(); break;
    case FVM_REFRESH:
      // Either form (the page shown, or an area of it composed again) opens a file not yet open.
      if (!device_ && n.param == 0) createDevice();
      if (!isOpen() && !FileName.empty()) openFile();
      break;
    case FVM_PAGEEXIT:
      destroyDevice();
      writeVariable("0");
      break;
    case FVM_VARCHANGED:
      if (FileName.find('[') != std::string::npos && platform::toUpper(FileName).find(n.text1) != std::string::npos)
        openFile();
      break;
    default: break;
  }
}

// The bound variable names a position: a device with an open file that is not playing seeks
// there (through the slider, which takes the value, when there is one).
void TFolvaneMediaPlayer::boundVariableChanged(std::string_view value) {
  if (!isOpen() || playing_) return;
  long long pos = 0;
  try {
    pos = std::stoll(std::string(value));
  } catch (...) {
    pos = 0;
  }
  if (slider_) {
    slider_->setValue(pos, true);
    pos = slider_->Value();
  }
  try {
    device_->seek(pos);
  } catch (const media::DeviceError&) {
  }
}

void TFolvaneMediaPlayer::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  layoutControlBar();
  layoutVideo();
}

}  // namespace rivaze::objects
