// Wave, MP3 and video through QMediaPlayer, always with a QAudioOutput; video frames kept from a
// QVideoSink for our own painting.
#include "media/backends.h"
#include "media/mci/errors.h"
#include "media/mixer.h"
#include "media/pcm_output.h"
#include "media/wave_file.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <map>

namespace rivaze::media {

namespace {

constexpr int kOpenLimitMs = 10000;
// Wave files up to this size are handed over from memory when their last chunk needs closing.
constexpr qint64 kMaxMendedWave = 256LL << 20;

class QtDevice : public MediaDevice {
 public:
  explicit QtDevice(DeviceType type) : type_(type) {
    player_.setAudioOutput(&audio_);
    // Without sound for the process, the media framework's output stays silent too.
    audio_.setMuted(PcmOutput::nullForced());
    // An MP3 is never given a video output: its cover art would count as video.
    if (type == DeviceType::MpegVideo || type == DeviceType::AviVideo) {
      player_.setVideoOutput(&sink_);
      QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &player_, [this](const QVideoFrame& f) {
        frame_ = f;
        if (frameListener) frameListener();
      });
    }
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                     [this](QMediaPlayer::MediaStatus s) { statusChanged(s); });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                     [this](QMediaPlayer::Error, const QString& text) { failed(text); });
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 p) { positionMoved(p); });
  }
  // The player lets go of its outputs before they go: the sink and the audio output are
  // members destroyed before the player, and its pipeline may still hand them frames.
  ~QtDevice() override {
    frameListener = nullptr;
    QObject::disconnect(&sink_, nullptr, &player_, nullptr);
    player_.stop();
    player_.setVideoOutput(nullptr);
    player_.setAudioOutput(nullptr);
  }

  bool open(const std::string& path, int& error) override {
    const QString file = QString::fromStdString(path);
    mp3_ = file.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
    // A wave file's length comes from its header: the media framework's parser misreads some.
    WaveHeader wave;
    if (readWaveFile(path, wave)) waveMs_ = wave.lengthMs();
    QFile f(file);
    if (waveMs_ >= 0 && wave.padEndsFile && f.size() <= kMaxMendedWave && f.open(QIODevice::ReadOnly)) {
      // Its parser plays nothing of a file that ends in the pad byte of its data.
      mended_.setData(withClosingChunk(f.readAll()));
      mended_.open(QIODevice::ReadOnly);
      player_.setSourceDevice(&mended_, QUrl::fromLocalFile(file));
    } else {
      player_.setSource(QUrl::fromLocalFile(file));
    }
    QDeadlineTimer deadline(kOpenLimitMs);
    while (!loaded_ && !failed_ && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (loaded_) {
      state_ = PlayState::Stopped;
      return true;
    }
    error = failed_ ? mci::kInvalidFile : mci::kDeviceNotReady;
    return false;
  }
  long long lengthMs() const override { return waveMs_ >= 0 ? waveMs_ : player_.duration(); }
  long long positionMs() const override { return state_ == PlayState::Playing ? player_.position() : pos_; }
  PlayState state() const override { return state_; }
  bool hasVideo() const override { return !mp3_ && player_.hasVideo(); }
  double frameRate() const override {
    const QVariant v = player_.metaData().value(QMediaMetaData::VideoFrameRate);
    return v.isValid() ? v.toDouble() : 0.0;
  }
  QSize naturalSize() const override {
    const QSize s = player_.metaData().value(QMediaMetaData::Resolution).toSize();
    return s.isValid() ? s : frame_.size();
  }
  void play(long long endMs) override {
    end_ = endMs;
    if (player_.position() != pos_) player_.setPosition(pos_);
    state_ = PlayState::Playing;
    audio_.setVolume(static_cast<float>(waveVolume()));
    player_.play();
  }
  void pause() override {
    pos_ = player_.position();
    player_.pause();
    state_ = PlayState::Paused;
  }
  void stop() override {
    if (state_ == PlayState::Playing) pos_ = player_.position();
    player_.pause();
    state_ = PlayState::Stopped;
  }
  void seek(long long ms) override {
    pos_ = ms;
    player_.pause();
    player_.setPosition(ms);
    state_ = PlayState::Stopped;
  }
  void setMuted(bool m) override { audio_.setMuted(m || PcmOutput::nullForced()); }
  void setDestination(const QRect& r) override { destination_ = r; }

  QImage image() const { return frame_.isValid() ? frame_.toImage() : QImage(); }
  std::function<void()> frameListener;

 private:
  void statusChanged(QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded_ = true;
    if (s == QMediaPlayer::InvalidMedia) failed_ = true;
    if (s == QMediaPlayer::EndOfMedia && state_ == PlayState::Playing) ended(true);
  }
  void failed(const QString&) {
    failed_ = true;
    if (state_ == PlayState::Playing) ended(false);
  }
  void positionMoved(qint64 p) {
    if (state_ == PlayState::Playing && end_ >= 0 && p >= end_) {
      player_.pause();
      ended(true);
    }
  }
  void ended(bool ok) {
    pos_ = end_ >= 0 ? end_ : lengthMs();
    state_ = PlayState::Stopped;
    if (finished) finished(ok);
  }

  DeviceType type_;
  QBuffer mended_;  // a wave file handed over from memory; outlives the player reading it
  QMediaPlayer player_;
  QAudioOutput audio_;
  QVideoSink sink_;
  QVideoFrame frame_;
  QRect destination_;
  PlayState state_ = PlayState::NotReady;
  long long pos_ = 0, end_ = -1;
  long long waveMs_ = -1;  // a wave file's length by its header
  bool loaded_ = false, failed_ = false, mp3_ = false;
};

}  // namespace

std::unique_ptr<MediaDevice> makeQtDevice(DeviceType type) { return std::make_unique<QtDevice>(type); }

QImage videoFrame(MediaDevice* device) {
  auto* d = dynamic_cast<QtDevice*>(device);
  return d ? d->image() : QImage();
}

void setFrameListener(MediaDevice* device, std::function<void()> listener) {
  if (auto* d = dynamic_cast<QtDevice*>(device)) d->frameListener = std::move(listener);
}

void selectMediaBackend() {
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

}  // namespace rivaze::media
