// The device wrapper's operations as MCI strings to our interpreter.
#include "media/mci_device.h"

#include "media/media_list.h"
#include "media/mci/errors.h"
#include "media/video_view.h"

namespace rivaze::media {

namespace {
// Aliases are unique in the process, so any interpreter takes them.
unsigned& aliasCounter() {
  // One counter is shared by every device in the process, giving FVDevice1, FVDevice2, and so on.
  static unsigned n = 0;
  return n;
}
}  // namespace

MciDevice::MciDevice(MediaList& list) : mci_(&list.mci()), list_(&list) {}

MciDevice::MciDevice(mci::Interpreter& interp) : mci_(&interp) {}

MciDevice::~MciDevice() {
  // The callbacks are cleared first, so that the changed() inside close() does not call back into
  // an owner that is being destroyed.
  onNotify = nullptr;
  onStateChanged = nullptr;
  onVideoSize = nullptr;
  if (isOpen()) close();
}

mci::Reply MciDevice::send(const std::string& command) {
  // mci_ is null after listGone(), so every later command fails here with code 0.
  if (!mci_) throw DeviceError(0, "No MCI device open");
  mci::Reply r = mci_->send(command);
  // error_ is recorded before the throw, so error() and errorMessage() report the failure after
  // the exception is caught.
  error_ = r.code;
  if (r.code) throw DeviceError(r.code, mci::errorText(r.code));
  return r;
}

void MciDevice::requireOpen() const {
  if (!isOpen()) throw DeviceError(0, "No MCI device open");
}

std::string MciDevice::errorMessage() const { return mci::errorText(error_); }

void MciDevice::open() {
  if (isOpen()) close();
  // Each open takes a fresh alias, even when reopening the same file.
  alias_ = "FVDevice" + std::to_string(++aliasCounter());
  std::string cmd = "open \"" + fileName + "\" alias " + alias_;
  if (!deviceType.empty()) cmd += " type " + deviceType;
  if (shareable) cmd += " shareable";
  // wait makes the open finish before idOf looks the alias up.
  send(cmd + " wait");
  id_ = mci_->idOf(alias_);
  // With a list, notifications come through its listener, and gone() marks the device closed if
  // the list is destroyed first. Otherwise the interpreter's notifier is set to pass on only this
  // device's id.
  if (list_)
    list_->setListener(id_, [this](int code) { notified(code); }, [this] { listGone(); });
  else
    mci_->setNotifier([this](int id, int code) {
      if (id == id_) notified(code);
    });
  // The capability reply is compared as text; any reply other than "true" counts as no video.
  hasVideo_ = send("capability " + alias_ + " has video").response == "true";
  changed();
}

void MciDevice::close() {
  if (!isOpen()) return;
  // Deleting through the QPointer is harmless when the view is already gone, because data() is
  // then null.
  delete view_.data();
  if (list_) list_->removeListener(id_);
  // Sent directly rather than through send(), so a failing close neither throws nor changes
  // error_.
  mci_->send("close " + alias_);
  id_ = 0;
  hasVideo_ = false;
  changed();
}

// The interpreter has already closed the device, so no close is sent. Nulling mci_ makes later
// commands throw.
void MciDevice::listGone() {
  delete view_.data();
  id_ = 0;
  hasVideo_ = false;
  mci_ = nullptr;
  list_ = nullptr;
  changed();
}

void MciDevice::play() {
  requireOpen();
  // With autoRewind, a device at its end, for example position 1000 of length 1000, is first
  // sought to the start so that play does not end at once.
  if (autoRewind && length() > 0 && position() >= length()) send("seek " + alias_ + " to start wait");
  std::string cmd = "play " + alias_;
  if (from >= 0) cmd += " from " + std::to_string(from);
  if (to >= 0) cmd += " to " + std::to_string(to);
  // wait takes precedence: a waiting play asks for no notification.
  if (wait) cmd += " wait";
  else if (notify) cmd += " notify";
  send(cmd);
  changed();
}

void MciDevice::stop() {
  requireOpen();
  send("stop " + alias_ + " wait");
  changed();
}

void MciDevice::pause() {
  requireOpen();
  // In any mode other than Playing or Paused, nothing is sent and only changed() runs.
  const int m = mode();
  if (m == Playing) send("pause " + alias_);
  else if (m == Paused) {
    try {
      send("resume " + alias_ + (notify ? " notify" : ""));
    } catch (const DeviceError&) {
      play();
    }
  }
  changed();
}

void MciDevice::stepBack() {
  requireOpen();
  if (!hasVideo_) return;
  // With no step set, a length of 250 gives 25 frames and a length of 5 gives 1. Stepping back 25
  // from position 10 seeks to 0.
  const long long step = step_ > 0 ? step_ : std::max(1LL, length() / 10);
  send("seek " + alias_ + " to " + std::to_string(std::max(0LL, position() - step)));
  changed();
}

void MciDevice::seek(long long position) {
  requireOpen();
  send("seek " + alias_ + " to " + std::to_string(std::clamp(position, 0LL, length())));
  changed();
}

void MciDevice::rewind() {
  requireOpen();
  send("seek " + alias_ + " to start wait");
  changed();
}

void MciDevice::setDisplay(QWidget* display) {
  requireOpen();
  // Any earlier view is removed even when the new display is null.
  delete view_.data();
  display_ = display;
  // Without video, the display is remembered but no view is made.
  if (!display || !hasVideo_) return;
  view_ = new VideoView(display, *mci_, id_, [this](QWidget*, QSize) {
    if (onVideoSize) onVideoSize();
  });
  view_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setDisplayRect(displayRect_);
  view_->show();
}

void MciDevice::setDisplayRect(const QRect& r) {
  requireOpen();
  displayRect_ = r;
  if (!view_) return;
  // An empty rectangle places the picture at the top left at its natural size. If that size is
  // still unknown, the whole display is used.
  const QRect target = r.isEmpty() ? QRect(QPoint(0, 0), defaultSize().isEmpty() ? display_->size() : defaultSize()) : r;
  view_->setGeometry(target);
  if (MediaDevice* d = mci_->device(id_)) d->setDestination(target);
}

long long MciDevice::length() const {
  requireOpen();
  // std::stoll throws std::invalid_argument when the status reply is not a number.
  return std::stoll(mci_->send("status " + alias_ + " length").response);
}

long long MciDevice::position() const {
  requireOpen();
  return std::stoll(mci_->send("status " + alias_ + " position").response);
}

int MciDevice::mode() const {
  if (!isOpen()) return NotReady;
  // Word positions equal the Mode values: "playing" is at index 2, which is Playing.
  static const char* kWords[] = {"not ready", "stopped", "playing", "recording", "seeking", "paused", "open"};
  const std::string word = mci_->send("status " + alias_ + " mode").response;
  for (int i = 0; i < 7; ++i)
    if (word == kWords[i]) return i;
  // A mode word not in the table is reported as NotReady.
  return NotReady;
}

QSize MciDevice::defaultSize() const {
  MediaDevice* d = isOpen() ? mci_->device(id_) : nullptr;
  return d ? d->naturalSize() : QSize();
}

QImage MciDevice::stillFrame() const { return view_ ? view_->currentFrame() : QImage(); }

void MciDevice::notified(int code) {
  switch (code) {
    // MCI result codes map onto NotifyValue; any code not listed counts as Failure.
    case mci::kSuccessful: notifyValue_ = NotifyValue::Successful; break;
    case mci::kSuperseded: notifyValue_ = NotifyValue::Superseded; break;
    case mci::kAborted: notifyValue_ = NotifyValue::Aborted; break;
    default: notifyValue_ = NotifyValue::Failure; break;
  }
  // onNotify sees the new value before the state-change callback runs.
  if (onNotify) onNotify(notifyValue_);
  changed();
}

void MciDevice::changed() {
  if (onStateChanged) onStateChanged();
}

}  // namespace rivaze::media
