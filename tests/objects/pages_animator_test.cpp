// The animator: loops with and without rewind and the done script once, freezing and going on
// from the frozen frame, missing files, AutoSizing with the border, the page rules and the
// commands GIFPlay and GIFStop.
#include "pages_fixture.h"

#include "objects/animator.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

const QRgb kColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(0, 255, 255),
                         qRgb(255, 0, 255), qRgb(255, 255, 255)};

// LZW codes of width 4 (minimum code size 3) that are all literals: a clear code every four
// literals keeps the width.
std::vector<std::uint8_t> literalLzw(const std::vector<int>& pixels) {
  std::vector<int> codes = {8};
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i && i % 4 == 0) codes.push_back(8);
    codes.push_back(pixels[i]);
  }
  codes.push_back(9);
  std::vector<std::uint8_t> bytes;
  unsigned acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= unsigned(c) << bits;
    bits += 4;
    while (bits >= 8) {
      bytes.push_back(std::uint8_t(acc & 0xff));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) bytes.push_back(std::uint8_t(acc));
  std::vector<std::uint8_t> out = {3, std::uint8_t(bytes.size())};
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.push_back(0);
  return out;
}

// A w x h GIF of n frames, frame i all of colour i, each shown for delayCs hundredths.
QByteArray animation(int n, int w, int h, int delayCs) {
  std::vector<std::uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(w), 0, std::uint8_t(h), 0, 0x82, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const QRgb c = kColours[i % 7];
    d.insert(d.end(), {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
  }
  for (int i = 0; i < n; ++i) {
    d.insert(d.end(), {0x21, 0xf9, 4, 0, std::uint8_t(delayCs), 0, 0, 0});
    d.insert(d.end(), {0x2c, 0, 0, 0, 0, std::uint8_t(w), 0, std::uint8_t(h), 0, 0});
    const auto lzw = literalLzw(std::vector<int>(std::size_t(w * h), i % 7));
    d.insert(d.end(), lzw.begin(), lzw.end());
  }
  d.push_back(0x3b);
  return QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
}

struct AnimatorFixture {
  QTemporaryDir dir;
  std::unique_ptr<ShownPublication> s;
  TFolvaneAnimator* anim = nullptr;
  // Page Uno holds animator A of a 5-frame 6 x 4 animation (frames 30 ms apart), page Dos
  // nothing; [done] counts the done scripts.
  explicit AnimatorFixture(std::initializer_list<std::string> keys, int frames = 5, const char* file = "a.gif") {
    QFile f(dir.filePath("a.gif"));
    f.open(QIODevice::WriteOnly);
    f.write(animation(frames, 6, 4, 3));
    f.close();
    std::string text = crlf({"NewPage=Uno", "ObjectType=19", "Name=A", "X=10", "Y=10", "W=50", "H=50", "LineWidth=0",
                             "FileName=" + dir.filePath(file).toStdString(), "ObjDoneAction=Math \"[done]+1\" \"0\" \"[done]\""});
    for (const std::string& k : keys) text += k + "\r\n";
    text += crlf({"NewPage=Dos"});
    s = std::make_unique<ShownPublication>(text, 1, 200, 100, shell::LoadOptions{},
                                           [](ShownPublication& p) { p.rt.vars().set("[done]", "0"); });
    bindAnimatorCommands(shownRuntime(), &s->pub.pages);
    anim = qobject_cast<TFolvaneAnimator*>(s->find("A"));
    EXPECT_NE(anim, nullptr);
    s->pub.pages.sendRefresh();
  }
  int done() { return std::atoi(shownRuntime().vars().valueOf("[done]").c_str()); }
};

void run(const std::string& line) {
  script::runScript(shownRuntime(), line, "Uno", script::kFlagSynchronous, 0);
}

}  // namespace

TEST(Animator, LoopsThenStopsOnTheFirstOrLastFrameAndRunsItsDoneScriptOnce) {
  struct Case { const char* rewind; int restingFrame; };
  for (const Case c : {Case{"No", 4}, Case{"Yes", 0}}) {
    AnimatorFixture f({"LoopTimes=3", std::string("AutoRewind=") + c.rewind});
    ASSERT_TRUE(f.anim->loaded());
    EXPECT_TRUE(f.anim->playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.anim->playing() && f.done() == 1; }, 10000)) << c.rewind;
    EXPECT_EQ(f.anim->loopsDone(), 3);
    EXPECT_EQ(f.anim->currentFrame(), c.restingFrame);
    QTest::qWait(200);
    EXPECT_EQ(f.done(), 1);
    EXPECT_EQ(f.anim->currentFrame(), c.restingFrame);
    // The frame rests on screen: its colour fills the picture.
    EXPECT_EQ(f.s->grab().pixel(12, 12), kColours[c.restingFrame]) << c.rewind;
  }
}

TEST(Animator, GifStopFreezesAndGifPlayGoesOnFromThere) {
  AnimatorFixture f({"AutoRewind=No"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.anim->currentFrame() == 2; }, 5000));
  run("GIFStop \"A\"");
  const int frozen = f.anim->currentFrame();
  EXPECT_FALSE(f.anim->animating());
  EXPECT_FALSE(f.anim->playing());
  QTest::qWait(150);
  EXPECT_EQ(f.anim->currentFrame(), frozen);
  run("GIFPlay \"A\" \"abc\"");
  EXPECT_EQ(f.anim->currentFrame(), frozen);
  EXPECT_TRUE(f.anim->animating());
  EXPECT_EQ(f.anim->LoopCount, 0);
  // With AutoRewind the stop goes back to the first frame.
  f.anim->AutoRewind = true;
  run("GIFStop \"A\"");
  EXPECT_EQ(f.anim->currentFrame(), 0);
  run("GIFPlay \"A\" \"-2\"");
  EXPECT_EQ(f.anim->LoopCount, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.done() == 1; }, 5000));
  run("GIFPlay \"Nadie\" \"1\"");
  EXPECT_EQ(shownRuntime().lastError(), "\"Nadie\"||" + script::message(251));
}

TEST(Animator, MissingFilesShowNothingAndRunNothing) {
  AnimatorFixture f({"LoopTimes=1"}, 5, "missing.gif");
  EXPECT_FALSE(f.anim->loaded());
  run("GIFPlay \"A\" \"1\"");
  QTest::qWait(100);
  EXPECT_FALSE(f.anim->playing());
  EXPECT_EQ(f.done(), 0);
}

TEST(Animator, AutoSizingTakesThePictureAndTheBorder) {
  struct Case { const char* autoSize; const char* lineWidth; QSize size; };
  const Case cases[] = {{"Yes", "LineWidth=3", {12, 10}}, {"Yes", "LineWidth=0", {6, 4}}, {"No", "LineWidth=3", {50, 50}}};
  for (const Case& c : cases) {
    AnimatorFixture f({std::string("AutoSize=") + c.autoSize, c.lineWidth});
    EXPECT_EQ(f.anim->size(), c.size) << c.autoSize << " " << c.lineWidth;
  }
}

TEST(Animator, PageRulesHoldFramesOnlyWhileShownAndWaitForAutoStart) {
  AnimatorFixture f({"AutoStart=No"});
  EXPECT_TRUE(f.anim->loaded());
  EXPECT_FALSE(f.anim->playing());
  QTest::qWait(100);
  EXPECT_EQ(f.anim->currentFrame(), 0);
  run("GIFPlay \"A\" \"0\"");
  EXPECT_TRUE(f.anim->playing());
  f.s->pub.pages.setPageIndex(2);
  EXPECT_FALSE(f.anim->loaded());
  EXPECT_FALSE(f.anim->animating());
  f.s->pub.pages.setPageIndex(1);
  f.s->pub.pages.sendRefresh();
  EXPECT_TRUE(f.anim->loaded());
  EXPECT_TRUE(f.anim->animating());  // still meant to be playing: it plays again
  // Hidden on its shown page it holds no frames; shown again it loads and plays.
  f.anim->SetVisibleState(false);
  EXPECT_FALSE(f.anim->loaded());
  f.anim->SetVisibleState(true);
  EXPECT_TRUE(f.anim->loaded());
  EXPECT_TRUE(f.anim->animating());
}
