// Real sound under a PulseAudio null sink started by this test: what the sink plays is recorded
// from its monitor with parec and checked by its samples (pitch, length in samples, loudness),
// never by wall-clock time, which a null sink stretches.
#include "media/backends.h"
#include "media/mci/interpreter.h"
#include "media/pcm_output.h"
#include "media_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include <sys/prctl.h>

namespace rivaze::media::test {
namespace {

constexpr int kRate = 44100;

// A PulseAudio server of our own with one null sink, for the life of the test program.
class PulseServer {
 public:
  PulseServer() {
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulse.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty() || !dir_.isValid()) {
      why = "pulseaudio or parec is not installed";
      return;
    }
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + dir_.path() + "/pulse/native").toUtf8());
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // The server also ends when the test program dies without stopping it.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.start(pulse, {"--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
                          "--load=module-null-sink sink_name=nullsink", "--load=module-native-protocol-unix"});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      QProcess info;
      info.start(QStringLiteral("pactl"), {"info"});
      if (info.waitForFinished(3000) && info.exitCode() == 0) return;
      if (server_.state() == QProcess::NotRunning) break;
      QThread::msleep(100);
    }
    why = "the PulseAudio server did not start: " + server_.readAll().toStdString();
  }
  ~PulseServer() {
    server_.terminate();
    if (!server_.waitForFinished(3000)) server_.kill();
  }
  std::string why;  // empty when running

 private:
  QTemporaryDir dir_;
  QProcess server_;
};

PulseServer& pulse() {
  static PulseServer s;  // stopped when the test program ends
  return s;
}

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_media_pulse";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    selectMediaBackend();
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Records the null sink's monitor (mono 16-bit) while action runs and for tailMs after it.
std::vector<short> record(const std::function<void()>& action, int tailMs) {
  QProcess parec;
  parec.start(QStringLiteral("parec"), {"-d", "nullsink.monitor", "--format=s16le", "--rate=44100", "--channels=1",
                                        "--latency-msec=20"});
  EXPECT_TRUE(parec.waitForStarted(5000));
  // The monitor delivers silence once it is connected: only then does the action start.
  QByteArray raw;
  QElapsedTimer wait;
  wait.start();
  while (raw.size() < kRate / 5 && wait.elapsed() < 5000) {
    parec.waitForReadyRead(100);
    raw += parec.readAllStandardOutput();
  }
  action();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < tailMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  parec.terminate();
  parec.waitForFinished(3000);
  raw += parec.readAllStandardOutput();
  std::vector<short> out(static_cast<std::size_t>(raw.size() / 2));
  std::memcpy(out.data(), raw.constData(), out.size() * 2);
  return out;
}

// Samples from the first to the last whose magnitude passes the threshold.
std::pair<std::size_t, std::size_t> loudSpan(const std::vector<short>& s, int threshold) {
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > threshold) first = std::min(first, i), last = i;
  return {first, last};
}

class PulseSound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pulse().why.empty()) GTEST_SKIP() << pulse().why;
    app();
    if (QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "Qt sees no output on the null sink";
  }
};

// Sounding time and pitch over 10 ms blocks: a block sounds when a sample passes the threshold.
// A loaded machine makes the client miss its turn and the server fill the gap with silence, so
// the gaps are left out; the pitch comes from blocks inside the sound, whose neighbours sound too.
struct Sounding {
  double seconds = 0;
  double hertz = 0;
};
Sounding sounding(const std::vector<short>& s, int threshold) {
  constexpr std::size_t kBlock = kRate / 100;
  const std::size_t blocks = s.size() / kBlock;
  std::vector<bool> loud(blocks, false);
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t i = b * kBlock; i < (b + 1) * kBlock && !loud[b]; ++i) loud[b] = std::abs(s[i]) > threshold;
  Sounding r;
  int crossings = 0, inner = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!loud[b]) continue;
    r.seconds += double(kBlock) / kRate;
    if (b == 0 || b + 1 == blocks || !loud[b - 1] || !loud[b + 1]) continue;
    ++inner;
    for (std::size_t i = b * kBlock + 1; i < (b + 1) * kBlock; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  }
  if (inner > 0) r.hertz = crossings / 2.0 / (inner * double(kBlock - 1) / kRate);
  return r;
}

// A 880 Hz tone of 400 ms reaches the sink with its pitch and its length in samples.
TEST_F(PulseSound, ToneHasItsPitchAndLength) {
  const std::vector<short> s = record([] { playTone(880, 400); }, 6000);
  const auto [first, last] = loudSpan(s, 2000);
  ASSERT_LT(first, last) << "nothing audible in " << s.size() << " samples";
  const Sounding tone = sounding(s, 2000);
  EXPECT_NEAR(tone.seconds, 0.4, 0.05);
  EXPECT_NEAR(tone.hertz, 880, 20);
}

// A MIDI tune played through our interpreter is audible on the sink.
TEST_F(PulseSound, MidiIsAudible) {
  QTemporaryDir dir;
  const QString file = dir.filePath("tune.mid");
  ASSERT_TRUE(writeBytes(file, midiTune(4, 250000)));
  mci::Interpreter mci(makeDevice);
  ASSERT_EQ(mci.send("open \"" + file.toStdString() + "\" alias m").code, 0);
  const std::vector<short> s = record([&] { mci.send("play m"); }, 4000);
  const auto [first, last] = loudSpan(s, 500);
  ASSERT_LT(first, last) << "nothing audible in " << s.size() << " samples";
  EXPECT_GE(double(last - first) / kRate, 0.9) << "the tune lasts a second, none of it cut";
}

}  // namespace
}  // namespace rivaze::media::test
