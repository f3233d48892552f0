// The demo's Flash page played in the real main window with the movie the build makes (made
// here the same way): the movie loads, counts its round through a script, sends its command
// to the page's label, ends, loops from the button and stops; the text beside it says so.
#include "../publication/container_fixture.h"
#include "demo_movie.h"
#include "played_fixture.h"

#include "objects/pagelist.h"
#include "objects/types.h"
#include "web/flash_scheme.h"

#include <QElapsedTimer>

namespace rivaze::shell {
namespace {

// Runs the event loop until done() holds or ms have passed.
bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// The demo's subroutines (the page's label among them) as a header line.
QByteArray demoSubroutines() {
  QFile demo(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/RUNTIME.PUB"));
  EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
  for (const QByteArray& line : demo.readAll().split('\n'))
    if (line.startsWith("SubroutineAction=")) return line.trimmed() + "\r\n";
  return {};
}

TEST(DemoFlash, TheMovieTalksToThePageEndsLoopsAndStops) {
  if (web::ruffleFolder().isEmpty()) GTEST_SKIP() << "Ruffle is not installed (scripts/deps.sh installs it)";
  const std::string movie = swf::write(swf::demoMovie());
  Played p(QByteArray("ShowErrors=No\r\n") + demoSubroutines() + demoPage("Flash"),
           {fixture::pack(std::string(kEmbeddedPrefix) + "pelicula.swf", QByteArray::fromStdString(movie))});
  ASSERT_EQ(p.code(), 0);
  objects::TFVPageList& pages = p.form().publication().pages;
  auto shown = [&] {
    auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("FlashTexto").object);
    return text ? text->plainText() : std::string();
  };
  ASSERT_TRUE(waitUntil([&] { return p.var("[FlashEstado]") == "terminada"; }, 20000)) << p.var("[FlashEstado]");
  EXPECT_EQ(p.var("[FlashVueltas]"), "1");
  EXPECT_EQ(p.var("[FlashMensaje]"), "mitad: a medio camino");
  p.settle();
  EXPECT_NE(shown().find("terminada, vueltas: 1. mitad: a medio camino"), std::string::npos) << shown();

  objects::FoundObject loop = pages.findObject("FlashBucle");
  ASSERT_TRUE(loop);
  QTest::mouseClick(loop.object, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(waitUntil([&] { return p.var("[FlashVueltas]") == "3"; }, 15000)) << p.var("[FlashVueltas]");
  EXPECT_EQ(p.var("[FlashEstado]"), "en bucle") << "a looping movie does not end";
  QTest::mouseClick(pages.findObject("FlashParar").object, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(waitUntil([&] { return p.var("[FlashEstado]") == "parada"; }, 5000)) << p.var("[FlashEstado]");
}

}  // namespace
}  // namespace rivaze::shell
