// Linked articles: frames on several pages naming one file (any case) form a chain the text
// flows through; bursts of changes reflow once; fields keeping their length change in place;
// jumps find the frame holding a bookmark; frames freed while a reflow pauses are left alone.
#include "demo_files.h"
#include "pages_fixture.h"

#include "objects/object_commands.h"
#include "richtext/document.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QFile>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextDocument>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Twenty numbered paragraphs; paragraph 6 shows [score], paragraph 14 holds the bookmark End.
QByteArray chainRtf() {
  // Builds twenty paragraphs, "para0" to "para19", at 12-point size, so paragraphsOf can tell
  // where each frame's share starts and ends.
  QByteArray rtf = "{\\rtf1\\fs24 ";
  for (int i = 0; i < 20; ++i) {
    rtf += "para" + QByteArray::number(i);
    if (i == 6) rtf += " score [score] pts";
    // The bookmark surrounds the word "here", which the jump tests search for to find the frame
    // holding it.
    if (i == 14) rtf += " {\\*\\bkmkstart End}here{\\*\\bkmkend End}";
    rtf += "\\par ";
  }
  return rtf + "}";
}

// A frame record on its own page: W x H at (0,0) reading the file.
// Writes the text as "story.rtf" in the folder; returns its path.
std::string writeStory(const QTemporaryDir& dir, const QByteArray& text) {
  // A failed open is reported through EXPECT_TRUE; the path is still returned.
  QFile f(dir.filePath("story.rtf"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  return dir.filePath("story.rtf").toStdString();
}

// Each c_str() points into a temporary that lives until the end of this full expression, long
// enough for crlf to copy it.
std::string framePage(const char* page, const char* name, const std::string& file, int h = 100) {
  return crlf({("NewPage=" + std::string(page)).c_str(), "ObjectType=24", ("Name=" + std::string(name)).c_str(), "X=0",
               "Y=0", "W=200", ("H=" + std::to_string(h)).c_str(), "LineWidth=0", "FontSize=12",
               ("FileName=" + file).c_str()});
}

struct Chain {
  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<ShownPublication> shown;

  // Frames A, B, C on pages 1, 2 and 3; B names the file in capitals.
  explicit Chain(int heightA = 100) {
    path = writeStory(dir, chainRtf());
    // Drops the trailing 9 characters, "story.rtf", and appends the upper-case name, so frame B
    // reaches the same file under another case.
    const std::string upper = path.substr(0, path.size() - 9) + "STORY.RTF";
    // The callback runs before the pages are read, so paragraph 6 already shows "score 5 pts" when
    // the chain first pours.
    shown = std::make_unique<ShownPublication>(
        framePage("P1", "A", path, heightA) + framePage("P2", "B", upper) + framePage("P3", "C", path), 1, 200, 100,
        shell::LoadOptions{}, [](ShownPublication& p) { p.rt.vars().set("[score]", "5"); });
  }
  TFolvaneLinkedArticle* frame(const char* name) {
    return static_cast<TFolvaneLinkedArticle*>(shown->find(name));
  }
};

// The number of the first and of the last "paraN" in a frame's text (-1 when it has none).
std::pair<int, int> paragraphsOf(const std::string& text) {
  int first = -1, last = -1;
  for (std::size_t at = text.find("para"); at != std::string::npos; at = text.find("para", at + 4)) {
    // atoi reads the digits right after "para", and the search resumes 4 characters later so the
    // same match is not found again.
    const int n = std::atoi(text.c_str() + at + 4);
    if (first < 0) first = n;
    last = n;
  }
  return {first, last};
}

// The expectations describe the chain after loading. A, B and C are linked in page order and
// poured once. Only the shown page holds a live document; the other frames keep their share as
// rich text in Txt. Each share starts at the paragraph after the previous frame's last one.
TEST(LinkedArticle, TextFlowsFromFrameToFrameAcrossPages) {
  Chain c;
  TFolvaneLinkedArticle *a = c.frame("A"), *b = c.frame("B"), *cc = c.frame("C");
  ASSERT_TRUE(a && b && cc);
  EXPECT_EQ(a->LinkPrev(), nullptr);
  EXPECT_EQ(a->LinkNext(), b);
  EXPECT_EQ(b->LinkNext(), cc);
  EXPECT_EQ(cc->LinkPrev(), b);
  EXPECT_EQ(cc->LinkNext(), nullptr);
  EXPECT_EQ(a->reflowCount(), 1);
  ASSERT_NE(a->document(), nullptr);  // page 1 is shown
  EXPECT_EQ(b->document(), nullptr);
  EXPECT_NE(b->Txt().find("{\\rtf1"), std::string::npos);  // off screen the share is rich text
  const auto pa = paragraphsOf(a->frameText()), pb = paragraphsOf(b->frameText()), pc = paragraphsOf(cc->frameText());
  EXPECT_EQ(pa.first, 0);
  EXPECT_GT(pa.second, 1);
  EXPECT_EQ(pb.first, pa.second + 1) << b->frameText();
  EXPECT_EQ(pc.first, pb.second + 1) << cc->frameText();
  EXPECT_LT(pc.second, 19);  // the rest of the text is not shown
  // Every share fits its frame.
  for (TFolvaneLinkedArticle* f : {a, b, cc}) {
    // Showing each frame's page in turn gives it a document whose height can be checked against
    // its text area.
    c.shown->view->changeTo(c.shown->pub.pages.indexOf(f == a ? "P1" : f == b ? "P2" : "P3"));
    ASSERT_NE(f->document(), nullptr) << f->Name();
    EXPECT_LE(f->document()->size().height(), f->textArea().height()) << f->Name();
  }
}

// Entering B's page builds its document from the kept share, and leaving drops it again. The
// share's text is expected unchanged both ways, and no reflow is counted.
TEST(LinkedArticle, ShareSurvivesLeavingAndEnteringItsPage) {
  Chain c;
  TFolvaneLinkedArticle* b = c.frame("B");
  const std::string before = b->frameText();
  c.shown->view->changeTo(2);
  ASSERT_NE(b->document(), nullptr);
  EXPECT_EQ(richtext::plainText(*b->document()), before);
  EXPECT_TRUE(b->Txt().empty() || b->Txt().find("{\\rtf1") == 0);
  c.shown->view->changeTo(1);
  EXPECT_EQ(b->document(), nullptr);
  EXPECT_EQ(b->frameText(), before);
  EXPECT_EQ(c.frame("A")->reflowCount(), 1);  // page changes pour nothing again
}

// Frame A starts 60 high. Four changes in a row are counted as pending, but none pours until
// events run. Then a single reflow lets A hold more, and B continues at the next paragraph.
TEST(LinkedArticle, BurstOfChangesReflowsOnce) {
  Chain c(60);
  TFolvaneLinkedArticle *a = c.frame("A"), *b = c.frame("B");
  const int lastBefore = paragraphsOf(a->frameText()).second;
  a->resize(200, 80);
  a->resize(200, 100);
  a->SetLineWidth(2);
  a->resize(200, 140);
  EXPECT_EQ(a->pendingReflows(), 4);
  EXPECT_EQ(a->reflowCount(), 1);
  QApplication::processEvents();
  EXPECT_EQ(a->pendingReflows(), 0);
  EXPECT_EQ(a->reflowCount(), 2);
  const int lastAfter = paragraphsOf(a->frameText()).second;
  EXPECT_GT(lastAfter, lastBefore);
  EXPECT_EQ(paragraphsOf(b->frameText()).first, lastAfter + 1);
  // The same size again asks for nothing.
  a->resize(200, 140);
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 2);
}

// The holder is whichever frame shows the score. "7" keeps the field's length, so the text changes
// in place without a reflow, and an off-screen holder gets new rich text.
TEST(LinkedArticle, FieldKeepingItsLengthChangesInPlace) {
  Chain c;
  TFolvaneLinkedArticle *a = c.frame("A"), *holder = nullptr;
  for (const char* n : {"A", "B", "C"})
    if (c.frame(n)->frameText().find("score 5 pts") != std::string::npos) holder = c.frame(n);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(a->fieldState(), 0);
  const std::string rtfBefore = holder->Txt();
  auto& vars = shownRuntime().vars();
  vars.set("[score]", "7");
  c.shown->pub.pages.broadcastVarChanged("[SCORE]", "7", true);
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 1);
  EXPECT_NE(holder->frameText().find("score 7 pts"), std::string::npos);
  if (holder != a) EXPECT_NE(holder->Txt(), rtfBefore);  // written back off screen
  // A longer value moves text between frames: one reflow.
  vars.set("[score]", "123456789 123456789 123456789 123456789 123456789");
  // The broadcast value is "x", yet the frames show the long value: they read the variable from
  // the runtime, not from the broadcast argument.
  c.shown->pub.pages.broadcastVarChanged("[SCORE]", "x", true);
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 2);
  std::string all;
  for (const char* n : {"A", "B", "C"}) all += c.frame(n)->frameText();
  EXPECT_NE(all.find("score 123456789"), std::string::npos);
}

// JumpTo returns true at once but only posts the showing, so the handler runs after events. An
// unknown bookmark returns false and posts nothing. A second chain's jump goes to that chain's own
// handler only.
TEST(LinkedArticle, JumpFindsTheFrameHoldingTheBookmark) {
  Chain c;
  std::vector<std::string> shownNames;
  c.shown->pub.pages.showObject = [&](std::string_view n) { shownNames.emplace_back(n); };
  TFolvaneLinkedArticle* a = c.frame("A");
  std::string holder;
  for (const char* n : {"A", "B", "C"})
    if (c.frame(n)->frameText().find("here") != std::string::npos) holder = n;
  ASSERT_FALSE(holder.empty());
  EXPECT_NE(holder, "A");
  EXPECT_TRUE(a->JumpTo("end"));  // any case
  EXPECT_TRUE(shownNames.empty());  // posted
  QApplication::processEvents();
  EXPECT_EQ(shownNames, std::vector<std::string>{holder});
  EXPECT_FALSE(c.frame("C")->JumpTo("nowhere"));
  QApplication::processEvents();
  EXPECT_EQ(shownNames.size(), 1u);
  // A frame of another publication's pages shows its object through that publication's handler.
  Chain other;
  std::vector<std::string> otherShown;
  other.shown->pub.pages.showObject = [&](std::string_view n) { otherShown.emplace_back(n); };
  ASSERT_TRUE(other.frame("A")->JumpTo("end"));
  QApplication::processEvents();
  EXPECT_EQ(shownNames.size(), 1u);
  EXPECT_EQ(otherShown, std::vector<std::string>{holder});
}

// A progress display whose steps run what a script might run while a reflow pauses.
struct ScriptedProgress : ChainProgress {
  // Lets a test run arbitrary code at each progress step, in the middle of a pour.
  std::function<void()> atStep;
  void step() override {
    if (atStep) atStep();
  }
};

// For each case, the named frame is deleted at the first progress step of LoadText(true). A
// QPointer tracks whether A itself went. When A survives, the chain still starts at para0. A later
// LoadText(false) brings the count to 3: the load, the paused reflow and this one.
TEST(LinkedArticle, FramesFreedWhileAReflowPausesAreLeftAlone) {
  struct Case {
    const char* freed;
    bool firstSurvives;
  };
  for (const Case& k : {Case{"C", true}, Case{"B", true}, Case{"A", false}}) {
    Chain c;
    TFolvaneLinkedArticle* victim = c.frame(k.freed);
    QPointer<TFolvaneLinkedArticle> a = c.frame("A");
    setChainProgressMaker([&](int) {
      auto p = std::make_unique<ScriptedProgress>();
      // The lambda holds victim by reference and clears it, so the test can see that the step ran.
      p->atStep = [&] { delete victim; victim = nullptr; };
      return p;
    });
    a->LoadText(true);
    setChainProgressMaker(nullptr);
    EXPECT_EQ(victim, nullptr) << k.freed;
    EXPECT_EQ(!a.isNull(), k.firstSurvives) << k.freed;
    if (a) {
      EXPECT_EQ(paragraphsOf(a->frameText()).first, 0) << k.freed;
      a->LoadText(false);  // the chain still pours
      EXPECT_EQ(a->reflowCount(), 3) << k.freed;
    }
  }
}

// The nested LoadText at the first step does not pour inside the running reflow. It is expected to
// run once from the event loop, bringing the count from 2 to 3.
TEST(LinkedArticle, ReflowAskedForWhilePouringRunsOnceAfterwards) {
  Chain c;
  TFolvaneLinkedArticle* a = c.frame("A");
  int steps = 0;
  setChainProgressMaker([&](int) {
    auto p = std::make_unique<ScriptedProgress>();
    p->atStep = [&] {
      if (++steps == 1) a->LoadText(false);  // nested: remembered, not run inside
    };
    return p;
  });
  a->LoadText(false);
  EXPECT_EQ(a->reflowCount(), 2);
  setChainProgressMaker(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 3);
  EXPECT_EQ(paragraphsOf(a->frameText()).first, 0);
}

}  // namespace

namespace {

// The script-like page change at the first step switches to page 3. C must then show exactly its
// previous share, and A's document is dropped.
TEST(LinkedArticle, FrameShownWhileAReflowPausesGetsItsShare) {
  Chain c;
  TFolvaneLinkedArticle* a = c.frame("A");
  const std::string before = c.frame("C")->frameText();
  setChainProgressMaker([&](int) {
    auto p = std::make_unique<ScriptedProgress>();
    p->atStep = [&] { c.shown->view->changeTo(3); };  // a script's page change at the first overflow
    return p;
  });
  a->LoadText(false);
  setChainProgressMaker(nullptr);
  TFolvaneLinkedArticle* cc = c.frame("C");
  ASSERT_NE(cc->document(), nullptr);
  EXPECT_EQ(richtext::plainText(*cc->document()), before);
  EXPECT_EQ(a->document(), nullptr);
  EXPECT_EQ(paragraphsOf(a->frameText()).first, 0);
}

}  // namespace

namespace {

// Dark pixels (text) of img inside r.
int darkCount(const QImage& img, const QRect& r) {
  // Clamps the rectangle to the image so translated areas near the edges read no pixels outside
  // it.
  int n = 0;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

TEST(Demo, ColumnsPageFlowsItsTextThroughTwoFrames) {
  std::vector<std::string> shownNames;
  // The callback runs before loading: [Visits] is set so the text can show 3, and the image cache
  // reads the demo's files.
  ShownPublication s(demoText(), 1, 640, 480, shell::LoadOptions{}, [](ShownPublication& p) {
    p.rt.vars().set("[Visits]", "3");
    p.images.setFiles(std::make_shared<DemoFiles>());
  });
  s.pub.pages.showObject = [&](std::string_view n) { shownNames.emplace_back(n); };
  auto& vars = s.rt.vars();
  const int page = s.pub.pages.indexOf("Columnas");
  ASSERT_GT(page, 0);
  EXPECT_GT(s.pub.pages.indexOf("Final"), page);
  s.view->changeTo(page);
  auto* left = static_cast<TFolvaneLinkedArticle*>(s.find("ColIzq"));
  auto* right = static_cast<TFolvaneLinkedArticle*>(s.find("ColDer"));
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->LinkNext(), right);
  ASSERT_NE(left->document(), nullptr);
  ASSERT_NE(right->document(), nullptr);
  const std::string l = left->frameText(), r = right->frameText();
  EXPECT_EQ(l.rfind("Columnas enlazadas.", 0), 0u) << l;
  EXPECT_NE(l.find("Has visto 3 p\xe1ginas."), std::string::npos) << l;
  EXPECT_EQ(r.find("Columnas enlazadas."), std::string::npos);
  EXPECT_NE(r.find("Cierre: fin del texto en columnas."), std::string::npos) << r;
  const QImage img = s.grab();
  for (TFolvaneLinkedArticle* f : {left, right})
    EXPECT_GT(darkCount(img, f->textArea().translated(f->pagePosition())), 500) << f->Name();

  // The link in the first column finds the bookmark in the second.
  QTest::mouseClick(left, Qt::LeftButton, {}, left->textArea().topLeft() + pointInDocument(left->document(), "Ir al cierre"));
  QApplication::processEvents();
  EXPECT_EQ(shownNames, std::vector<std::string>{"ColDer"});

  // A shorter first column hands more text on; the end no longer fits.
  const int before = left->reflowCount();
  // A narrower, shorter first column holds less text, so its share shrinks and the closing text no
  // longer fits in the second column.
  left->resize(270, 120);  // what the page's button does
  QApplication::processEvents();
  EXPECT_EQ(left->reflowCount(), before + 1);
  EXPECT_LT(left->frameText().size(), l.size());
  EXPECT_EQ(right->frameText().find("Cierre:"), std::string::npos);
  // Saves a screenshot only when the environment variable names a folder.
  const QString shots = qEnvironmentVariable("RIVAZE_DEMO_SHOTS");
  if (!shots.isEmpty()) s.grab().save(shots + "/columns.png");
}

}  // namespace

namespace {

// A main window that only notes the pages it was asked to show.
struct PageHost : script::ScriptHost {
  std::vector<int> shown;
  // Records page indices instead of changing pages, so the test can check which page a command
  // asked for.
  void gotoPage(int index) override { shown.push_back(index); }
};

TEST(LinkedArticle, CommandsReachTheWholeChain) {
  Chain c;
  auto& rt = shownRuntime();
  PageHost host;
  rt.setHost(&host);
  TFVPageList& pages = c.shown->pub.pages;
  bindObjectCommands(rt, &pages);
  bindArticleCommands(rt, &pages);
  // Undoes the bindings and the host on every exit from the test, including an ASSERT's early
  // return.
  struct Unbind {
    script::ScriptRuntime& rt;
    ~Unbind() {
      bindObjectCommands(rt, nullptr);
      bindArticleCommands(rt, nullptr);
      rt.setHost(nullptr);
    }
  } unbind{rt};
  auto run = [&](const std::string& line) {
    script::runScript(rt, line, "P", script::kFlagSynchronous, 0);
    QApplication::processEvents();
  };
  TFolvaneLinkedArticle *a = c.frame("A"), *b = c.frame("B"), *cc = c.frame("C");
  int holderPage = 0;
  for (const char* n : {"A", "B", "C"})
    if (c.frame(n)->frameText().find("here") != std::string::npos) holderPage = pages.findObject(n).page;
  ASSERT_GT(holderPage, 1);

  // The bookmark name matches in any case. The host is asked for the holder's page. A missing
  // bookmark asks for nothing, and an unknown object puts the runtime's message for that code into
  // [LastError].
  run("ArticleJumpTo \"B\" \"END\"");
  EXPECT_EQ(host.shown, std::vector<int>{holderPage});
  run("ArticleJumpTo \"B\" \"missing\"");
  EXPECT_EQ(host.shown.size(), 1u);
  run("ArticleJumpTo \"Nobody\" \"END\"");
  EXPECT_NE(rt.vars().valueOf("[LastError]").find(script::message(251)), std::string::npos);

  // Another file: every frame takes it and the chain pours it.
  QFile other(c.dir.filePath("other.rtf"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(QByteArray(chainRtf()).replace("para", "other"));
  other.close();
  const std::string otherPath = c.dir.filePath("other.rtf").toStdString();
  // Naming a file on C, the last frame, changes it for every frame, and the chain pours the new
  // text once.
  run("SetObjectFileName \"C\" \"" + otherPath + "\"");
  for (TFolvaneLinkedArticle* f : {a, b, cc}) EXPECT_EQ(f->TextFile, otherPath) << f->Name();
  EXPECT_EQ(a->reflowCount(), 2);
  EXPECT_EQ(a->frameText().rfind("other0", 0), 0u) << a->frameText();
  EXPECT_NE(b->frameText().find("other"), std::string::npos);
  EXPECT_EQ(b->frameText().find("para"), std::string::npos);

  // A font for the chain: the first frame's goes to every frame, overriding the file's.
  auto count = [](const std::string& t) {
    int n = 0;
    for (std::size_t at = t.find("other"); at != std::string::npos; at = t.find("other", at + 1)) ++n;
    return n;
  };
  const int heldBefore = count(a->frameText());
  // The font set on A goes to every frame and overrides the file's own formatting, including bold
  // on the first character. The larger letters leave fewer paragraphs in A.
  run("SetObjectFont \"A\" \"\" \"DejaVu Serif\" \"20\" \"Bold\"");
  EXPECT_EQ(a->reflowCount(), 3);
  for (TFolvaneLinkedArticle* f : {a, b, cc}) {
    EXPECT_TRUE(f->OverrideFont) << f->Name();
    EXPECT_EQ(f->objectFont().family(), QStringLiteral("DejaVu Serif")) << f->Name();
  }
  ASSERT_NE(a->document(), nullptr);
  EXPECT_TRUE(a->document()->begin().begin().fragment().charFormat().font().bold());
  // Bigger letters: each frame holds fewer paragraphs.
  EXPECT_LT(count(a->frameText()), heldBefore);

  // Refreshing any frame and resizing A each add one reflow, counted on A.
  run("RefreshObject \"B\"");
  EXPECT_EQ(a->reflowCount(), 4);
  run("SizeObject \"A\" \"200\" \"300\"");
  EXPECT_EQ(a->reflowCount(), 5);
}

}  // namespace

namespace {

// Uses a context, publication and view of its own, not shown. The zero-delay timer must not fire
// while the chains are built, so building must not spin the event loop. Progress is created for 2
// frames and steps once. Frames 40 high leave B starting at para2. A second build finds nothing
// new and returns 0.
TEST(LinkedArticle, BuildingTheChainsRunsNothingThatWaits) {
  QTemporaryDir dir;
  const std::string path = writeStory(dir, chainRtf());
  ensureApp();
  // What the objects reach: a runtime and a cache of their own.
  script::ScriptRuntime rt;
  ImageCache images;
  ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  ASSERT_TRUE(shell::loadPublicationText(pub, framePage("P1", "A", path, 40) + framePage("P2", "B", path, 40)).ok);
  QWidget window;
  auto* view = new shell::PageView(pub.pages, &window);
  view->resize(200, 100);
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });  // the start of a publication waits like this
  int steps = 0;
  setChainProgressMaker([&](int frames) {
    EXPECT_EQ(frames, 2);
    auto p = std::make_unique<ScriptedProgress>();
    p->atStep = [&] { ++steps; };
    return p;
  });
  EXPECT_EQ(buildArticleChains(pub.pages), 1);
  setChainProgressMaker(nullptr);
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(ran);
  auto* b = static_cast<TFolvaneLinkedArticle*>(pub.pages.findObject("B").object);
  EXPECT_EQ(paragraphsOf(b->frameText()).first, 2);
  EXPECT_EQ(buildArticleChains(pub.pages), 0);  // built once
  QApplication::processEvents();
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

TEST(LinkedArticle, FramesOnTheShownPageShowTheirNewShares) {
  QTemporaryDir dir;
  // The file's colour table makes the text red, so the grab can show whether B repaints with its
  // new share.
  const std::string file = "FileName=" + writeStory(dir, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\fs28 L0\\par L1\\par L2\\par L3\\par L4\\par L5\\par }");
  ShownPublication s(crlf({"NewPage=P", "PageColor=16777215", "ObjectType=24", "Name=A", "X=0", "Y=0", "W=200",
                           "H=200", "LineWidth=0", "FillColor=16777215", "FontSize=14", file.c_str(), "ObjectType=24",
                           "Name=B", "X=0", "Y=210", "W=200", "H=200", "LineWidth=0", "FillColor=16777215",
                           "FontSize=14", file.c_str()}),
                     1, 200, 420);
  auto* a = static_cast<TFolvaneLinkedArticle*>(s.find("A"));
  auto* b = static_cast<TFolvaneLinkedArticle*>(s.find("B"));
  EXPECT_EQ(b->frameText(), "");
  // Shrinking A to 50 leaves it "L0" and "L1", and B, empty before, now starts at L2. Red pixels
  // in B's area show that the visible frame repainted.
  a->resize(200, 50);
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 2);
  EXPECT_EQ(a->frameText(), "L0\r\nL1");
  EXPECT_EQ(b->frameText().rfind("L2\r\nL3", 0), 0u) << b->frameText();
  const QImage img = s.grab();
  int red = 0;
  for (int y = 210; y < 300; ++y)
    for (int x = 0; x < 200; ++x)
      if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() < 80) ++red;
  EXPECT_GT(red, 50);
}

}  // namespace

namespace {

TEST(LinkedArticle, FileNamedByAVariableReloadsWhenItChanges) {
  QTemporaryDir dir;
  for (const char* n : {"1", "2"}) {
    QFile f(dir.filePath(QStringLiteral("story%1.rtf").arg(n)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(chainRtf()).replace("para", QByteArray("file") + n + "p"));
  }
  // Both frames name the file through [storyNo]. The value set before loading picks story1.rtf.
  const std::string file = dir.filePath("story").toStdString() + "[storyNo].rtf";
  ShownPublication s(framePage("P1", "A", file) + framePage("P2", "B", file), 1, 200, 100, shell::LoadOptions{},
                     [](ShownPublication& p) { p.rt.vars().set("[storyNo]", "1"); });
  auto& vars = s.rt.vars();
  auto* a = static_cast<TFolvaneLinkedArticle*>(s.find("A"));
  auto* b = static_cast<TFolvaneLinkedArticle*>(s.find("B"));
  ASSERT_EQ(a->LinkNext(), b);
  EXPECT_EQ(a->frameText().rfind("file1p0", 0), 0u) << a->frameText();
  // Changing the variable makes both frames ask for a reload, which is expected to come to one
  // reflow with the text of story2.rtf.
  vars.set("[storyNo]", "2");
  s.pub.pages.broadcastVarChanged("[STORYNO]", "2", true);  // both frames ask: one reflow
  QApplication::processEvents();
  EXPECT_EQ(a->reflowCount(), 2);
  EXPECT_EQ(a->frameText().rfind("file2p0", 0), 0u) << a->frameText();
  EXPECT_NE(b->frameText().find("file2p"), std::string::npos) << b->frameText();
}

}  // namespace
