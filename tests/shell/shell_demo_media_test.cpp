// The demo's sound page in the real window: its buttons sound a tone, play the embedded MIDI
// tune through MCI, stop it, and the text beside them says what sounds.
#include "../publication/container_fixture.h"
#include "media/media_list.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "played_fixture.h"
#include "shell/engines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <set>

namespace rivaze::shell {
namespace {

TEST(DemoSound, ButtonsSoundAToneAndPlayAndStopTheTune) {
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Sonido"), {demoFile("melodia.mid", kKindOther)});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  // A button that is not found is reported, and no click is sent.
  auto click = [&](const char* name) {
    objects::FoundObject b = pages.findObject(name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b.object, Qt::LeftButton, {}, QPoint(10, 10));
  };
  // Gives an empty string when SoundState is missing or is not a text, so the find checks fail
  // instead of dereferencing null.
  auto shown = [&] {
    auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("SoundState").object);
    return text ? text->plainText() : std::string();
  };
  // Timed from before the click, so the elapsed time covers the whole tone once [Sonido] is set.
  QElapsedTimer t;
  t.start();
  click("Tono");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Sonido]") == "tono de 440 Hz"; }, 5000));
  // 130 leaves 20 ms of slack below the tone's 150 ms.
  EXPECT_GE(t.elapsed(), 130) << "the tone sounds for 150 ms";
  p.settle();
  EXPECT_NE(shown().find("tono de 440 Hz"), std::string::npos) << shown();

  click("Melodia");
  // [Largo] holds the tune's length, and on a timeout the message shows [MCIResult] for the
  // failing MCI call.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Largo]") == "1000"; }, 5000)) << p.var("[MCIResult]");
  p.settle();
  EXPECT_NE(shown().find("1000 ms"), std::string::npos) << shown();
  // Asks the player's own MCI interpreter for the device's mode instead of relying on the page's
  // text.
  media::mci::Interpreter& mci = p.form().engines()->media.mci();
  ASSERT_EQ(mci.send("status melodia mode").response, "playing");

  click("Parar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Sonido]") == "nada"; }, 5000));
  // After Parar, no MCI device may be left open.
  EXPECT_EQ(mci.openCount(), 0);
}

// The page's media player shows the short video the build makes (made here the same way).
TEST(DemoSound, TheMediaPlayerShowsTheVideo) {
  const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
  if (gst.isEmpty()) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  QTemporaryDir dir;
  const QString file = dir.filePath("video.avi");
  QProcess make;
  // 40 buffers at 10 frames a second give a 4 s, 160x120 test-pattern video as JPEG frames in an
  // AVI file.
  make.start(gst, {"-q", "videotestsrc", "num-buffers=40", "!", "video/x-raw,width=160,height=120,framerate=10/1", "!",
                   "jpegenc", "!", "avimux", "!", "filesink", "location=" + file});
  ASSERT_TRUE(make.waitForFinished(30000));
  QFile video(file);
  ASSERT_TRUE(video.open(QIODevice::ReadOnly));
  // The video is packed under kEmbeddedPrefix as video.avi.
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Sonido"),
           {fixture::pack(std::string(kEmbeddedPrefix) + "video.avi", video.readAll())});
  ASSERT_EQ(p.code(), 0);
  auto* m = qobject_cast<objects::TFolvaneMediaPlayer*>(p.form().publication().pages.findObject("Video").object);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->isOpen(); }, 5000)) << p.var("[LastError]");
  ASSERT_NE(m->controlButton(1), nullptr);
  QTest::mouseClick(m->controlButton(1), Qt::LeftButton);
  // Clicking control button 1 must set [Video] to "en marcha".
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Video]") == "en marcha"; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Every 5th pixel in each direction is sampled with alpha masked off, and the test
        // pattern's bars must yield at least 6 distinct colours, whereas a blank box yields one.
        const QImage shot = m->videoBox()->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
          for (int x = 0; x < shot.width(); x += 5) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
        return colours.size() >= 6;
      },
      5000))
      << "the test pattern's bars are shown";
  // The 4 s video gets up to 10 s to reach its end and set "visto".
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[Video]") == "visto"; }, 10000)) << "the video ends";
}

}  // namespace
}  // namespace rivaze::shell
