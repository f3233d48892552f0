// The demo's sound page in the real window: its buttons sound a tone, play the embedded MIDI
// tune through MCI, stop it, and the text beside them says what sounds.
#include "container_fixture.h"
#include "media/media_list.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "played_fixture.h"

#include <QElapsedTimer>
#include <QFile>

namespace rivaze::shell {
namespace {

// The demo's page of that name, as the demo holds it, without the demo's visit subroutine.
QByteArray demoPage(const char* name) {
  QFile demo(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/RUNTIME.PUB"));
  EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
  const QByteArray all = demo.readAll();
  const qsizetype start = all.indexOf(QByteArray("NewPage=") + name + "\r\n");
  const qsizetype end = all.indexOf("NewPage=", start + 1);
  EXPECT_GE(start, 0);
  QByteArray page = all.mid(start, end - start);
  page.replace("PgEnterAction=GoSub \"Visit\"\r\n", "");
  return page;
}

TEST(DemoSound, ButtonsSoundAToneAndPlayAndStopTheTune) {
  QFile tune(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/melodia.mid"));
  ASSERT_TRUE(tune.open(QIODevice::ReadOnly));
  Played p(QByteArray("ShowErrors=No\r\n") + demoPage("Sonido"),
           {fixture::pack(std::string(kEmbeddedPrefix) + "melodia.mid", tune.readAll())});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  auto click = [&](const char* name) {
    objects::FoundObject b = pages.findObject(name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b.object, Qt::LeftButton, {}, QPoint(10, 10));
  };
  auto shown = [&] {
    auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("SoundState").object);
    return text ? text->plainText() : std::string();
  };
  QElapsedTimer t;
  t.start();
  click("Tono");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Sonido]") == "tono de 440 Hz"; }, 5000));
  EXPECT_GE(t.elapsed(), 130) << "the tone sounds for 150 ms";
  p.settle();
  EXPECT_NE(shown().find("tono de 440 Hz"), std::string::npos) << shown();

  click("Melodia");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Largo]") == "1000"; }, 5000)) << p.var("[MCIResult]");
  p.settle();
  EXPECT_NE(shown().find("1000 ms"), std::string::npos) << shown();
  media::mci::Interpreter& mci = media::MediaList::instance().mci();
  ASSERT_EQ(mci.send("status melodia mode").response, "playing");

  click("Parar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.var("[Sonido]") == "nada"; }, 5000));
  EXPECT_EQ(mci.openCount(), 0);
}

}  // namespace
}  // namespace rivaze::shell
