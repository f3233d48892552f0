// The media player object in the real window: playing an embedded sound with its play and done
// events, pause and resume, a seek through its variable, a missing file, the page exit that
// frees the device, a loop, and a video painted in its box.
#include "../publication/container_fixture.h"
#include "media/mci_device.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "played_fixture.h"
#include "script/messages.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <set>

namespace rivaze::shell {
namespace {

// A mono 16-bit 8 kHz sine WAV of ms milliseconds.
QByteArray sineWav(int ms) {
  // n is the sample count: 600 ms at 8000 Hz gives 4800 samples, so the data chunk holds 9600
  // bytes.
  const int rate = 8000, n = rate * ms / 1000;
  QByteArray b("RIFF");
  // Appends v as k little-endian bytes, low byte first; le(16, 4) appends 10 00 00 00, as the WAV
  // header fields need.
  auto le = [&b](unsigned v, int k) {
    for (int i = 0; i < k; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  // The RIFF size counts everything after its own field: 4 bytes of "WAVE", the 24-byte fmt chunk
  // and the 8-byte data header make 36, plus the samples. The fmt fields are PCM format 1, one
  // channel, the rate, a byte rate of rate*2 and a block align of 2 for 16-bit mono.
  le(36 + n * 2, 4), b += "WAVEfmt ", le(16, 4), le(1, 2), le(1, 2), le(rate, 4), le(rate * 2, 4), le(2, 2), le(16, 2);
  b += "data", le(n * 2, 4);
  // Samples are a sine of amplitude 6000 advancing 0.3 radians a sample; the cast to short and the
  // 0xFFFF mask write negative values as their two's-complement 16 bits.
  for (int i = 0; i < n; ++i) le(unsigned(short(6000 * std::sin(i * 0.3))) & 0xFFFF, 2);
  return b;
}

// A publication with one media player on page A and an empty page B.
std::vector<std::string> playerPub(const std::string& file, bool loop, bool controls = false) {
  // The three event actions let the tests count events: each play or done event appends one "x" to
  // its variable, so "xx" means two play events, while the cancel action only sets "si". [pos] is
  // the variable that mirrors and sets the position.
  return {"ShowErrors=No",
          "NewPage=A",
          "ObjectType=18",
          "Name=Reproductor",
          "X=10", "Y=10", "W=320", "H=264",
          "FileName=" + file,
          "VarName=[pos]",
          "PictStyle=0",
          std::string("ShowControls=") + (controls ? "Yes" : "No"),
          std::string("LoopPlayback=") + (loop ? "Yes" : "No"),
          "ObjPlayAction=SetVar \"[empezo]\" \"[empezo]x\"",
          "ObjDoneAction=SetVar \"[fin]\" \"[fin]x\"",
          "ObjCancelAction=SetVar \"[cancelado]\" \"si\"",
          "NewPage=B"};
}

// Yields nullptr if the object named Reproductor is not a TFolvaneMediaPlayer, which the tests
// check before use.
objects::TFolvaneMediaPlayer* player(Played& p) {
  return qobject_cast<objects::TFolvaneMediaPlayer*>(p.form().publication().pages.findObject("Reproductor").object);
}

TEST(MediaPlayerObject, PlaysWithItsEventsPausesSeeksAndLetsGoAtPageExit) {
  // The packed entry is named with kEmbeddedPrefix, so the player's embedded FileName finds the
  // tone inside the container rather than on disk.
  Played p(playerPub("embedded:\\\\\\tono.wav", false),
           {fixture::pack(std::string(kEmbeddedPrefix) + "tono.wav", sineWav(600))});
  ASSERT_EQ(p.code(), 0);
  // Clearing the event variables here makes the later "x" checks count only this test's events.
  p.run("SetVar \"[fin]\" \"\"~SetVar \"[empezo]\" \"\"~SetVar \"[cancelado]\" \"\"");  // variables outlive a publication
  p.settle();
  auto* m = player(p);
  ASSERT_NE(m, nullptr);
  // The device opens asynchronously, so the test polls up to 5 s; on a timeout [LastError] is
  // printed to show why opening failed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->isOpen(); }, 5000)) << p.var("[LastError]");
  // The generated tone is 600 ms long; 30 ms of slack allows for the backend's rounding of the
  // length.
  EXPECT_NEAR(m->mediaLength(), 600, 30);
  EXPECT_EQ(p.var("[pos]"), "0");

  // A seek through the variable while nothing plays.
  p.run("SetVar \"[pos]\" \"300\"");
  // Writing the bound variable seeks the device even though it is not playing.
  EXPECT_EQ(m->mediaPosition(), 300);
  p.run("MediaPlayerPause \"Reproductor\"");  // neither playing nor paused: nothing
  EXPECT_FALSE(m->isPlaying());

  p.run("MediaPlayerPlay \"Reproductor\"");
  EXPECT_TRUE(m->isPlaying());
  p.run("MediaPlayerPause \"Reproductor\"");
  EXPECT_FALSE(m->isPlaying());
  // Pause on a paused device resumes it, so the same command toggles.
  p.run("MediaPlayerPause \"Reproductor\"");  // resumes, without the play event
  EXPECT_TRUE(m->isPlaying());
  // Playback resumed from 300 ms has about 300 ms left; the 8 s wait only bounds a slow backend.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[fin]") == "x"; }, 8000)) << "the done event";
  EXPECT_EQ(p.var("[empezo]"), "x") << "one play event: the resume raises none";
  EXPECT_FALSE(m->isPlaying());
  // Reaching the end puts the position, and so [pos], back to 0.
  EXPECT_EQ(p.var("[pos]"), "0");

  p.run("MediaPlayerPlay \"Reproductor\"");
  p.run("MediaPlayerStop \"Reproductor\"");
  // Gives the event loop time to run the cancel action before the variable is read.
  QTest::qWait(50);
  EXPECT_EQ(p.var("[cancelado]"), "si");
  EXPECT_FALSE(m->isPlaying());

  p.run("MediaPlayerPlay \"Reproductor\"");
  p.run("GotoPage \"B\"");
  // Leaving the page while the sound plays closes the device and drops its video box.
  EXPECT_FALSE(m->isOpen()) << "the page exit frees the device";
  EXPECT_EQ(m->videoBox(), nullptr);
  EXPECT_EQ(p.var("[pos]"), "0");

  p.run("MediaPlayerPlay \"Nadie\"");
  // An unknown object name leaves [LastError] as the quoted name, "||", then message 251.
  EXPECT_EQ(p.var("[LastError]"), "\"Nadie\"||" + script::message(251));
}

// The control bar: its buttons play, pause and stop as the device allows, its slider spans the
// length, follows the position and seeks a stopped device.
TEST(MediaPlayerObject, ControlBarButtonsAndSlider) {
  // Passing controls as true writes ShowControls=Yes, which builds the control bar this test
  // drives.
  Played p(playerPub("embedded:\\\\\\tono.wav", false, true),
           {fixture::pack(std::string(kEmbeddedPrefix) + "tono.wav", sineWav(800))});
  ASSERT_EQ(p.code(), 0);
  p.run("SetVar \"[fin]\" \"\"~SetVar \"[empezo]\" \"\"");
  auto* m = player(p);
  ASSERT_TRUE(m && QTest::qWaitFor([&] { return m->isOpen(); }, 5000));
  // Indexes 1, 2 and 3 pick the play, pause and stop buttons.
  QAbstractButton *playB = m->controlButton(1), *pauseB = m->controlButton(2), *stopB = m->controlButton(3);
  ASSERT_TRUE(playB && pauseB && stopB && m->slider());
  auto enabled = [&] { return std::vector<bool>{playB->isEnabled(), pauseB->isEnabled(), stopB->isEnabled()}; };
  // A stopped, open device enables only play.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(m->slider()->isEnabled());
  // The slider's range is the media length, 800 ms within 30.
  EXPECT_NEAR(m->slider()->Maximum, 800, 30);

  // Setting the value directly stands in for the end of a drag: it seeks the stopped device and
  // writes [pos].
  m->slider()->setValue(200);  // as a drag ends
  EXPECT_EQ(m->mediaPosition(), 200);
  EXPECT_EQ(p.var("[pos]"), "200");

  QTest::mouseClick(playB, Qt::LeftButton);
  EXPECT_TRUE(m->isPlaying());
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
  // Playing started at 200, so a value above 250 proves the slider moved with the position.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->slider()->Value() > 250; }, 3000)) << "the slider follows the position";
  EXPECT_EQ(p.var("[pos]"), std::to_string(m->slider()->Value()));
  QTest::mouseClick(pauseB, Qt::LeftButton);
  EXPECT_FALSE(m->isPlaying());
  // While paused, all three buttons are enabled: play and pause both resume, stop rewinds.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
  QTest::mouseClick(stopB, Qt::LeftButton);
  // Stop rewinds the slider to 0 and raises the cancel event checked below.
  EXPECT_EQ(m->slider()->Value(), 0);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[cancelado]") == "si"; }, 2000));
  QTest::mouseClick(playB, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[fin]") == "x"; }, 8000));
  // Two play events: the first click and this one; the pause and stop in between raise none.
  EXPECT_EQ(p.var("[empezo]"), "xx");
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
}

TEST(MediaPlayerObject, LoopsAndReportsAMissingFile) {
  // loop is true, and the 300 ms tone lets a 1.5 s wait cover several passes.
  Played p(playerPub("embedded:\\\\\\corto.wav", true),
           {fixture::pack(std::string(kEmbeddedPrefix) + "corto.wav", sineWav(300))});
  ASSERT_EQ(p.code(), 0);
  p.run("SetVar \"[fin]\" \"\"~SetVar \"[empezo]\" \"\"~SetVar \"[cancelado]\" \"\"");  // variables outlive a publication
  auto* m = player(p);
  ASSERT_TRUE(m && QTest::qWaitFor([&] { return m->isOpen(); }, 5000));
  p.run("MediaPlayerPlay \"Reproductor\"");
  QTest::qWait(1500);
  EXPECT_TRUE(m->isPlaying()) << "a loop goes on past the end";
  EXPECT_EQ(p.var("[fin]"), "") << "a loop raises no done event";
  // Rewind stops a looping device as well as rewinding it.
  p.run("MediaPlayerRewind \"Reproductor\"");
  EXPECT_FALSE(m->isPlaying());

  // No embedded entry or disk file has this name, so openFile fails with message 204.
  m->FileName = "perdido.wav";
  m->openFile();
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(p.var("[LastError]"), script::message(204));
  // "!" asks for a disk file: the embedded file of that name is not taken.
  p.run("SetVar \"[LastError]\" \"\"");
  m->FileName = "!corto.wav";
  m->openFile();
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(p.var("[LastError]"), script::message(204));
  // A bare name, without the embedded prefix, still finds the packed corto.wav.
  m->FileName = "corto.wav";
  m->openFile();
  EXPECT_TRUE(m->isOpen()) << "without \"!\" the embedded file is found";
}

TEST(MediaPlayerObject, VideoIsPaintedInItsBox) {
  // The video is generated at run time with GStreamer, so the test is skipped where its launcher
  // is missing.
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  if (gst.isEmpty()) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  QTemporaryDir dir;
  const QString file = dir.filePath("barras.avi");
  QProcess make;
  // 20 buffers at 10 frames a second make a 2 s test pattern of 80 by 60 pixels, JPEG frames in an
  // AVI file.
  make.start(gst, {"-q", "videotestsrc", "num-buffers=20", "!", "video/x-raw,width=80,height=60,framerate=10/1", "!",
                   "jpegenc", "!", "avimux", "!", "filesink", "location=" + file});
  ASSERT_TRUE(make.waitForFinished(30000));
  // A disk path and no packed entries: the player reads the generated file directly.
  Played p(playerPub(file.toStdString(), false), {});
  ASSERT_EQ(p.code(), 0);
  auto* m = player(p);
  ASSERT_TRUE(m && QTest::qWaitFor([&] { return m->isOpen(); }, 5000)) << p.var("[LastError]");
  p.run("MediaPlayerPlay \"Reproductor\"");
  QWidget* box = m->videoBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Every sixth pixel in each direction is sampled with its alpha masked off; four or more
        // distinct colours means the bars are drawn, not a blank or single-colour box.
        const QImage shot = box->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 6)
          for (int x = 0; x < shot.width(); x += 6) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
        return colours.size() >= 4;
      },
      5000))
      << "the test bars are painted";
  // Natural size, centred in the view above the control bar.
  const QWidget* view = box->findChild<QWidget*>();
  ASSERT_NE(view, nullptr);
  // The view keeps the video's natural 80 by 60 size instead of stretching to the 320 by 264 box.
  EXPECT_EQ(view->size(), QSize(80, 60));
  EXPECT_EQ(view->geometry().center(), box->rect().center());
}

}  // namespace
}  // namespace rivaze::shell
