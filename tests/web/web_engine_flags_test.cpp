// The web engine's flags: the player's own are added only where the given ones do not choose,
// and with them a page still has WebAssembly checked as the standard says.
#include "../objects/pages_fixture.h"
#include "web/browser.h"

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace rivaze;

TEST(WebEngineFlags, TheGivenFlagsChooseFirst) {
  const QByteArray ours = "--log-level=3 --js-flags=--wasm-lazy-compilation --process-per-site";
  const struct {
    QByteArray given;
    QByteArray expected;
  } cases[] = {
      {"", ours},
      {"--foo", "--foo " + ours},
      {"--js-flags=--trace-gc", "--js-flags=--trace-gc --log-level=3 --process-per-site"},
      {"--enable-logging --v=1", "--enable-logging --v=1 --js-flags=--wasm-lazy-compilation --process-per-site"},
      {"--log-level=0", "--log-level=0 --js-flags=--wasm-lazy-compilation --process-per-site"},
      {"--single-process", "--single-process " + ours.chopped(QByteArray(" --process-per-site").size())},
      {"--process-per-tab", "--process-per-tab " + ours.chopped(QByteArray(" --process-per-site").size())},
  };
  for (const auto& c : cases) EXPECT_EQ(web::webEngineFlags(c.given), c.expected) << c.given.toStdString();
  // What this process runs with (main() prepared the engine from an empty environment or the
  // caller's flags): the player's own are there unless the caller chose.
  const QByteArray running = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!running.contains("--js-flags")) ADD_FAILURE() << running.toStdString();
}

// Functions are compiled as they first run, yet WebAssembly.validate, WebAssembly.compile and
// WebAssembly.instantiate still refuse a module with a function that does not check (V8's lazy
// checking, which starts Ruffle sooner, would let the last two through), and a module that
// checks still runs.
TEST(WebEngineFlags, PagesStillHaveWebAssemblyChecked) {
  rivaze::testing::ensureApp();
  QWebEngineProfile profile;  // off the record
  QWebEnginePage page(&profile);
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
  page.setHtml(QStringLiteral("<html><body>w</body></html>"));
  QElapsedTimer t;
  t.start();
  while (!loaded && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(loaded);
  // () -> () whose body adds two numbers it never pushed; () -> i32 returning 7.
  page.runJavaScript(QStringLiteral(R"JS(
    const head = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
    const bad = new Uint8Array(head.concat([0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00,
                                            0x0a, 0x05, 0x01, 0x03, 0x00, 0x6a, 0x0b]));
    const good = new Uint8Array(head.concat([0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f, 0x03, 0x02, 0x01, 0x00,
                                             0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00,
                                             0x0a, 0x06, 0x01, 0x04, 0x00, 0x41, 0x07, 0x0b]));
    window.answer = null;
    (async () => {
      const out = [WebAssembly.validate(bad), WebAssembly.validate(good)];
      try { await WebAssembly.compile(bad); out.push("compiled"); } catch (e) { out.push(e.name); }
      try { await WebAssembly.instantiate(bad); out.push("instantiated"); } catch (e) { out.push(e.name); }
      const { instance } = await WebAssembly.instantiate(good);
      out.push(instance.exports.f());
      window.answer = out.join(" ");
    })().catch(e => { window.answer = "failed: " + e; });
  )JS"));
  QString answer;
  t.restart();
  while (answer.isEmpty() && t.elapsed() < 20000) {
    bool done = false;
    page.runJavaScript(QStringLiteral("window.answer"), [&](const QVariant& v) {
      answer = v.toString();
      done = true;
    });
    while (!done && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(answer.toStdString(), "false true CompileError CompileError 7");
}
