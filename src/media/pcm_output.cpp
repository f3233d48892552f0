// QAudioSink in pull mode over a generator, with a real-time null output as fall-back.
#include "media/pcm_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <cstring>

#include <vector>

namespace rivaze::media {

namespace {
// The null output takes its PCM this far ahead of the clock, as a sink's buffer would.
constexpr int kLeadMs = 20;

bool& forceNull() {
  // Per process: the sound output is the process's, chosen by its environment.
  static bool on = qEnvironmentVariableIsSet("RIVAZE_NULL_AUDIO");
  return on;
}
std::function<void()>& firstHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

// The device the sink pulls from: reads go to the generator; once it has drained, a tail of
// silence follows so that the sink plays out what it holds before it is stopped (stopping a
// sink drops its buffer). A retired source (no output) gives only the tail.
class PcmOutput::Source : public QIODevice {
 public:
  explicit Source(PcmOutput* out) : out_(out) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return 16384 + QIODevice::bytesAvailable(); }
  void retire() { out_ = nullptr; }

 protected:
  qint64 readData(char* data, qint64 maxlen) override {
    if (out_ && !out_->drained_) {
      const qint64 n = out_->generate(data, maxlen);
      if (n > 0 || (out_ && !out_->drained_)) return n;
    }
    const qint64 n = std::min(maxlen - maxlen % kFrameBytes, tailLeft_);
    std::memset(data, 0, static_cast<std::size_t>(std::max<qint64>(0, n)));
    tailLeft_ -= n;
    return std::max<qint64>(0, n);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PcmOutput* out_;
  qint64 tailLeft_ = static_cast<qint64>(kRate) * kFrameBytes * kTailMs / 1000;
};

QAudioFormat pcmFormat() {
  QAudioFormat f;
  f.setSampleRate(PcmOutput::kRate);
  f.setChannelCount(PcmOutput::kChannels);
  f.setSampleFormat(QAudioFormat::Int16);
  return f;
}

void PcmOutput::setForceNull(bool on) { forceNull() = on; }

bool PcmOutput::nullForced() { return forceNull(); }

void PcmOutput::setFirstBufferHook(std::function<void()> hook) { firstHook() = std::move(hook); }

PcmOutput::PcmOutput() {
  nullTimer_.setInterval(10);
  connect(&nullTimer_, &QTimer::timeout, this, &PcmOutput::pullNull);
}

PcmOutput::~PcmOutput() {
  ended = nullptr;
  stop();
}

qint64 PcmOutput::generate(char* data, qint64 maxBytes) {
  maxBytes -= maxBytes % kFrameBytes;
  if (drained_ || !gen_ || maxBytes <= 0) return 0;
  const qint64 n = gen_(data, maxBytes);
  if (n <= 0) {
    drained_ = true;
    QTimer::singleShot(sink_ ? 0 : kLeadMs, this, &PcmOutput::finish);  // the null output's lead still sounds
    return 0;
  }
  if (first_) {
    first_ = false;
    if (firstBuffer) firstBuffer();
    if (firstHook()) firstHook()();
  }
  return n;
}

void PcmOutput::start(Generator gen) {
  stop();
  gen_ = std::move(gen);
  drained_ = false;
  first_ = true;
  consumed_ = 0;
  running_ = true;
  clock_.start();
  const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
  if (!forceNull() && !dev.isNull() && dev.isFormatSupported(pcmFormat())) {
    source_ = std::make_unique<Source>(this);
    sink_ = std::make_unique<QAudioSink>(dev, pcmFormat());
    sink_->setVolume(volume_);
    sink_->start(source_.get());
    if (sink_->error() == QAudio::NoError) return;
    sink_.reset();
    source_.reset();
  }
  pullNull();
  nullTimer_.start();
}

void PcmOutput::pullNull() {
  if (!running_ || drained_) return;
  const qint64 due = (clock_.elapsed() + kLeadMs) * kRate / 1000 * kFrameBytes;
  std::vector<char> scratch(16384);
  while (consumed_ < due && !drained_) {
    const qint64 want = std::min<qint64>(due - consumed_, static_cast<qint64>(scratch.size()));
    const qint64 n = generate(scratch.data(), want);
    if (n <= 0) break;
    consumed_ += n;
  }
}

void PcmOutput::finish() {
  if (!running_) return;
  retireSink();
  stop();
  if (ended) ended();
}

void PcmOutput::retireSink() {
  if (!sink_) return;
  struct Retired {
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<Source> source;
  };
  source_->retire();
  auto* r = new Retired{std::move(sink_), std::move(source_)};
  r->sink->disconnect(this);
  QTimer::singleShot(kTailMs + 3000, QCoreApplication::instance(), [r] {
    r->sink->stop();
    delete r;
  });
}

void PcmOutput::stop() {
  running_ = false;
  nullTimer_.stop();
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
  }
  sink_.reset();
  source_.reset();
  gen_ = nullptr;
}

long long PcmOutput::playedMs() const {
  if (sink_) return sink_->processedUSecs() / 1000;
  const long long ms = consumed_ * 1000 / (static_cast<qint64>(kRate) * kFrameBytes);
  return ms > kLeadMs ? ms - kLeadMs : 0;
}

void PcmOutput::setVolume(double v) {
  volume_ = v;
  if (sink_) sink_->setVolume(v);
}

}  // namespace rivaze::media
