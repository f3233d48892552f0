// Real playback without a sound server: WAV through Qt's GStreamer back end, MIDI through
// FluidSynth into the null output, tones; and the script commands over the media list.
#include "media/backends.h"
#include "media/commands.h"
#include "media/media_list.h"
#include "media/mci/errors.h"
#include "media/mixer.h"
#include "media/pcm_output.h"
#include "fake_device.h"
#include "media_files.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QApplication>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <set>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace rivaze::media::test {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_media";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    selectMediaBackend();
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Handles events until done() holds or ms pass.
template <typename F>
bool until(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeBytes(path("one.wav"), sineWav(1000)));
    ASSERT_TRUE(writeBytes(path("short.wav"), sineWav(400, 660)));
    ASSERT_TRUE(writeBytes(path("tune.mid"), midiTune(2, 250000)));  // 500 ms
    ASSERT_TRUE(writeBytes(path("broken.wav"), QByteArray("RIFF\x10\x00\x00\x00WAVEjunkjunk", 20)));
    ASSERT_TRUE(writeBytes(path("broken.mid"), QByteArray("MThd\x00\x00\x00\x06\x00")));
    script::bindAllFamilies(rt);
    bindMediaCommands(rt, list);
    rt.setDecimalSymbol(".");
    resetMixer();
  }
  void TearDown() override { list.stopAll(); }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  std::string p(const char* name) const { return path(name).toStdString(); }
  void run(const std::string& script) { script::runScript(rt, script, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  mci::Reply send(const std::string& s) { return list.mci().send(s); }

  QTemporaryDir dir;
  MediaList list;
  script::ScriptRuntime rt;
};

// A WAV through MCI: its length, a waiting play that ends at the end, and the mode after it.
TEST_F(Playback, WaveThroughMciEndsWithoutASoundServer) {
  ASSERT_EQ(send("open \"" + p("one.wav") + "\" alias w").code, 0);
  const long long length = std::stoll(send("status w length").response);
  EXPECT_NEAR(length, 1000, 30);
  EXPECT_EQ(send("capability w has video").response, "false");
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(send("play w wait").code, 0);
  EXPECT_GE(t.elapsed(), 700);
  EXPECT_LT(t.elapsed(), 8000);
  EXPECT_EQ(send("status w mode").response, "stopped");
  EXPECT_NEAR(std::stoll(send("status w position").response), length, 50);
  EXPECT_EQ(send("close w").code, 0);
  EXPECT_EQ(send("open \"" + p("broken.wav") + "\" alias b").code, mci::kInvalidFile);
}

// 8-bit mono WAVs of an odd number of samples end in the pad byte of their data: their length
// comes from the header, and they play to their end.
TEST_F(Playback, OddLengthWavesPlayTheirWholeLength) {
  struct Case {
    const char* file;
    QByteArray bytes;
    long long length;
  } cases[] = {
      {"odd.wav", waveFile(1, 1, 8000, 8, sine8(12001)), 1500},
      {"even.wav", waveFile(1, 1, 8000, 8, sine8(12000)), 1500},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeBytes(path(c.file), c.bytes));
    ASSERT_EQ(send(std::string("open \"") + p(c.file) + "\" alias w").code, 0) << c.file;
    EXPECT_EQ(send("status w length").response, std::to_string(c.length)) << c.file;
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(send("play w wait").code, 0);
    EXPECT_GE(t.elapsed(), c.length - 300) << c.file;
    EXPECT_LT(t.elapsed(), 8000) << c.file;
    EXPECT_EQ(send("status w mode").response, "stopped") << c.file;
    EXPECT_EQ(send("status w position").response, std::to_string(c.length)) << c.file;
    EXPECT_EQ(send("close w").code, 0);
  }
}

// MIDI through FluidSynth: length from the file, a notified end after about that long.
TEST_F(Playback, MidiRendersToItsEnd) {
  mci::Interpreter mci(makeDevice);
  std::vector<int> codes;
  mci.setNotifier([&](int, int code) { codes.push_back(code); });
  ASSERT_EQ(mci.send("open \"" + p("tune.mid") + "\" alias m").code, 0);
  EXPECT_EQ(mci.send("status m length").response, "500");
  EXPECT_EQ(mci.send("capability m device type").response, "sequencer");
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(mci.send("play m notify").code, 0);
  EXPECT_EQ(mci.send("status m mode").response, "playing");
  ASSERT_TRUE(until([&] { return !codes.empty(); }, 5000));
  EXPECT_GE(t.elapsed(), 400);
  EXPECT_EQ(codes.front(), mci::kSuccessful);
  EXPECT_EQ(mci.send("status m position").response, "500");
  EXPECT_EQ(mci.send("open \"" + p("broken.mid") + "\" alias x").code, mci::kInvalidFile);
  // A play from the middle ends after the rest only.
  codes.clear();
  t.restart();
  ASSERT_EQ(mci.send("play m from 250 notify").code, 0);
  EXPECT_GE(std::stoll(mci.send("status m position").response), 250);
  ASSERT_TRUE(until([&] { return !codes.empty(); }, 5000));
  EXPECT_GE(t.elapsed(), 200);
}

// Tones: the generated PCM has the pitch and the length asked for; playing one takes its length.
TEST_F(Playback, TonesHavePitchAndLength) {
  const std::vector<short> pcm = tonePcm(440, 150, 1.0);
  ASSERT_EQ(pcm.size(), static_cast<std::size_t>(PcmOutput::kRate * 150 / 1000 * 2));
  int crossings = 0;
  for (std::size_t i = 2; i < pcm.size(); i += 2) crossings += (pcm[i - 2] < 0) != (pcm[i] < 0);
  EXPECT_NEAR(crossings, 2 * 440 * 150 / 1000, 3);
  EXPECT_EQ(pcm[0], pcm[1]);  // both channels
  QElapsedTimer t;
  t.start();
  playTone(440, 150);
  EXPECT_GE(t.elapsed(), 130);
  EXPECT_LT(t.elapsed(), 1500);
  t.restart();
  run("PlayTone \"-440\"");
  EXPECT_GE(t.elapsed(), 130);
}

// MCICommand writes its three variables on success and on failure.
TEST_F(Playback, MciCommandWritesItsVariables) {
  run("MCICommand \"open " + p("one.wav") + " alias snd\"");
  EXPECT_EQ(var("MCIResult"), "0");
  EXPECT_FALSE(var("MCIResponse").empty());
  EXPECT_EQ(rt.lastError(), "");
  run("MCICommand \"status snd length\"");
  EXPECT_NEAR(std::stoll(var("MCIResponse")), 1000, 30);
  run("MCICommand \"status nobody mode\"");
  EXPECT_EQ(var("MCIResult"), std::to_string(mci::kInvalidDeviceName));
  EXPECT_EQ(var("MCIResponse"), "");
  // The whole text of the error, its first word too (a play drops it).
  EXPECT_EQ(rt.lastError(), mci::errorText(mci::kInvalidDeviceName));
  run("MCICommand \"close snd\"");
  EXPECT_EQ(var("MCIResult"), "0");
  EXPECT_EQ(rt.lastError(), "");
}

// The list: the same file once, wave stops wave, MIDI plays beside wave, StopMedia by class,
// by name and all.
TEST_F(Playback, PlayingAndStoppingByTheList) {
  run("PlaySoundFile \"" + p("one.wav") + "\" \"\"");
  ASSERT_EQ(list.count(), 1);
  run("PlaySoundFile \"" + p("one.wav") + "\" \"\"");
  EXPECT_EQ(list.count(), 1) << "the same file again plays nothing";
  run("PlaySoundFile \"" + p("short.wav") + "\" \"\"");
  ASSERT_EQ(list.count(), 1) << "a second wave stops the first";
  EXPECT_TRUE(list.find("SHORT.WAV"));
  run("PlaySoundFile \"" + p("tune.mid") + "\" \"Loop\"");
  EXPECT_EQ(list.count(), 2) << "MIDI plays beside wave";
  EXPECT_EQ(list.find("tune.mid")->mode, 2);
  run("StopMedia \"VIDEO\"");
  EXPECT_EQ(list.count(), 2);
  run("StopMedia \"tune.mid\"");
  EXPECT_EQ(list.count(), 1);
  run("PlaySoundFile \"" + p("tune.mid") + "\" \"\"");
  run("StopMedia \"SOUND\"");
  EXPECT_EQ(list.count(), 0);
  run("PlaySoundFile \"" + p("tune.mid") + "\" \"\"\r\nPlaySoundFile \"" + p("one.wav") + "\" \"\"\r\nStopMedia \"\"");
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.mci().openCount(), 0);
}

// Ends: a normal play leaves the list at its end, a loop replays, a waiting play returns at the end.
TEST_F(Playback, EndsLoopsAndWaits) {
  run("PlaySoundFile \"" + p("short.wav") + "\" \"\"");
  ASSERT_EQ(list.count(), 1);
  EXPECT_TRUE(until([&] { return list.count() == 0; }, 6000));
  EXPECT_EQ(list.mci().openCount(), 0);

  run("PlaySoundFile \"" + p("tune.mid") + "\" \"loop\"");
  ASSERT_TRUE(until([&] { return list.find("tune.mid") && list.find("tune.mid")->loops >= 2; }, 8000));
  EXPECT_EQ(list.count(), 1);
  run("StopMedia \"\"");

  QElapsedTimer t;
  t.start();
  run("PlaySoundFile \"" + p("short.wav") + "\" \"Wait\"");
  EXPECT_GE(t.elapsed(), 300);
  EXPECT_EQ(list.count(), 0);
}

// A StopMedia run while a waiting play waits ends that wait cleanly.
TEST_F(Playback, StopDuringAWaitingPlayEndsTheWait) {
  // Once the medium is listed and has played a little, a nested script stops it.
  QElapsedTimer t, stoppedAt;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const Medium* m = list.find("one.wav");
    if (!m || list.mci().device(m->deviceId)->positionMs() < 100) return;
    poll.stop();
    stoppedAt.start();
    run("StopMedia \"SOUND\"");
  });
  poll.start();
  t.start();
  run("PlaySoundFile \"" + p("one.wav") + "\" \"wait\"");
  ASSERT_TRUE(stoppedAt.isValid());
  EXPECT_LT(stoppedAt.elapsed(), 300) << "the wait ends at the stop, not at the end";
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.mci().openCount(), 0);
}

// The media wait: it returns once the medium has left the list, or when told to give up.
TEST_F(Playback, MediaWaitEndsWithTheMediumOrAtAbort) {
  run("PlaySoundFile \"" + p("short.wav") + "\" \"\"");
  ASSERT_TRUE(list.find("short.wav"));
  EXPECT_TRUE(list.waitFor("SHORT.WAV", nullptr, 8000));
  EXPECT_FALSE(list.find("short.wav"));
  EXPECT_TRUE(list.waitFor("never.wav", nullptr, 10)) << "nothing to wait for";

  run("PlaySoundFile \"" + p("one.wav") + "\" \"Loop\"");
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(list.waitFor("one.wav", [&] { return t.elapsed() > 200; }, 8000));
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_FALSE(list.waitFor("one.wav", nullptr, 300)) << "the time limit ends a wait on a loop";
}

// A publication's list that goes stops every medium, looping ones too, and closes the devices
// its scripts opened with MCICommand.
TEST_F(Playback, AListThatGoesStopsEveryMedium) {
  auto own = std::make_unique<MediaList>(std::make_unique<mci::Interpreter>(
      [](DeviceType t) -> std::unique_ptr<MediaDevice> { return std::make_unique<CountedDevice>(makeDevice(t)); }));
  bindMediaCommands(rt, *own);
  const int before = CountedDevice::live;
  run("PlaySoundFile \"" + p("one.wav") + "\" \"Loop\"\r\nPlaySoundFile \"" + p("tune.mid") + "\" \"Loop\"");
  ASSERT_EQ(own->count(), 2);
  run("MCICommand \"open " + p("short.wav") + " alias suelto\"\r\nMCICommand \"play suelto\"");
  ASSERT_EQ(own->mci().openCount(), 3);
  EXPECT_EQ(CountedDevice::live - before, 3);
  own.reset();
  EXPECT_EQ(CountedDevice::live, before);
  bindMediaCommands(rt, list);
}

// Files that cannot be found report their name and the extraction error string; damaged files
// report the MCI text and leave nothing listed.
TEST_F(Playback, MissingAndDamagedFiles) {
  script::setUiString("L_EXTRACTERROR", "no se pudo extraer");
  run("PlaySoundFile \"C:\\\\nada\\\\perdido.wav\" \"\"");
  EXPECT_EQ(rt.lastError(), "perdido.wav|no se pudo extraer");
  run("PlaySoundFile \"" + p("broken.wav") + "\" \"\"");
  EXPECT_EQ(rt.lastError(), mci::lastErrorText(mci::kInvalidFile));
  EXPECT_EQ(list.count(), 0);
}

// Volume lines: levels clamp to 0..255, lines without a source read 0, others keep their level.
TEST_F(Playback, VolumeLines) {
  struct Case {
    const char* line;
    const char* set;
    const char* read;
  };
  const Case cases[] = {
      {"Wave", "255", "255"}, {"wave", "128", "128"}, {"Midi", "0", "0"},      {"Master", "256", "255"},
      {"Speakers", "-5", "0"}, {"CD", "200", "0"},    {"Microphone", "9", "0"}, {"Anything", "77", "77"},
  };
  for (const Case& c : cases) {
    run(std::string("SetVolume \"") + c.line + "\" \"" + c.set + "\"\r\nGetVolume \"" + c.line + "\" \"[v]\"");
    EXPECT_EQ(var("v"), c.read) << c.line << " " << c.set;
  }
  run("SetVolume \"\" \"255\"\r\nSetVolume \"Wave\" \"51\"");
  EXPECT_NEAR(waveVolume(), 0.2, 0.001);
}

// A 64 × 48 MJPEG test video of that many frames at that rate; false without GStreamer's tool.
bool makeTestVideo(const QString& file, int frames, int fps) {
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  if (gst.isEmpty()) return false;
  QProcess make;
  make.start(gst, {"-q", "videotestsrc", QStringLiteral("num-buffers=%1").arg(frames), "!",
                   QStringLiteral("video/x-raw,width=64,height=48,framerate=%1/1").arg(fps), "!", "jpegenc", "!",
                   "avimux", "!", "filesink", "location=" + file});
  return make.waitForFinished(30000) && make.exitCode() == 0;
}

// A second of a 440 Hz tone encoded by GStreamer's own encoders into that file; false without
// its tool or encoder.
bool makeTestSound(const QString& file, const QStringList& encoder) {
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  if (gst.isEmpty()) return false;
  QProcess make;
  QStringList args = {"-q", "audiotestsrc", "num-buffers=8", "samplesperbuffer=1000", "!",
                      "audio/x-raw,rate=8000,channels=1", "!", "audioconvert", "!"};
  args += encoder;
  args += QStringList{"!", "filesink", "location=" + file};
  make.start(gst, args);
  return make.waitForFinished(30000) && make.exitCode() == 0 && QFileInfo(file).size() > 0;
}

// Ogg, Opus, FLAC, MP4 and WebM sounds open without a type, play through and end.
TEST_F(Playback, SoundsOfOtherProgramsPlayByName) {
  struct Case {
    const char* file;
    QStringList encoder;
  } cases[] = {
      {"tono.oga", {"vorbisenc", "!", "oggmux"}},
      {"tono.opus", {"opusenc", "!", "oggmux"}},
      {"tono.flac", {"flacenc"}},
      {"tono.webm", {"opusenc", "!", "webmmux"}},
  };
  for (const Case& c : cases) {
    if (!makeTestSound(path(c.file), c.encoder)) GTEST_SKIP() << "no GStreamer encoder for " << c.file;
    ASSERT_EQ(send(std::string("open \"") + p(c.file) + "\" alias s").code, 0) << c.file;
    EXPECT_EQ(send("capability s device type").response, "mpegvideo") << c.file;
    EXPECT_NEAR(std::stoll(send("status s length").response), 1000, 100) << c.file;
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(send("play s wait").code, 0) << c.file;
    EXPECT_GE(t.elapsed(), 700) << c.file;
    EXPECT_EQ(send("close s").code, 0);
    // The same file by the sound command.
    run("PlaySoundFile \"" + p(c.file) + "\" \"Wait\"");
    EXPECT_EQ(var("[LastError]"), "") << c.file;
  }
}

// A video at its natural size centred in the area, its frames painted by our widget, gone at
// StopMedia "VIDEO".
TEST_F(Playback, VideoShowsCentredAtItsNaturalSize) {
  const QString file = path("bars.avi");
  if (!makeTestVideo(file, 30, 10)) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  ASSERT_TRUE(QFileInfo(file).size() > 0);
  QWidget area;
  area.resize(320, 240);
  area.setStyleSheet(QStringLiteral("background: white"));
  area.show();
  list.setVideoArea([&area] { return &area; });
  run("PlayVideoFile \"-1\" \"-1\" \"-1\" \"-1\" \"" + file.toStdString() + "\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  ASSERT_EQ(list.count(), 1);
  const Medium* m = list.find("bars.avi");
  ASSERT_TRUE(m && m->video && m->videoWidget);
  QPointer<QWidget> view = m->videoWidget;
  ASSERT_TRUE(until([&] { return !videoFrame(list.mci().device(m->deviceId)).isNull(); }, 5000));
  EXPECT_EQ(view->geometry(), QRect(128, 96, 64, 48));
  QCoreApplication::processEvents();
  const QImage shot = area.grab().toImage();
  std::set<QRgb> colours;
  for (int y = 96; y < 144; y += 4)
    for (int x = 128; x < 192; x += 4) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
  EXPECT_GE(colours.size(), 4u) << "the test bars are painted";
  run("StopMedia \"SOUND\"");
  EXPECT_EQ(list.count(), 1) << "a video is not a sound";
  run("StopMedia \"VIDEO\"");
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(view.isNull());
}

// Where PlayVideoFile puts a video: only -1 stands for the natural size or the centre; other
// numbers, negative ones too, are the place and size as given.
TEST_F(Playback, VideoPlacementTakesTheNumbersAsGiven) {
  const QString file = path("place.avi");
  if (!makeTestVideo(file, 30, 10)) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  QWidget area;
  area.resize(320, 240);
  area.show();
  list.setVideoArea([&area] { return &area; });
  struct Case {
    const char* numbers;
    QRect expected;
  } cases[] = {
      {"\"-1\" \"-1\" \"-1\" \"-1\"", QRect(128, 96, 64, 48)},
      {"\"10\" \"20\" \"-1\" \"-1\"", QRect(10, 20, 64, 48)},
      {"\"-20\" \"-8\" \"-1\" \"-1\"", QRect(-20, -8, 64, 48)},
      {"\"-1\" \"-30\" \"100\" \"50\"", QRect(110, -30, 100, 50)},
      {"\"-2\" \"-1\" \"40\" \"-1\"", QRect(-2, 96, 40, 48)},
  };
  for (const Case& c : cases) {
    run(std::string("PlayVideoFile ") + c.numbers + " \"" + file.toStdString() + "\" \"\"");
    const Medium* m = list.find("place.avi");
    ASSERT_TRUE(m && m->videoWidget) << c.numbers;
    QPointer<QWidget> view = m->videoWidget;
    ASSERT_TRUE(until([&] { return !videoFrame(list.mci().device(m->deviceId)).isNull(); }, 5000)) << c.numbers;
    QCoreApplication::processEvents();
    EXPECT_EQ(view->geometry(), c.expected) << c.numbers;
    run("StopMedia \"place.avi\"");
    EXPECT_EQ(list.count(), 0) << c.numbers;
  }
}

// Videos stopped while they play, again and again: the pipeline may still hand over frames as the
// device goes, and nothing it touches may be gone (the heap stays sound for what follows).
TEST_F(Playback, VideosStoppedWhilePlayingLeaveNothingBehind) {
  const QString file = path("long.avi");
  if (!makeTestVideo(file, 200, 25)) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  QWidget area;
  area.resize(320, 240);
  area.show();
  list.setVideoArea([&area] { return &area; });
  for (int round = 0; round < 3; ++round) {
    run("PlayVideoFile \"-1\" \"-1\" \"-1\" \"-1\" \"" + file.toStdString() + "\" \"\"");
    const Medium* m = list.find("long.avi");
    ASSERT_TRUE(m) << round;
    ASSERT_TRUE(until([&] { return !videoFrame(list.mci().device(m->deviceId)).isNull(); }, 5000)) << round;
    run("StopMedia \"VIDEO\"");
    EXPECT_EQ(list.count(), 0) << round;
    // Whatever the pipeline still does meets a heap that must stay sound.
    for (int i = 0; i < 30; ++i) {
      QImage scratch(64 + i, 48 + i, QImage::Format_ARGB32);
      scratch.fill(Qt::red);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(10);
    }
  }
}

}  // namespace
}  // namespace rivaze::media::test
