// Starting, ending and stopping the listed media through MCI strings to our interpreter.
#include "media/media_list.h"

#include "media/backends.h"
#include "media/mci/errors.h"
#include "media/video_view.h"
#include "platform/codepage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QThread>

namespace rivaze::media {

namespace {

std::string upper(std::string_view s) {
  std::string out;
  for (char c : s) out.push_back(static_cast<char>(platform::upperByte(static_cast<unsigned char>(c))));
  return out;
}

std::string_view namePart(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Upper-cased extension with its dot ("" when none).
std::string extensionOf(std::string_view path) {
  const std::string_view name = namePart(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : upper(name.substr(dot));
}

bool inClass(const Medium& m, MediaClass c) {
  const std::string ext = extensionOf(m.fileName);
  switch (c) {
    case MediaClass::Wave: return !ext.empty() && std::string_view(".WAV").find(ext) != std::string_view::npos;
    case MediaClass::Midi: return !ext.empty() && std::string_view(".MID.RMI").find(ext) != std::string_view::npos;
    case MediaClass::Sound: return !m.video;
    case MediaClass::Video: return m.video;
  }
  return false;
}

// Where a video of a natural size goes in its owner: -1 width or height is the natural one,
// -1 x or y centres it in the area.
QRect videoRect(const VideoPlacement& v, QSize natural) {
  if (natural.isEmpty()) natural = QSize(320, 240);
  const QRect area = v.owner->rect();
  const int w = v.width == -1 ? natural.width() : v.width;
  const int h = v.height == -1 ? natural.height() : v.height;
  const int x = v.x == -1 ? area.width() / 2 - w / 2 : v.x;
  const int y = v.y == -1 ? area.height() / 2 - h / 2 : v.y;
  return QRect(area.left() + x, area.top() + y, w, h);
}

// Queues a call on the interface thread (or makes it at once without an application).
void post(std::function<void()> fn) {
  if (QCoreApplication::instance()) QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
  else fn();
}

}  // namespace

int playMode(std::string_view options) {
  if (platform::findNoCase(options, "Loop") != std::string_view::npos) return 2;
  if (platform::findNoCase(options, "Wait") != std::string_view::npos) return 1;
  return 0;
}

// The back end is chosen before the first interpreter makes a device.
static std::unique_ptr<mci::Interpreter> realInterpreter() {
  selectMediaBackend();
  return std::make_unique<mci::Interpreter>(makeDevice);
}

MediaList::MediaList() : MediaList(realInterpreter()) {}

MediaList::MediaList(std::unique_ptr<mci::Interpreter> interp) : mci_(std::move(interp)) {
  // A notification is handled later on the interface thread: by then the list may be gone.
  mci_->setNotifier([this, alive = lifetime()](int id, int code) {
    post([this, alive, id, code] {
      if (!alive.expired()) notify(id, code);
    });
  });
}

MediaList::~MediaList() {
  mci_->setNotifier(nullptr);
  // Devices of objects that outlive the list hear that they are closed.
  const std::map<int, Listener> listeners = std::move(listeners_);
  listeners_.clear();
  for (const auto& [id, l] : listeners)
    if (l.gone) l.gone();
  stopAll();
  mci_->send("close all");  // devices scripts opened with MCICommand
}

int MediaList::play(const std::string& hostPath, int mode, const VideoPlacement* video, std::string& error,
                    const std::string& tempFile) {
  error.clear();
  if (find(namePart(hostPath))) return 0;
  Medium m;
  m.fileName = upper(hostPath);
  // A wave stops the waves playing, a MIDI file the MIDI files; other media play beside them.
  if (inClass(m, MediaClass::Wave)) stopClass(MediaClass::Wave);
  else if (inClass(m, MediaClass::Midi)) stopClass(MediaClass::Midi);
  m.mode = mode;
  m.tempFile = tempFile;
  m.alias = "FVMedia" + std::to_string(QDateTime::currentMSecsSinceEpoch() & 0x7FFFFFFF) + "_" +
            std::to_string(++counter_);
  const mci::Reply opened = mci_->send("open \"" + hostPath + "\" alias " + m.alias + " wait");
  if (opened.code) {
    error = mci::lastErrorText(opened.code);
    if (!tempFile.empty()) QFile::remove(QString::fromStdString(tempFile));
    return 0;
  }
  m.deviceId = mci_->idOf(m.alias);
  if (extensionOf(hostPath) != ".MP3") m.video = mci_->send("capability " + m.alias + " has video").response == "true";
  list_.insert(list_.begin(), std::move(m));
  ++changes_;
  Medium& added = list_.front();
  if (added.video && video && video->owner) placeVideo(added, *video);
  const int id = added.deviceId;
  const std::string alias = added.alias;
  const mci::Reply played = mci_->send("play " + alias + (mode == 1 ? " wait" : " notify"));
  if (played.code) {
    error = mci::lastErrorText(played.code);
    for (std::size_t i = 0; i < list_.size(); ++i)
      if (list_[i].deviceId == id) stopAt(i);
    return 0;
  }
  // A waiting play has ended: its record goes as a notification would take it.
  if (mode == 1)
    for (std::size_t i = 0; i < list_.size(); ++i)
      if (list_[i].deviceId == id) {
        stopAt(i);
        break;
      }
  return id;
}

void MediaList::placeVideo(Medium& m, const VideoPlacement& v) {
  mci::Interpreter& mci = *mci_;
  const int id = m.deviceId;
  // Until the first frame tells the picture's size, a natural size is a guess; the first frame
  // places the view again.
  auto place = [&mci, id, v](QWidget* w, QSize natural) {
    w->setGeometry(videoRect(v, natural));
    if (MediaDevice* d = mci.device(id)) d->setDestination(w->rect());
  };
  auto* view = new VideoView(v.owner, mci, id, place);
  MediaDevice* dev = mci.device(id);
  place(view, dev ? dev->naturalSize() : QSize());
  view->show();
  view->raise();
  m.videoWidget = view;
}

void MediaList::setListener(int deviceId, std::function<void(int)> listener, std::function<void()> gone) {
  listeners_[deviceId] = Listener{std::move(listener), std::move(gone)};
}

void MediaList::removeListener(int deviceId) { listeners_.erase(deviceId); }

void MediaList::notify(int deviceId, int code) {
  if (auto it = listeners_.find(deviceId); it != listeners_.end()) {
    auto fn = it->second.notify;  // the listener may remove itself
    fn(code);
    return;
  }
  for (std::size_t i = 0; i < list_.size(); ++i) {
    Medium& m = list_[i];
    if (m.deviceId != deviceId) continue;
    if (code == mci::kAborted) return;
    if (code == mci::kSuccessful && m.mode == 2) {
      ++m.loops;
      if (mci_->send("play " + m.alias + " from 0 notify").code == 0) return;
    }
    stopAt(i);
    return;
  }
}

void MediaList::stopAt(std::size_t index) {
  Medium m = std::move(list_[index]);
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  ++changes_;
  if (m.kind == 2) {
    if (m.stopCartoon) m.stopCartoon();
    return;
  }
  if (m.videoWidget) {
    m.videoWidget->hide();
    delete m.videoWidget.data();
  }
  if (m.deviceId) mci_->send("close " + m.alias + " wait");
  if (!m.tempFile.empty()) QFile::remove(QString::fromStdString(m.tempFile));
}

bool MediaList::stopByName(std::string_view name) {
  const std::string_view part = namePart(name);
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (platform::equalsNoCase(namePart(list_[i].fileName), part)) {
      stopAt(i);
      return true;
    }
  return false;
}

void MediaList::stopClass(MediaClass c) {
  for (std::size_t i = list_.size(); i-- > 0;)
    if (i < list_.size() && inClass(list_[i], c)) stopAt(i);
}

void MediaList::stopAll() {
  while (!list_.empty()) stopAt(0);
}

void MediaList::addCartoon(const std::string& name, std::function<void()> stop, const void* player) {
  Medium m;
  m.fileName = upper(name);
  m.kind = 2;
  m.video = true;
  m.stopCartoon = std::move(stop);
  m.cartoon = player;
  list_.insert(list_.begin(), std::move(m));
  ++changes_;
}

void MediaList::removeCartoon(const void* player) {
  if (!player) return;
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i].kind == 2 && list_[i].cartoon == player) {
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      ++changes_;
      return;
    }
}

const Medium* MediaList::find(std::string_view name) const {
  const std::string_view part = namePart(name);
  for (const Medium& m : list_)
    if (platform::equalsNoCase(namePart(m.fileName), part)) return &m;
  return nullptr;
}

const Medium* MediaList::findById(int id) const {
  for (const Medium& m : list_)
    if (m.deviceId == id && id) return &m;
  return nullptr;
}

bool MediaList::waitFor(std::string_view name, const std::function<bool()>& abort, int limitMs) {
  const std::string wanted(name);
  QDeadlineTimer deadline(limitMs);
  while (find(wanted)) {
    if ((abort && abort()) || deadline.hasExpired()) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace rivaze::media
