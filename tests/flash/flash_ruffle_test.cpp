// Movies made here (tiny AVM1 files) playing on Ruffle in the Flash object: the loaded event,
// FSCommand scripts and labels, the security switch, stop, rewind, the end, frames and
// variables through the movie's callbacks, getURL going to the desktop, what Ruffle cannot do
// for older movies reported in [LastError], and the object without Ruffle.
#include "pages_fixture.h"
#include "swf_writer.h"

#include "objects/flash.h"
#include "objects/object_commands.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "web/flash_player.h"
#include "web/browser.h"
#include "web/flash_scheme.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// The scheme has to be known before the application object is made.
const bool kSchemeRegistered = [] {
  web::prepareWebEngine();
  return true;
}();

// Runs the event loop until done() holds or ms have passed. (QTest's waits sleep between
// rounds, which starves the web engine's traffic through the event loop.)
bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}
void pump(int ms) { waitUntil([] { return false; }, ms); }

script::VariableStore& vars() { return script::ScriptRuntime::global().vars(); }
std::string var(const char* name) { return vars().valueOf(name); }
void run(const std::string& line) {
  script::runScript(script::ScriptRuntime::global(), line, "Uno", script::kFlagSynchronous, 0);
}

// Frames at 30 per second; frame i runs the given calls.
swf::Movie movieOf(std::vector<swf::Frame> frames) {
  swf::Movie m;
  m.width = 80;
  m.height = 60;
  m.frameRate = 30;
  m.background = 0x336699;
  m.frames = std::move(frames);
  return m;
}

swf::Frame fs(const std::string& command, const std::string& args, bool stop = false) {
  swf::Frame f;
  f.fsCommands = {{command, args}};
  f.stop = stop;
  return f;
}

// Page Uno with movie M playing `movie` from a file (extra keys after the file name).
struct RuffleFixture {
  QTemporaryDir dir;
  web::FlashDemand demand;  // pages are readied for this publication, as a played one has them
  std::unique_ptr<ShownPublication> s;
  TFolvaneFlash* movie = nullptr;

  RuffleFixture(const swf::Movie& m, std::vector<std::string> keys, const char* subroutines = "") {
    const QString file = dir.filePath("movie.swf");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    const std::string bytes = swf::write(m);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    web::installFlashPlayer();
    for (const char* v : {"[loaded]", "[loads]", "[a]", "[n]", "[cancel]", "[done]", "[M.fsCommand]", "[M.fsArgs]", "[bad]"})
      vars().set(v, "");
    script::ScriptRuntime::global().runState().setSubroutineScript(subroutines);
    std::string text = crlf({"NewPage=Uno", "ObjectType=22", "Name=M", "X=0", "Y=0", "W=80", "H=60",
                             "FileName=" + file.toStdString(), "NavCompAction=SetVar \"[loaded]\" \"yes\"\xb6Math \"[loads]+1\" \"0\" \"[loads]\"",
                             "ObjCancelAction=Math \"[cancel]+1\" \"0\" \"[cancel]\""});
    for (const std::string& k : keys) text += k + "\r\n";
    text += crlf({"NewPage=Dos"});
    s = std::make_unique<ShownPublication>(text, 1, 120, 80);
    bindFlashCommands(script::ScriptRuntime::global(), &s->pub.pages);
    bindObjectCommands(script::ScriptRuntime::global(), &s->pub.pages);
    movie = qobject_cast<TFolvaneFlash*>(s->find("M"));
    s->pub.pages.sendRefresh();
  }
  ~RuffleFixture() {
    s.reset();
    script::ScriptRuntime::global().runState().setSubroutineScript("");
  }
  // Waits (up to 20 s: the first start of the web engine is slow) until the variable holds value.
  bool waitFor(const char* name, const std::string& value) {
    return waitUntil([&] { return var(name) == value; }, 20000);
  }
};

bool haveRuffle() { return !web::ruffleFolder().isEmpty(); }

}  // namespace

TEST(FlashRuffle, MovieLoadsAndItsFsCommandsRunScriptsAndLabels) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed (scripts/deps.sh installs it)";
  RuffleFixture f(movieOf({fs("folvane", "SetVar \"[a]\" \"[loaded]\""), swf::Frame{}, fs("next", "uno dos"),
                           fs("folvane", "Math \"[n]+1\" \"0\" \"[n]\"", true)}),
                  {}, ":M_FSCommand\r\nSetVar \"[bad]\" \"[M.fsCommand]|[M.fsArgs]\"\r\nReturn");
  ASSERT_TRUE(f.waitFor("[n]", "1")) << "the movie never reached its last frame";
  EXPECT_EQ(var("[loaded]"), "yes");
  EXPECT_EQ(var("[a]"), "yes") << "the loaded event comes before the first frame's command";
  EXPECT_EQ(var("[M.fsCommand]"), "next");
  EXPECT_EQ(var("[M.fsArgs]"), "uno dos");
  EXPECT_EQ(var("[bad]"), "next|uno dos");
  // The last frame stops the movie: nothing more arrives.
  pump(300);
  EXPECT_EQ(var("[n]"), "1");
}

TEST(FlashRuffle, EnhancedSecurityIgnoresTheMoviesCommands) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  RuffleFixture f(movieOf({fs("folvane", "SetVar \"[bad]\" \"script\""), fs("next", "x", true)}), {"EnhSecurity=Yes"},
                  ":M_FSCommand\r\nSetVar \"[bad]\" \"label\"\r\nReturn");
  ASSERT_TRUE(f.waitFor("[loaded]", "yes"));
  pump(700);  // 2 frames at 30 per second, well past
  EXPECT_EQ(var("[bad]"), "");
  EXPECT_EQ(var("[M.fsCommand]"), "");
}

TEST(FlashRuffle, RewindStartsTheMovieAgainAndStopCancelsOnce) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  std::vector<swf::Frame> frames{fs("folvane", "Math \"[n]+1\" \"0\" \"[n]\"")};
  frames.resize(60);  // two seconds
  frames.back().stop = true;
  RuffleFixture f(movieOf(frames), {});
  ASSERT_TRUE(f.waitFor("[n]", "1"));
  run("FlashStop \"M\"");
  run("FlashStop \"M\"");
  EXPECT_TRUE(f.waitFor("[cancel]", "1"));
  // Stopped with AutoRewind: the movie is back on its first frame (its actions run again) and
  // waits there until played.
  run("FlashPlay \"M\" \"\"");
  EXPECT_TRUE(f.waitFor("[n]", "2"));
  run("FlashRewind \"M\"");
  run("FlashPlay \"M\" \"\"");
  EXPECT_TRUE(f.waitFor("[n]", "3"));
  pump(100);
  EXPECT_EQ(var("[cancel]"), "1");
  EXPECT_EQ(var("[loads]"), "1") << "a rewind is no new movie";
}

// Whether the player's own play button shows over the movie in the view's page ("none": it
// does not).
std::string playButtonDisplay(web::RuffleFlashPlayer& player) {
  std::string display = "?";
  bool answered = false;
  player.view()->page()->runJavaScript(
      QStringLiteral("(function () { const b = fv.player && fv.player.shadowRoot && "
                     "fv.player.shadowRoot.getElementById('play-button'); "
                     "return b ? getComputedStyle(b).display : 'no button'; })()"),
      [&](const QVariant& v) {
        display = v.toString().toStdString();
        answered = true;
      });
  waitUntil([&] { return answered; }, 3000);
  return display;
}

TEST(FlashRuffle, AMovieThatDoesNotStartShowsItsFirstFrameAndWaitsThere) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  // Six frames at 30 per second: the first sets x and counts [n], the second counts [a].
  swf::Movie m = movieOf({fs("folvane", "Math \"[n]+1\" \"0\" \"[n]\""), fs("folvane", "Math \"[a]+1\" \"0\" \"[a]\"")});
  m.frames.resize(6);
  m.frames[0].rawActions = std::string("\x96\x09\x00\x00x\x00\x00hola\x00\x1D", 13);  // x = "hola"
  RuffleFixture f(m, {"AutoStart=No", "AutoRewind=No", "ObjDoneAction=Math \"[done]+1\" \"0\" \"[done]\""});
  ASSERT_TRUE(f.waitFor("[n]", "1")) << "the first frame never ran";
  pump(700);  // 21 frames' time
  EXPECT_EQ(var("[a]"), "") << "the movie went on past its first frame";
  EXPECT_FALSE(f.movie->player()->playing());
  struct Step { const char* line; const char* got; };
  const Step steps[] = {
      {"FlashGetVar \"M\" \"x\" \"[got]\"", "hola"},
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "1"},
      {"FlashSetVar \"M\" \"y\" \"42\"", nullptr},
      {"FlashGetVar \"M\" \"y\" \"[got]\"", "42"},
  };
  for (const Step& s : steps) {
    vars().set("[got]", "");
    run(s.line);
    EXPECT_EQ(var("[LastError]"), "") << s.line;
    if (s.got) EXPECT_EQ(var("[got]"), s.got) << s.line;
  }
  // Nothing of the player's own over it: a click on a play button would start the movie
  // behind the object's back.
  auto* player = dynamic_cast<web::RuffleFlashPlayer*>(f.movie->player());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(playButtonDisplay(*player), "none");
  // Played, it goes on from the first frame to its end.
  run("FlashPlay \"M\" \"\"");
  ASSERT_TRUE(f.waitFor("[done]", "1"));
  EXPECT_EQ(var("[n]"), "1");
  EXPECT_EQ(var("[a]"), "1");
  // Rewound, it shows its first frame again (its actions run) and waits there again.
  run("FlashRewind \"M\"");
  ASSERT_TRUE(f.waitFor("[n]", "2"));
  pump(700);
  EXPECT_EQ(var("[a]"), "1");
  run("FlashGetVar \"M\" \"_currentframe\" \"[got]\"");
  EXPECT_EQ(var("[got]"), "1");
  EXPECT_EQ(var("[loads]"), "1");
}

// x = "hola" then stop() on the first of five frames; version 8 has ExternalInterface.
swf::Movie framesAndVariables(int version) {
  swf::Movie m = movieOf({fs("folvane", "SetVar \"[a]\" \"1\"")});
  m.frames.resize(5);
  m.frames[0].stop = true;
  m.frames[0].rawActions = std::string("\x96\x09\x00\x00x\x00\x00hola\x00\x1D", 13);  // x = "hola"
  m.version = version;
  return m;
}

TEST(FlashRuffle, FramesAndVariablesGoThroughTheMoviesCallbacks) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  RuffleFixture f(framesAndVariables(8), {});
  ASSERT_TRUE(f.waitFor("[a]", "1"));
  // Its own script stopped it; the object is told so it takes frames as a stopped movie.
  run("FlashPause \"M\"");
  struct Step { const char* line; const char* got; };
  const Step steps[] = {
      {"FlashGetVar \"M\" \"x\" \"[got]\"", "hola"},
      {"FlashSetVar \"M\" \"y\" \"42\"", nullptr},
      {"FlashGetVar \"M\" \"y\" \"[got]\"", "42"},
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "1"},
      {"FlashGotoFrame \"M\" \"3\"", nullptr},  // counted from 0
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "4"},
      {"FlashBack \"M\"", nullptr},
      {"FlashBack \"M\"", nullptr},
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "2"},
      {"FlashForward \"M\"", nullptr},
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "3"},
      {"FlashGotoFrame \"M\" \"tres\"", nullptr},  // not a number: the first frame
      {"FlashGetVar \"M\" \"_currentframe\" \"[got]\"", "1"},
      {"FlashGetVar \"M\" \"nada\" \"[got]\"", ""},
  };
  for (const Step& s : steps) {
    run(s.line);
    EXPECT_EQ(var("[LastError]"), "") << s.line;
    if (s.got) EXPECT_EQ(var("[got]"), s.got) << s.line;
  }
  // Rewound (started again from its bytes) and played, its callbacks answer again.
  run("FlashRewind \"M\"");
  run("FlashPlay \"M\" \"\"");
  EXPECT_TRUE(waitUntil(
      [] {
        run("FlashGetVar \"M\" \"x\" \"[got]\"");
        return var("[got]") == "hola";
      },
      10000));
}

TEST(FlashRuffle, WhatRuffleCannotDoForOlderMoviesIsReported) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  RuffleFixture f(framesAndVariables(6), {});
  ASSERT_TRUE(f.waitFor("[a]", "1"));
  vars().set("[got]", "old");
  for (const char* line : {"FlashGotoFrame \"M\" \"2\"", "FlashForward \"M\"", "FlashBack \"M\"",
                           "FlashGetVar \"M\" \"x\" \"[got]\"", "FlashSetVar \"M\" \"x\" \"1\""}) {
    run(line);
    EXPECT_NE(var("[LastError]").find("Ruffle"), std::string::npos) << line;
  }
  EXPECT_EQ(var("[got]"), "");
  run("GetObjectHandle \"M\" \"[h]\"");
  EXPECT_NE(var("[h]"), "0");
  EXPECT_EQ(var("[LastError]"), "");
}

TEST(FlashRuffle, GetUrlGoesToTheDesktopNotTheView) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  std::vector<QUrl> opened;
  web::setFlashLinkOpener([&](const QUrl& u) { opened.push_back(u); });
  swf::Frame links;
  links.getURLs = {{"http://example.invalid/blank", "_blank"}, {"http://example.invalid/self", ""}};
  RuffleFixture f(movieOf({links, fs("folvane", "SetVar \"[a]\" \"1\"", true)}), {});
  ASSERT_TRUE(f.waitFor("[a]", "1"));
  waitUntil([&] { return opened.size() >= 2; }, 3000);
  web::setFlashLinkOpener(nullptr);
  std::vector<std::string> urls;
  for (const QUrl& u : opened) urls.push_back(u.toString().toStdString());
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"http://example.invalid/blank", "http://example.invalid/self"}));
  // The view still shows the host page and the movie goes on.
  auto* player = dynamic_cast<web::RuffleFlashPlayer*>(f.movie->player());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->view()->url().scheme().toStdString(), "folvane-flash");
}

TEST(FlashRuffle, WithoutRuffleTheObjectSaysItNeedsAFlashPlayer) {
  QTemporaryDir empty;
  // The folder the run names, if any, comes back for the tests after this one.
  const bool wasSet = qEnvironmentVariableIsSet("RIVAZE_RUFFLE_DIR");
  const QByteArray was = qgetenv("RIVAZE_RUFFLE_DIR");
  qputenv("RIVAZE_RUFFLE_DIR", empty.path().toUtf8());
  swf::Movie m = movieOf({fs("folvane", "SetVar \"[a]\" \"1\"", true)});
  RuffleFixture f(m, {"FillColor=16777215"});
  if (wasSet) qputenv("RIVAZE_RUFFLE_DIR", was);
  else qunsetenv("RIVAZE_RUFFLE_DIR");
  EXPECT_FALSE(flashPlayerAvailable());
  EXPECT_EQ(f.movie->player(), nullptr);
  run("GetObjectHandle \"M\" \"[h]\"");
  EXPECT_EQ(var("[h]"), "0");
  // The notice is drawn in the top-left corner of the white object.
  const QImage shot = f.movie->grab().toImage();
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) dark += qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);
  setFlashPlayerFactory(nullptr);
}

TEST(FlashRuffle, TheEndOfTheMovieRaisesDoneOrPlaysItAgainWhenLooping) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  // At its end the movie stays on its last frame, or with AutoRewind goes back to its first
  // (whose actions run again) and waits there.
  struct Case { const char* rewind; int afterEnd; };
  for (const Case& c : {Case{"AutoRewind=Yes", 2}, Case{"AutoRewind=No", 1}}) {
    const char* rewind = c.rewind;
    std::vector<swf::Frame> frames{fs("folvane", "Math \"[n]+1\" \"0\" \"[n]\"")};
    frames.resize(6);  // a fifth of a second, no stop: the player's own end
    RuffleFixture f(movieOf(frames), {"ObjDoneAction=Math \"[done]+1\" \"0\" \"[done]\"", rewind});
    ASSERT_TRUE(f.waitFor("[done]", "1")) << rewind << ": the end of the movie was not seen";
    EXPECT_TRUE(f.waitFor("[n]", std::to_string(c.afterEnd))) << rewind << ": " << var("[n]");
    pump(500);
    EXPECT_EQ(var("[n]"), std::to_string(c.afterEnd)) << rewind << ": the movie does not wait after its end";
    EXPECT_EQ(var("[done]"), "1");
    EXPECT_FALSE(f.movie->player()->playing());
    // With "Loop" it starts again each time it ends, without the done event.
    run("FlashPlay \"M\" \"Loop\"");
    // (Stopped while it plays: in the moment between an end and the next start it is stopped.)
    EXPECT_TRUE(waitUntil([&] { return std::atoi(var("[n]").c_str()) >= c.afterEnd + 2 && f.movie->player()->playing(); },
                          10000))
        << rewind << " " << var("[n]");
    EXPECT_EQ(var("[done]"), "1");
    run("FlashStop \"M\"");
    EXPECT_TRUE(f.waitFor("[cancel]", "1")) << rewind;
  }
}

// A player's page is handed on to the next movie when its page is left: the next movie starts
// from a page without the last one's state. Here the first movie, its loop switched off, ends;
// the next keeps its own loop setting, so it plays again and again and never ends.
// How many pages to keep ready is asked by the publication on show, and goes with it: the
// publication that replaces it starts from none, and without a publication nothing is readied.
TEST(FlashRuffle, AReplacingPublicationDoesNotInheritTheReadyPageCount) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  ensureApp();
  web::installFlashPlayer();
  web::FlashEngine& engine = web::FlashEngine::instance();
  {
    web::FlashDemand first;
    objects::warmUpFlashPlayer(3);
    EXPECT_EQ(engine.wanted(), 3);
    objects::warmUpFlashPlayer(2);
    EXPECT_EQ(engine.wanted(), 3) << "a publication's busiest page sets what it wants";
  }
  EXPECT_EQ(engine.demand(), nullptr);
  EXPECT_EQ(engine.wanted(), 0);
  objects::warmUpFlashPlayer(2);
  EXPECT_EQ(engine.wanted(), 0) << "no publication asks for anything";
  web::FlashDemand second;
  EXPECT_EQ(engine.wanted(), 0);
  objects::warmUpFlashPlayer(1);
  EXPECT_EQ(engine.wanted(), 1);
}

TEST(FlashRuffle, ThePageOfALeftMovieStartsAfreshForTheNext) {
  if (!haveRuffle()) GTEST_SKIP() << "Ruffle is not installed";
  std::vector<swf::Frame> frames{fs("folvane", "Math \"[n]+1\" \"0\" \"[n]\"")};
  frames.resize(6);
  for (const char* v : {"[doneN]", "[loadedN]", "[peli]"}) vars().set(v, "");
  RuffleFixture f(movieOf(frames),
                  {"ObjDoneAction=Math \"[done]+1\" \"0\" \"[done]\"", "NewPage=Tres", "ObjectType=22", "Name=N", "X=0",
                   "Y=0", "W=80", "H=60", "FileName=[peli]", "UseInternalLoop=Yes", "ObjDoneAction=SetVar \"[doneN]\" \"yes\"",
                   "NavCompAction=SetVar \"[loadedN]\" \"yes\""});
  ASSERT_TRUE(f.waitFor("[done]", "1")) << "the first movie did not end";
  vars().set("[peli]", f.dir.filePath("movie.swf").toStdString());
  vars().set("[n]", "0");
  f.s->pub.pages.setPageIndex(2);
  f.s->pub.pages.sendRefresh();
  ASSERT_TRUE(f.waitFor("[loadedN]", "yes")) << "the next movie did not load";
  EXPECT_TRUE(waitUntil([] { return std::atoi(var("[n]").c_str()) >= 3; }, 10000)) << "it did not loop: " << var("[n]");
  EXPECT_EQ(var("[doneN]"), "") << "the next movie ended: the last one's loop setting stayed";
  EXPECT_EQ(var("[done]"), "1");
}
