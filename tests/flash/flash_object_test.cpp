// The Flash object's rules over a scripted player: what it hands the player from its keys, the
// load from the file's bytes, play, pause, stop and the end of playback with and without
// looping, the movie's FSCommand calls, the commands and the missing player.
#include "pages_fixture.h"

#include "objects/flash.h"
#include "objects/object_commands.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// A player that records what it is told and plays nothing; the test ends a movie by clearing
// `playing`.
struct ScriptedPlayer : FlashPlayerControl {
  // The box is made a child of the parent the factory is given and is deleted in the destructor,
  // so each player owns the one widget it hands out.
  explicit ScriptedPlayer(QWidget* parent) : box(new QWidget(parent)) {}
  ~ScriptedPlayer() override { delete box; }
  QWidget* widget() override { return box; }
  void setScaleMode(int mode) override { log.push_back("scale " + std::to_string(mode)); }
  void setContextMenu(bool on) override { log.push_back(on ? "menu on" : "menu off"); }
  void setBackgroundColor(const QString& c) override { log.push_back("background " + c.toStdString()); }
  void setBaseFolder(const QString&) override {}
  // Keeps the bytes the object hands over so a case can compare them with what the fixture wrote,
  // and always succeeds, so no load here can fail.
  bool loadBytes(const QByteArray& d, const QString&, std::string&) override {
    data = d;
    log.push_back("load");
    return true;
  }
  void unload() override { log.push_back("unload"); }
  // The object's end-of-playback polling reads this flag; a test clears isPlaying to stand for the
  // end of the movie and, when looping, waits for play() to set it again.
  bool playing() const override { return isPlaying; }
  void setLoop(bool on) override { log.push_back(on ? "loop on" : "loop off"); }
  void play() override {
    isPlaying = true;
    log.push_back("play");
  }
  void stop() override {
    isPlaying = false;
    log.push_back("stop");
  }
  void rewind() override { log.push_back("rewind"); }
  // Every jump succeeds and logs the frame number the object passed, so the goto cases read how
  // the object parsed its argument from the log's last entry.
  bool gotoFrame(int frame, std::string& error) override {
    log.push_back("frame " + std::to_string(frame));
    return true;
  }
  // Stepping always fails with "no steps", the text the FlashForward and FlashBack cases expect to
  // find in [LastError].
  bool stepFrame(int delta, std::string& error) override {
    error = "no steps";
    return false;
  }
  // Answers the name followed by "=1", so asking for "x" gives "x=1", the value the GetVar cases
  // look for in [got].
  bool getVariable(const QString& name, QString& value, std::string&) override {
    value = name + QStringLiteral("=1");
    return true;
  }
  // Always refuses, giving "no variables" as the error FlashSetVar is expected to report.
  bool setVariable(const QString&, const QString&, std::string& error) override {
    error = "no variables";
    return false;
  }
  // How often the log holds an entry.
  int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

  QWidget* box;
  QByteArray data;
  bool isPlaying = false;
  std::vector<std::string> log;
};

// Not owned here: the factory returns a unique_ptr, so ownership passes to its caller, and the
// fixture sets this back to null before each page is built.
ScriptedPlayer* gLast = nullptr;
// Lets a case see that a player was made again, as RefreshObject must raise it by exactly one.
int gMade = 0;  // players made so far

void useScriptedPlayer() {
  // Each call records the new player in gLast and counts it in gMade before handing it back.
  setFlashPlayerFactory([](QWidget* parent) -> std::unique_ptr<FlashPlayerControl> {
    auto p = std::make_unique<ScriptedPlayer>(parent);
    gLast = p.get();
    ++gMade;
    return p;
  });
}

script::VariableStore& vars() { return shownRuntime().vars(); }
void run(const std::string& line) {
  // Runs one line with the synchronous flag; the cases read its variables as soon as run returns.
  script::runScript(shownRuntime(), line, "Uno", script::kFlagSynchronous, 0);
}

// Page Uno with movie M (these keys after the file name), page Dos empty.
struct MovieFixture {
  QTemporaryDir dir;
  std::string file;
  std::unique_ptr<ShownPublication> s;
  TFolvaneFlash* movie = nullptr;

  // Each key line is appended after M's own lines, so a key either sets another property of M or,
  // starting with ObjectType, begins another object on page Uno, as the GetVar test does to add
  // Caja.
  explicit MovieFixture(const std::vector<std::string>& keys, bool withPlayer = true) {
    file = dir.filePath("movie.swf").toStdString();
    QFile f(QString::fromStdString(file));
    f.open(QIODevice::WriteOnly);
    // These fixed bytes are what loadBytes must receive unchanged; the first test compares the
    // player's data with them.
    f.write("FWS\x08movie bytes");
    f.close();
    // Cleared so a fixture built without a player leaves gLast null instead of pointing at the
    // previous case's player.
    gLast = nullptr;
    if (withPlayer) useScriptedPlayer();
    else setFlashPlayerFactory(nullptr);
    // Each Math action adds 1 to its variable, so one done or cancel event turns the empty value
    // into "1" and a second would make "2"; this is how the cases count events.
    std::string text = crlf({"NewPage=Uno", "ObjectType=22", "Name=M", "X=0", "Y=0", "W=80", "H=60",
                             "FileName=" + file, "ObjDoneAction=Math \"[done]+1\" \"0\" \"[done]\"",
                             "ObjCancelAction=Math \"[cancel]+1\" \"0\" \"[cancel]\"",
                             "NavCompAction=SetVar \"[loaded]\" \"yes\""});
    for (const std::string& k : keys) text += k + "\r\n";
    text += crlf({"NewPage=Dos"});
    // A fresh runtime: every variable the cases read starts empty.
    s = std::make_unique<ShownPublication>(text);
    // Binds the Flash and object commands to this publication's pages so the lines passed to run()
    // reach M.
    bindFlashCommands(s->rt, &s->pub.pages);
    bindObjectCommands(s->rt, &s->pub.pages);
    movie = qobject_cast<TFolvaneFlash*>(s->find("M"));
    EXPECT_NE(movie, nullptr);
    // The refresh shows page Uno; only then is the player made and the movie loaded, which the
    // first test checks right after construction.
    s->pub.pages.sendRefresh();
  }
  // Resetting the factory keeps the scripted player from reaching the tests that follow.
  ~MovieFixture() { setFlashPlayerFactory(nullptr); }
};

}  // namespace

TEST(FlashObject, KeysReachThePlayerAndTheMovieLoadsFromTheFileBytes) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> expected;  // in this order in the log
    bool playing, looping;
  };
  // With AutoStart=No nothing plays; LoopPlayback=Yes alone still sends "loop off" and leaves the
  // object not looping, while together with UseInternalLoop=Yes the object loops and sends no
  // "loop off" at all.
  const Case cases[] = {
      {{}, {"scale 0", "menu off", "background ", "load", "loop off", "play"}, true, false},
      {{"ImageStyle=2", "ContextMenu=Yes", "AutoStart=No", "LoopPlayback=Yes"}, {"scale 2", "menu on", "load", "loop off"},
       false, false},
      // The fill colour 255 (red) becomes the movie's background in RRGGBB order.
      {{"FillColor=255", "UseBkndColor=Yes", "UseInternalLoop=Yes", "LoopPlayback=Yes"},
       {"background FF0000", "load", "play"}, true, true},
  };
  for (const Case& c : cases) {
    MovieFixture f(c.keys);
    ASSERT_NE(gLast, nullptr);
    EXPECT_EQ(gLast->data, QByteArray("FWS\x08movie bytes"));
    // Each search starts where the previous entry was found, so the entries must appear in order;
    // a missing one leaves at at end(), and every later search then fails too.
    auto at = gLast->log.begin();
    for (const std::string& e : c.expected) {
      at = std::find(at, gLast->log.end(), e);
      EXPECT_NE(at, gLast->log.end()) << e << " missing or out of order";
    }
    // Besides the order, "loop off" must be sent exactly as often as expected, so in the looping
    // case it must not appear even once.
    EXPECT_EQ(gLast->count("loop off"), std::count(c.expected.begin(), c.expected.end(), "loop off"));
    EXPECT_EQ(gLast->isPlaying, c.playing);
    EXPECT_EQ(f.movie->looping(), c.looping);
    EXPECT_TRUE(f.movie->IsOpen());
  }
}

TEST(FlashObject, EndOfPlaybackRaisesDoneOrLoopsWithoutIt) {
  MovieFixture f({});
  gLast->isPlaying = false;  // the movie came to its end
  // The end is noticed by polling: wait for it as long as a loaded machine needs.
  EXPECT_TRUE(QTest::qWaitFor([] { return vars().valueOf("[done]") == "1"; }, 10000));
  EXPECT_EQ(gLast->count("rewind"), 1);  // AutoRewind

  // With "loop", each time the flag is cleared the object calls play() again instead of raising
  // done, three rounds here, so [done] stays at 1.
  run("FlashPlay \"M\" \"loop\"");
  EXPECT_TRUE(f.movie->looping());
  for (int i = 0; i < 3; ++i) {
    gLast->isPlaying = false;
    EXPECT_TRUE(QTest::qWaitFor([] { return gLast->isPlaying; }, 10000)) << "played again, round " << i;
  }
  EXPECT_EQ(vars().valueOf("[done]"), "1");
  // Stopping the looping movie raises the cancel event once; stopping again raises nothing.
  run("FlashStop \"M\"");
  run("FlashStop \"M\"");
  EXPECT_TRUE(QTest::qWaitFor([] { return vars().valueOf("[cancel]") == "1"; }, 10000));
  // Gives a second cancel event time to arrive before the count is checked.
  QTest::qWait(50);
  EXPECT_EQ(vars().valueOf("[cancel]"), "1");
  EXPECT_FALSE(f.movie->looping());
}

TEST(FlashObject, PauseTwiceResumesWhereItStopped) {
  // AutoRewind=No, so the final check can demand that neither the pause nor the resume logged a
  // rewind.
  MovieFixture f({"AutoRewind=No"});
  run("FlashPause \"M\"");
  EXPECT_FALSE(gLast->isPlaying);
  EXPECT_TRUE(f.movie->paused());
  // Long enough for the end polling to run: the player not playing during a pause must not be
  // taken for the end.
  QTest::qWait(250);
  EXPECT_EQ(vars().valueOf("[done]"), "") << "a pause is not the end";
  run("FlashPause \"M\"");
  EXPECT_TRUE(gLast->isPlaying);
  EXPECT_FALSE(f.movie->paused());
  EXPECT_EQ(gLast->count("rewind"), 0);
}

TEST(FlashObject, FsCommandsRunScriptsOrCallTheObjectsLabel) {
  struct Case {
    std::vector<std::string> keys;
    const char* subroutines;
    const char* command;
    const char* args;
    const char* ran, *fsCommand, *fsArgs;
  };
  // Upper-case FOLVANE still runs its argument as a script; other commands call the label
  // M_FSCommand with [M.fsCommand] and [M.fsArgs] set; a label for another object is not called;
  // EnhSecurity=Yes blocks the script and the label alike.
  const Case cases[] = {
      {{}, "", "FOLVANE", "SetVar \"[ran]\" \"script\"", "script", "", ""},
      {{"EnhSecurity=Yes"}, "", "folvane", "SetVar \"[ran]\" \"script\"", "", "", ""},
      {{}, ":M_FSCommand\r\nSetVar \"[ran]\" \"[M.fsCommand]/[M.fsArgs]\"\r\nReturn", "next", "a b", "next/a b", "next",
       "a b"},
      {{}, ":Other_FSCommand\r\nSetVar \"[ran]\" \"wrong\"\r\nReturn", "next", "a b", "", "", ""},
      {{"EnhSecurity=Yes"}, ":M_FSCommand\r\nSetVar \"[ran]\" \"label\"\r\nReturn", "next", "a b", "", "", ""},
  };
  for (const Case& c : cases) {
    MovieFixture f(c.keys);
    // Each case sets its own subroutine script, the place where the object's FSCommand label is
    // looked for.
    f.s->rt.runState().setSubroutineScript(c.subroutines);
    gLast->onFSCommand(QString::fromLatin1(c.command), QString::fromLatin1(c.args));
    // Checked before any events are processed: the script must not run inside the player's
    // callback.
    EXPECT_EQ(vars().valueOf("[ran]"), "") << "runs after the player's handler returns: " << c.command;
    QTest::qWait(50);
    EXPECT_EQ(vars().valueOf("[ran]"), c.ran) << c.command << " " << c.subroutines;
    EXPECT_EQ(vars().valueOf("[M.fsCommand]"), c.fsCommand);
    EXPECT_EQ(vars().valueOf("[M.fsArgs]"), c.fsArgs);
  }
}

TEST(FlashObject, LoadedMovieRaisesItsEvent) {
  MovieFixture f({});
  EXPECT_EQ(vars().valueOf("[loaded]"), "");
  gLast->onLoaded();
  QTest::qWait(50);
  EXPECT_EQ(vars().valueOf("[loaded]"), "yes");
}

TEST(FlashObject, PlayerRefusalsGoToLastErrorAndValuesToVariables) {
  MovieFixture f({});
  struct Case { const char* line; const char* lastError; const char* logged; };
  // A frame that is not a whole number, such as "doce" or "6x", or that is too large, as
  // 99999999999, goes to frame 0, while "2+1" is evaluated and reaches frame 3.
  const Case cases[] = {
      {"FlashGotoFrame \"M\" \"12\"", "", "frame 12"},
      {"FlashGotoFrame \"M\" \"doce\"", "", "frame 0"},
      {"FlashGotoFrame \"M\" \"6x\"", "", "frame 0"},
      {"FlashGotoFrame \"M\" \"2+1\"", "", "frame 3"},
      {"FlashGotoFrame \"M\" \"99999999999\"", "", "frame 0"},
      {"FlashForward \"M\"", "no steps", nullptr},
      {"FlashBack \"M\"", "no steps", nullptr},
      {"FlashSetVar \"M\" \"x\" \"1\"", "no variables", nullptr},
      {"FlashGetVar \"M\" \"x\" \"[got]\"", "", nullptr},
      {"FlashRewind \"M\"", "", "rewind"},
      {"FlashPlay \"Nadie\" \"\"", "\"Nadie\"||Este objeto no existe.", nullptr},
  };
  for (const Case& c : cases) {
    run(c.line);
    EXPECT_EQ(vars().valueOf("[LastError]"), c.lastError) << c.line;
    // Only cases that touch the player check its log; refusals and the missing object log nothing
    // worth checking.
    if (c.logged) EXPECT_EQ(gLast->log.back(), c.logged) << c.line;
  }
  EXPECT_EQ(vars().valueOf("[got]"), "x=1");
}

TEST(FlashObject, GetVarLeavesTheVariableOfAnotherOrAMissingObject) {
  MovieFixture f({"ObjectType=5", "Name=Caja", "X=100", "Y=0", "W=20", "H=20"});
  struct Case { const char* object; const char* got; };
  // FlashGetVar on a non-Flash object (Caja is type 5) or on a missing name leaves [got] as
  // "kept"; only M writes "x=1".
  const Case cases[] = {{"Caja", "kept"}, {"Nadie", "kept"}, {"M", "x=1"}};
  for (const Case& c : cases) {
    vars().set("[got]", "kept");
    run(std::string("FlashGetVar \"") + c.object + "\" \"x\" \"[got]\"");
    EXPECT_EQ(vars().valueOf("[got]"), c.got) << c.object;
  }
}

TEST(FlashObject, ADisabledObjectStillRaisesItsPlaybackEvents) {
  MovieFixture f({"Enabled=No"});
  ASSERT_FALSE(f.movie->isEnabled());
  gLast->onLoaded();
  gLast->isPlaying = false;  // the movie came to its end
  QTest::qWait(250);
  EXPECT_EQ(vars().valueOf("[loaded]"), "yes");
  EXPECT_EQ(vars().valueOf("[done]"), "1");
  run("FlashPlay \"M\" \"\"");
  run("FlashStop \"M\"");
  QTest::qWait(50);
  EXPECT_EQ(vars().valueOf("[cancel]"), "1");
}

TEST(FlashObject, ObjectCommandsReachThePlayer) {
  MovieFixture f({});
  // Taken before RefreshObject so the new player can be counted.
  const int made = gMade;
  run("GetObjectHandle \"M\" \"[h]\"");
  EXPECT_NE(vars().valueOf("[h]"), "0");
  run("FocusObject \"M\"");
  EXPECT_EQ(vars().valueOf("[LastError]"), "");
  // RefreshObject makes the player again and loads the movie again.
  run("RefreshObject \"M\"");
  EXPECT_EQ(gMade, made + 1);
  // The count is one because the log belongs to the new player, which starts empty.
  EXPECT_EQ(gLast->count("load"), 1);
  EXPECT_TRUE(gLast->isPlaying);
  // SetObjectFileName loads the new movie on the shown page.
  run("SetObjectFileName \"M\" \"" + f.file + "x\"");
  QTest::qWait(20);
  EXPECT_FALSE(f.movie->IsOpen()) << "a missing file leaves the object empty";
}

TEST(FlashObject, LeavingThePageDiscardsThePlayer) {
  MovieFixture f({});
  ASSERT_NE(f.movie->player(), nullptr);
  // Index 2 is page Dos; leaving Uno drops the player and closes the movie.
  f.s->pub.pages.setPageIndex(2);
  EXPECT_EQ(f.movie->player(), nullptr);
  EXPECT_FALSE(f.movie->IsOpen());
  run("FlashPlay \"M\" \"\"");  // nothing to play: no failure
  EXPECT_EQ(vars().valueOf("[LastError]"), "");
  f.s->pub.pages.setPageIndex(1);
  // Returning to Uno needs a refresh before the player is made and the movie loaded again.
  f.s->pub.pages.sendRefresh();
  ASSERT_NE(f.movie->player(), nullptr);
  EXPECT_TRUE(f.movie->IsOpen());
}

TEST(FlashObject, WithoutAPlayerCommandsDoNothingAndGetVarIsEmpty) {
  MovieFixture f({}, false);
  EXPECT_EQ(f.movie->player(), nullptr);
  EXPECT_EQ(f.movie->playerWidget(), nullptr);
  vars().set("[got]", "old");
  for (const char* line : {"FlashPlay \"M\" \"Loop\"", "FlashPause \"M\"", "FlashStop \"M\"", "FlashRewind \"M\"",
                           "FlashGotoFrame \"M\" \"3\"", "FlashForward \"M\"", "FlashSetVar \"M\" \"x\" \"1\"",
                           "FlashGetVar \"M\" \"x\" \"[got]\"", "RefreshObject \"M\""}) {
    run(line);
    EXPECT_EQ(vars().valueOf("[LastError]"), "") << line;
  }
  // Without a player FlashGetVar empties [got] rather than keeping "old".
  EXPECT_EQ(vars().valueOf("[got]"), "");
  run("GetObjectHandle \"M\" \"[h]\"");
  EXPECT_EQ(vars().valueOf("[h]"), "0");
  QTest::qWait(200);
  EXPECT_EQ(vars().valueOf("[cancel]"), "");
  EXPECT_EQ(vars().valueOf("[done]"), "");
}

// The players started ahead when a publication is initialised: as many as its busiest page
// shows at once (its own movies, those in its containers and groups, and the master page's
// when it shows it); a publication without movies starts none.
TEST(FlashObject, APublicationStartsAsManyPlayersAsItsBusiestPageShows) {
  const std::string movie = "ObjectType=22\r\nW=10\r\nH=10\r\n";
  const std::string box = "ObjectType=5\r\nW=10\r\nH=10\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> started;
  };
  // The warm-up is asked once with the busiest page's count. Master case: Uno 1+1=2, Dos 2+1=3, so
  // 3. Hidden master: Uno 3, Dos 1+1=2, so 3. Container: 1 on the page + 1 in C + 1 in G = 3.
  const std::vector<Case> cases = {
      {"no movies", "NewPage=Uno\r\n" + box + "NewPage=Dos\r\n" + box, {}},
      {"one page", "NewPage=Uno\r\n" + movie + movie + "NewPage=Dos\r\n" + movie, {2}},
      {"master page counts on each page showing it",
       "MasterPage\r\n" + movie + "NewPage=Uno\r\n" + movie + "NewPage=Dos\r\n" + movie + movie, {3}},
      {"a page hiding the master page",
       "MasterPage\r\n" + movie + "NewPage=Uno\r\nShowMasterPage=No\r\n" + movie + movie + movie +
           "NewPage=Dos\r\n" + movie,
       {3}},
      {"movies in a container and a group",
       "NewPage=Uno\r\n" + movie + "ObjectType=21\r\nName=C\r\nW=50\r\nH=50\r\nContainerBegin\r\n" + movie +
           "ObjectType=20\r\nName=G\r\nGroupBegin\r\n" + movie + "GroupEnd\r\nContainerEnd\r\n",
       {3}},
  };
  for (const Case& c : cases) {
    std::vector<int> started;
    // Records every count the publication asks to warm up; no call leaves the list empty.
    setFlashPlayerWarmUp([&started](int players) { started.push_back(players); });
    {
      // Scoped so the publication is gone before the warm-up hook is reset.
      ShownPublication s(c.text);
      EXPECT_EQ(started, c.started) << c.what;
    }
    setFlashPlayerWarmUp(nullptr);
  }
}
