// Media start-up times, one run of five rounds (best of each):
//  1. WAV "open" + "status length" + "play" until the position moves, through our interpreter,
//     against a raw QMediaPlayer with a QAudioOutput doing the same (goal <= 1.2);
//  2. MIDI "open" + "play" through our interpreter until FluidSynth's first PCM buffer, against
//     the raw QMediaPlayer start of 1 (goal <= 2);
//  3. PlayTone until its first buffer, against a raw QAudioSink pulling the same PCM from a
//     buffer until its first read (goal <= 1.2); without an audio device the raw sink cannot
//     start and only our time is printed.
#include "media/backends.h"
#include "media/mci/interpreter.h"
#include "media/pcm_output.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace rivaze::media;
using rivaze::media::mci::Interpreter;

namespace {

constexpr int kRounds = 5;

// Pumps events until done() or 10 s; false on time-out.
bool pumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

QByteArray wav(int ms) {
  const int rate = 22050, n = rate * ms / 1000;
  QByteArray b("RIFF");
  auto le = [&b](unsigned v, int k) {
    for (int i = 0; i < k; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  le(36 + n * 2, 4), b += "WAVEfmt ", le(16, 4), le(1, 2), le(1, 2), le(rate, 4), le(rate * 2, 4), le(2, 2), le(16, 2);
  b += "data", le(n * 2, 4);
  for (int i = 0; i < n; ++i) le(unsigned(short(6000 * std::sin(i * 0.1))) & 0xFFFF, 2);
  return b;
}

QByteArray midi() {
  QByteArray t("\x00\xFF\x51\x03\x07\xA1\x20\x00\x90\x3C\x64\x83\x60\x80\x3C\x00\x00\xFF\x2F\x00", 20);
  QByteArray b("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00", 21);
  b.append(char(t.size()));
  return b + t;
}

double ours(Interpreter& mci, const std::string& file) {
  QElapsedTimer t;
  t.start();
  mci.send("open \"" + file + "\" alias w");
  mci.send("status w length");
  mci.send("play w");
  MediaDevice* d = mci.device(mci.idOf("w"));
  const bool ok = d && pumpUntil([d] { return d->positionMs() > 0; });
  const double ms = t.nsecsElapsed() / 1e6;
  mci.send("close w");
  return ok ? ms : -1;
}

double rawPlayer(const QString& file) {
  QElapsedTimer t;
  t.start();
  QMediaPlayer p;
  QAudioOutput out;
  p.setAudioOutput(&out);
  p.setSource(QUrl::fromLocalFile(file));
  if (!pumpUntil([&] { return p.mediaStatus() == QMediaPlayer::LoadedMedia || p.error() != QMediaPlayer::NoError; }))
    return -1;
  (void)p.duration();
  p.play();
  const bool ok = pumpUntil([&] { return p.position() > 0; });
  const double ms = t.nsecsElapsed() / 1e6;
  p.stop();
  return ok ? ms : -1;
}

double oursMidi(Interpreter& mci, const std::string& file) {
  bool first = false;
  PcmOutput::setFirstBufferHook([&first] { first = true; });
  QElapsedTimer t;
  t.start();
  mci.send("open \"" + file + "\" alias m");
  mci.send("play m");
  const bool ok = pumpUntil([&] { return first; });
  const double ms = t.nsecsElapsed() / 1e6;
  mci.send("close m");
  PcmOutput::setFirstBufferHook(nullptr);
  return ok ? ms : -1;
}

double oursTone() {
  QElapsedTimer t;
  double at = -1;
  PcmOutput::setFirstBufferHook([&] {
    if (at < 0) at = t.nsecsElapsed() / 1e6;
  });
  t.start();
  playTone(440, 150);
  PcmOutput::setFirstBufferHook(nullptr);
  return at;
}

// A buffer that notes its first read.
class WatchedBuffer : public QBuffer {
 public:
  std::function<void()> onRead;

 protected:
  qint64 readData(char* d, qint64 n) override {
    if (onRead) std::exchange(onRead, nullptr)();
    return QBuffer::readData(d, n);
  }
};

double rawSink() {
  const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
  if (dev.isNull()) return -1;
  QElapsedTimer t;
  t.start();
  const std::vector<short> pcm = tonePcm(440, 150, 1.0);
  WatchedBuffer buf;
  buf.setData(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size() * sizeof(short)));
  buf.open(QIODevice::ReadOnly);
  double at = -1;
  buf.onRead = [&] { at = t.nsecsElapsed() / 1e6; };
  QAudioSink sink(dev, pcmFormat());
  sink.start(&buf);
  pumpUntil([&] { return at >= 0 || sink.error() != QAudio::NoError; });
  sink.stop();
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  selectMediaBackend();
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  const QString wavFile = dir.filePath("b.wav"), midFile = dir.filePath("b.mid");
  for (auto [path, bytes] : {std::pair{wavFile, wav(2000)}, std::pair{midFile, midi()}}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
  }
  Interpreter mci(makeDevice);
  double bestOurs = 1e9, bestRaw = 1e9, bestMidi = 1e9, bestTone = 1e9, bestSink = 1e9;
  (void)rawPlayer(wavFile);  // the first media object loads the back end: not part of a round
  for (int r = 0; r < kRounds; ++r) {
    const double a = ours(mci, wavFile.toStdString()), b = rawPlayer(wavFile), m = oursMidi(mci, midFile.toStdString());
    const double tone = oursTone(), sink = rawSink();
    if (a > 0) bestOurs = std::min(bestOurs, a);
    if (b > 0) bestRaw = std::min(bestRaw, b);
    if (m > 0) bestMidi = std::min(bestMidi, m);
    if (tone >= 0) bestTone = std::min(bestTone, tone);
    if (sink >= 0) bestSink = std::min(bestSink, sink);
  }
  std::printf("WAV open+status length+play to moving, our MCI:   %.2f ms (best of %d)\n", bestOurs, kRounds);
  std::printf("WAV the same with a raw QMediaPlayer:             %.2f ms\n", bestRaw);
  std::printf("ratio WAV ours/raw:                               %.2f (goal <= 1.2)\n", bestOurs / bestRaw);
  std::printf("MIDI open+play to first PCM buffer, our MCI:       %.2f ms\n", bestMidi);
  std::printf("ratio MIDI/raw QMediaPlayer WAV start:             %.2f (goal <= 2)\n", bestMidi / bestRaw);
  std::printf("PlayTone to first buffer (%s output):          %.2f ms\n",
              QMediaDevices::defaultAudioOutput().isNull() ? "null " : "sink ", bestTone);
  if (bestSink < 1e9)
    std::printf("raw QAudioSink to first read:                      %.2f ms; ratio %.2f (goal <= 1.2)\n", bestSink,
                bestTone / bestSink);
  else
    std::printf("raw QAudioSink: no audio device on this machine, no ratio\n");
  return 0;
}
