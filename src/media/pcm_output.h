// Generated 16-bit stereo PCM played through QAudioSink, or, when the machine has no audio
// output, consumed by a null output of ours in real time so that ends and positions still
// happen.
#pragma once

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QAudioSink;
class QIODevice;

namespace rivaze::media {

class PcmOutput : public QObject {
  Q_OBJECT
 public:
  // Fills up to maxBytes (whole frames) and returns the bytes written; 0 ends the stream.
  using Generator = std::function<qint64(char* data, qint64 maxBytes)>;

  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;
  static constexpr int kFrameBytes = 4;
  // Silence after the end, so that a sink plays out its buffer before it is stopped.
  static constexpr int kTailMs = 1000;

  PcmOutput();
  ~PcmOutput() override;

  // Starts pulling from the generator; a running stream is stopped first.
  void start(Generator gen);
  void stop();
  bool running() const { return running_; }
  // Milliseconds of sound played since start.
  long long playedMs() const;
  // Whether the null output is used (no audio device or the sink failed to open).
  bool isNull() const { return !sink_; }
  // Volume 0..1 of the sink (the null output keeps it).
  void setVolume(double v);

  // Called with the first bytes any output hands on after its start (benchmarks).
  static void setFirstBufferHook(std::function<void()> hook);

  // Forces the null output (tests, and machines whose sink misbehaves).
  static void setForceNull(bool on);
  // Whether the null output is forced (RIVAZE_NULL_AUDIO set, or setForceNull): the process
  // makes no sound at all.
  static bool nullForced();

  // Called once the generator has ended and its sound has been played.
  std::function<void()> ended;
  // Called with the first bytes handed to the output (benchmarks).
  std::function<void()> firstBuffer;

 private:
  void pullNull();
  void finish();
  // Lets a drained sink play out its buffer and its tail of silence, then stops it.
  void retireSink();
  qint64 generate(char* data, qint64 maxBytes);

  class Source;
  Generator gen_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<QAudioSink> sink_;
  QTimer nullTimer_;
  QElapsedTimer clock_;
  qint64 consumed_ = 0;
  bool running_ = false;
  bool drained_ = false;
  bool first_ = true;
  double volume_ = 1.0;
};

// The format every generator writes.
QAudioFormat pcmFormat();

}  // namespace rivaze::media
