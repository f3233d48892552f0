// Generated sine tones, played through our PCM output.
#include "media/backends.h"
#include "media/pcm_output.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace rivaze::media {

std::vector<short> tonePcm(int hz, int ms, double volume) {
  const int frames = PcmOutput::kRate * std::max(0, ms) / 1000;
  std::vector<short> pcm(static_cast<std::size_t>(frames) * 2);
  const double amp = 12000.0 * std::clamp(volume, 0.0, 1.0);
  const double step = 2.0 * M_PI * hz / PcmOutput::kRate;
  const int fade = std::min(frames / 2, PcmOutput::kRate / 200);  // 5 ms edges, no clicks
  for (int i = 0; i < frames; ++i) {
    double env = 1.0;
    if (fade > 0 && i < fade) env = double(i) / fade;
    if (fade > 0 && frames - i < fade) env = double(frames - i) / fade;
    const short v = static_cast<short>(amp * env * std::sin(step * i));
    pcm[static_cast<std::size_t>(i) * 2] = pcm[static_cast<std::size_t>(i) * 2 + 1] = v;
  }
  return pcm;
}

void playTone(int hz, int ms, double volume) {
  auto pcm = std::make_shared<std::vector<short>>(tonePcm(hz, ms, volume));
  auto at = std::make_shared<std::size_t>(0);
  // The output lives until its sound has played out (a sound server may take longer than the
  // tone to report that), at most five seconds past the tone.
  auto* out = new PcmOutput;
  out->ended = [out] { out->deleteLater(); };
  QTimer::singleShot(ms + 5000, out, [out] {
    out->ended = nullptr;
    out->stop();
    out->deleteLater();
  });
  out->start([pcm, at](char* data, qint64 max) -> qint64 {
    const std::size_t bytes = pcm->size() * sizeof(short);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(max), bytes - *at);
    std::memcpy(data, reinterpret_cast<const char*>(pcm->data()) + *at, n);
    *at += n;
    return static_cast<qint64>(n);
  });
  // The caller waits as long as the tone sounds, keeping the interface alive.
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace rivaze::media
