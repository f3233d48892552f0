// The transition effects as step lists: names and speeds, every effect ending with every pixel
// new at many sizes and speeds (including sizes where the growth or the fold would be 0), and
// the areas and waits of the effects' rows.
#include "effects/player.h"
#include "effects/steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace rivaze::effects;

namespace {

void ensureApp() {
  static int argc = 1;
  static char name[] = "test_effects";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

QImage solid(int w, int h, QRgb c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

QImage gradient(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, 200));
  return img;
}

// The picture after all steps, starting from the old one.
QImage play(const std::vector<Step>& steps, const QImage& before, const QImage& after) {
  QImage canvas = before.copy();
  for (const Step& st : steps) applyStep(canvas, before, after, st);
  return canvas;
}

int pixelsDiffering(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The clip rectangles of a step list's copies, as one rectangle each.
std::vector<QRect> clipBounds(const std::vector<Step>& steps) {
  std::vector<QRect> out;
  for (const Step& st : steps) out.push_back(st.clip.boundingRect());
  return out;
}

}  // namespace

TEST(EffectNames, AnyCaseFindsTheNumberOthersAreUnknown) {
  for (int i = 0; i < kEffectCount; ++i) {
    std::string lower(effectName(i)), upper(effectName(i));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(effectIndex(lower), i) << lower;
    EXPECT_EQ(effectIndex(upper), i) << upper;
  }
  EXPECT_EQ(effectIndex("Page Turn"), kPageTurn);
  for (const char* other : {"", "Wipe", "PageTurn", "Fade ", "Sparkle"}) EXPECT_EQ(effectIndex(other), kUnknown) << other;
}

TEST(EffectNames, SpeedTextsAreClampedIntegersOrFive) {
  struct Case { const char* text; int speed; };
  const Case cases[] = {{"abc", 5}, {"", 5}, {"20", 10}, {"-3", 0}, {"7", 7}, {"0", 0}, {"10", 10},
                        {"3.5", 5}, {"99999999999999999999", 10}, {"-99999999999999999999", 0}, {" 4 ", 4}};
  for (const Case& c : cases) EXPECT_EQ(parseSpeed(c.text), c.speed) << c.text;
}

// Every effect, at ordinary sizes and at the limits (lower than a step, narrower than a
// fold), ends with every pixel new and takes a bounded number of steps.
TEST(EffectSteps, EveryEffectEndsWithEveryPixelNew) {
  const QSize sizes[] = {{64, 48}, {37, 5}, {5, 37}, {1, 1}, {13, 9}, {200, 150}, {2, 300}, {301, 3}};
  for (const QSize size : sizes) {
    const QImage before = solid(size.width(), size.height(), qRgb(255, 0, 0));
    const QImage after = gradient(size.width(), size.height());
    for (int effect = 0; effect < kEffectCount; ++effect)
      for (int speed : {0, 5, 10})
        for (int direction : {1, -1}) {
          const auto steps = planEffect(effect, size.width(), size.height(), speed, direction, 7);
          ASSERT_FALSE(steps.empty());
          ASSERT_LT(steps.size(), 100000u);
          EXPECT_EQ(pixelsDiffering(play(steps, before, after), after), 0)
              << effectName(effect) << " " << size.width() << "x" << size.height() << " s" << speed << " d" << direction;
        }
  }
}

TEST(EffectSteps, UnknownNoneAndEmptyAreOneCopy) {
  for (int effect : {int(kNone), int(kUnknown), 99, int(kTransparent)}) {
    const auto steps = planEffect(effect, 50, 40, 5);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, StepKind::Copy);
    EXPECT_EQ(steps[0].clip, QRegion(0, 0, 50, 40));
    EXPECT_EQ(steps[0].delay, 0);
  }
}

TEST(EffectSteps, TransparentCopiesOnlyInsideItsRegion) {
  const QRegion clip(QRect(5, 5, 10, 10), QRegion::Ellipse);
  const auto steps = planEffect(kTransparent, 30, 30, 5, 0, 1, clip);
  const QImage before = solid(30, 30, qRgb(255, 0, 0)), after = solid(30, 30, qRgb(0, 0, 255));
  const QImage out = play(steps, before, after);
  EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 255));
  EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(out.pixel(29, 29), qRgb(255, 0, 0));
}

TEST(EffectSteps, WipesMoveOneStepAtATimeWithTheSlideDelay) {
  struct Case { int effect; std::vector<QRect> clips; };
  // 30 x 10 at speed 5: a step of 9 pixels, 7 ms between steps.
  const Case cases[] = {
      {kWipeRight, {{0, 0, 9, 10}, {0, 0, 18, 10}, {0, 0, 27, 10}, {0, 0, 30, 10}}},
      {kWipeLeft, {{21, 0, 9, 10}, {12, 0, 18, 10}, {3, 0, 27, 10}, {0, 0, 30, 10}}},
  };
  for (const Case& c : cases) {
    const auto steps = planEffect(c.effect, 30, 10, 5);
    EXPECT_EQ(clipBounds(steps), c.clips) << effectName(c.effect);
    for (const Step& st : steps) EXPECT_EQ(st.delay, 7);
  }
  const auto down = planEffect(kWipeDown, 10, 30, 0);  // step 14, wait 2
  EXPECT_EQ(clipBounds(down), (std::vector<QRect>{{0, 0, 10, 14}, {0, 0, 10, 28}, {0, 0, 10, 30}}));
  EXPECT_EQ(down[0].delay, 2);
}

TEST(EffectSteps, SlidesScrollByAStepAndWaitTheirDelays) {
  struct Case { int effect; QPoint firstMove; int delay; };
  const Case cases[] = {{kSlideLeft, {-9, 0}, 7}, {kSlideRight, {9, 0}, 7}, {kSlideUp, {0, -9}, 8}, {kSlideDown, {0, 9}, 7}};
  for (const Case& c : cases) {
    const auto steps = planEffect(c.effect, 40, 40, 5);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, StepKind::Scroll) << effectName(c.effect);
    EXPECT_EQ(steps[0].offset, c.firstMove) << effectName(c.effect);
    EXPECT_EQ(steps[0].delay, c.delay) << effectName(c.effect);
    EXPECT_EQ(steps.back().kind, StepKind::Copy);
  }
  // The new picture's leading edge follows the scrolled content: after the first step of
  // Slide Left the rightmost 9 columns show the new picture's first 9 columns.
  const QImage before = solid(40, 40, qRgb(255, 0, 0)), after = gradient(40, 40);
  QImage canvas = before.copy();
  applyStep(canvas, before, after, planEffect(kSlideLeft, 40, 40, 5)[0]);
  EXPECT_EQ(canvas.pixel(31, 3), after.pixel(0, 3));
  EXPECT_EQ(canvas.pixel(30, 3), qRgb(255, 0, 0));
}

TEST(EffectSteps, DissolveMasksRevealTheirShareOfEveryCell) {
  const int revealed[8] = {4, 8, 16, 24, 32, 40, 48, 64};
  for (int i = 0; i < 8; ++i) {
    int dissolve = 0;
    for (int row = 0; row < 8; ++row) dissolve += 8 - std::popcount(kDissolveMasks[i][row]);
    EXPECT_EQ(dissolve, revealed[i]) << i;
  }
  // Block Dissolve grows a square from the top-left corner of every cell.
  const QImage before = solid(16, 16, qRgb(255, 0, 0)), after = solid(16, 16, qRgb(0, 0, 255));
  const auto steps = planEffect(kBlockDissolve, 16, 16, 3);
  ASSERT_EQ(steps.size(), 8u);
  for (const Step& st : steps) EXPECT_EQ(st.delay, 30);
  QImage canvas = before.copy();
  for (int i = 0; i < 3; ++i) applyStep(canvas, before, after, steps[static_cast<std::size_t>(i)]);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(canvas.pixel(x, y) == after.pixel(x, y), x % 8 < 3 && y % 8 < 3) << x << "," << y;
}

TEST(EffectSteps, ExplodeGrowsByWidthOverRowsAndStepsFromTheCentre) {
  // 100 x 50 at speed 5: step 9, 50 div 9 = 5 rows, h = 100 div 5 = 20.
  const auto steps = planEffect(kExplode, 100, 50, 5);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0].clip.boundingRect(), QRect(QPoint(30, 16), QPoint(69, 33)));
  EXPECT_EQ(steps[1].clip.boundingRect(), QRect(QPoint(10, 7), QPoint(89, 42)));
  EXPECT_EQ(steps[0].delay, 5);
  EXPECT_EQ(steps.back().clip, QRegion(0, 0, 100, 50));
  // Lower than one step: no division by zero, one copy.
  for (int effect : {kExplode, kImplode, kCircle, kGrow}) {
    const auto flat = planEffect(effect, 500, 8, 5);
    ASSERT_EQ(flat.size(), 1u) << effectName(effect);
    EXPECT_EQ(flat[0].clip, QRegion(0, 0, 500, 8));
  }
}

TEST(EffectSteps, SplitWidensByItsGrowthAndWaitsTwiceTheSpeed) {
  struct Case { int effect, speed, g; };
  const Case cases[] = {{kSplitHorizontal, 0, 9}, {kSplitHorizontal, 10, 4}, {kSplitHorizontal, 5, 6}, {kSplitVertical, 5, 9}};
  for (const Case& c : cases) {
    const auto steps = planEffect(c.effect, 100, 100, c.speed);
    const QRect first = steps[0].clip.boundingRect();
    if (c.effect == kSplitHorizontal) EXPECT_EQ(first, QRect(50 - c.g, 0, 2 * c.g, 100)) << c.speed;
    else EXPECT_EQ(first, QRect(0, 50 - c.g, 100, 2 * c.g));
    EXPECT_EQ(steps[0].delay, 2 * c.speed);
  }
}

TEST(EffectSteps, CheckerboardAndWeaveFillCellsInTheirOrder) {
  // Checkerboard: the first row of the first pass takes columns 1, 3, 5 (x 0, 16, 32).
  const auto cb = planEffect(kCheckerboard, 40, 16, 4);
  EXPECT_EQ(cb[0].clip, QRegion(0, 0, 8, 8) + QRegion(16, 0, 8, 8) + QRegion(32, 0, 8, 8));
  EXPECT_EQ(cb[1].clip, QRegion(8, 8, 8, 8) + QRegion(24, 8, 8, 8));
  EXPECT_EQ(cb[0].delay, 5);
  EXPECT_EQ(cb.size(), 2u * 2u + 1u);
  // Weave Horizontal: row 1 gains its first cell at the left, rows 0 and 2 at the right.
  const auto wv = planEffect(kWeaveHorizontal, 50, 30, 3);
  EXPECT_EQ(wv[0].clip, QRegion(40, 0, 10, 10) + QRegion(0, 10, 10, 10) + QRegion(40, 20, 10, 10));
  EXPECT_EQ(wv.size(), 5u);
  EXPECT_EQ(wv[0].delay, 6);
}

TEST(EffectSteps, BlocksDrawEveryCellOnceAndPauseEveryTenCells) {
  const int cols = 13, rows = 7;  // 100 x 50
  const auto a = planEffect(kBlocks, 100, 50, 2, 0, 42), b = planEffect(kBlocks, 100, 50, 2, 0, 42);
  ASSERT_EQ(a.size(), b.size());
  int pauses = 0, area = 0;
  for (std::size_t i = 0; i + 1 < a.size(); ++i) {
    EXPECT_EQ(a[i].clip, b[i].clip);
    pauses += a[i].delay == 3;
    for (const QRect& r : a[i].clip) area += r.width() * r.height();
  }
  EXPECT_EQ(pauses, cols * rows / 10);
  EXPECT_EQ(area, 100 * 50);  // the cells clipped to the rectangle, none twice
  EXPECT_EQ(a.back().clip, QRegion(0, 0, 100, 50));
}

TEST(EffectSteps, FadeBlendsSevenTimesThenCopies) {
  const auto steps = planEffect(kFade, 20, 20, 4);
  ASSERT_EQ(steps.size(), 8u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(steps[static_cast<std::size_t>(i)].kind, StepKind::Blend);
    EXPECT_EQ(steps[static_cast<std::size_t>(i)].opacity, 32 * (i + 1));
    EXPECT_EQ(steps[static_cast<std::size_t>(i)].delay, 40);
  }
  EXPECT_EQ(steps[7].kind, StepKind::Copy);
  // Half way the colour lies between the old and the new.
  const QImage before = solid(20, 20, qRgb(0, 0, 0)), after = solid(20, 20, qRgb(255, 255, 255));
  QImage canvas = before.copy();
  applyStep(canvas, before, after, steps[0]);
  EXPECT_NEAR(qRed(canvas.pixel(5, 5)), 32, 2);
}

TEST(EffectSteps, PageTurnFoldsBothWaysAndCopiesOnceWhenTooNarrow) {
  // 300 wide at speed 5: half 150, b = 150 div 15 = 10; the wait starts at 30 ms.
  const auto fwd = planEffect(kPageTurn, 300, 40, 5, 1);
  ASSERT_EQ(fwd[0].kind, StepKind::Squeeze);
  EXPECT_EQ(fwd[0].rect, QRect(150, 0, 140, 40));
  EXPECT_EQ(fwd[0].clip, QRegion(290, 0, 10, 40));
  EXPECT_EQ(fwd[0].delay, 30);
  EXPECT_EQ(fwd[1].delay, 28);
  const auto back = planEffect(kPageTurn, 300, 40, 5, -3);
  EXPECT_EQ(back[0].rect, QRect(10, 0, 140, 40));
  EXPECT_EQ(back[0].clip, QRegion(0, 0, 10, 40));
  // The fold's waits go down to the centre and up again.
  EXPECT_EQ(totalDelay(fwd), totalDelay(back));
  // Narrower than 2 (s + 10): the fold would not move; one copy instead of an endless loop.
  const auto narrow = planEffect(kPageTurn, 29, 40, 5, 1);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0].kind, StepKind::Copy);
}

TEST(EffectPlayer, PlaysOnAnOverlayWaitsItsDelaysAndLeavesNothingBehind) {
  ensureApp();
  QWidget target;
  target.resize(120, 80);
  target.show();
  const QImage before = solid(100, 60, qRgb(255, 0, 0)), after = gradient(100, 60);
  const auto expected = planEffect(kWipeRight, 100, 60, 5);
  QElapsedTimer clock;
  clock.start();
  const int shown = playTransition(&target, QRect(10, 10, 100, 60), before, after, "wipe right", 5);
  EXPECT_EQ(shown, static_cast<int>(expected.size()));
  EXPECT_GE(clock.elapsed(), totalDelay(expected) - 1);
  EXPECT_TRUE(target.findChildren<QWidget*>().isEmpty());
  // Unknown names reach the foreign handler first; when it declines the picture is copied once.
  std::string asked;
  setForeignEffectHandler([&](std::string_view name, const QImage&, const QImage&, std::string_view, int, QRect,
                              QWidget*) {
    asked = std::string(name);
    return false;
  });
  EXPECT_EQ(playTransition(&target, QRect(0, 0, 50, 50), before, after, "Sparkle", 5), 1);
  EXPECT_EQ(asked, "Sparkle");
  setForeignEffectHandler(nullptr);
  EXPECT_EQ(playTransition(&target, QRect(0, 0, 0, 50), before, after, "Fade", 5), 0);
}

// Every effect played on screen (waits off) shows the new picture in its last frame, and the
// frames it shows are what the steps compose.
TEST(EffectPlayer, EveryEffectOnScreenEndsOnTheNewPicture) {
  ensureApp();
  QWidget target;
  target.resize(90, 70);
  target.show();
  const QImage before = solid(77, 45, qRgb(255, 0, 0)), after = gradient(77, 45);
  QImage last;
  int frames = 0;
  setFrameObserver([&](const QImage& f) {
    last = f.copy();
    ++frames;
  });
  PlayOptions fast;
  fast.sleeps = false;
  for (int e = 0; e < kEffectCount; ++e)
    for (int direction : {1, -1}) {
      frames = 0;
      fast.direction = direction;
      const int steps = playTransition(&target, QRect(5, 7, 77, 45), before, after, effectName(e), 3, fast);
      EXPECT_EQ(frames, steps) << effectName(e);
      EXPECT_EQ(pixelsDiffering(last.convertToFormat(QImage::Format_RGB32), after), 0) << effectName(e) << " " << direction;
    }
  setFrameObserver(nullptr);
}

// A dither step writes the new pixel exactly where its mask has a 0 bit and leaves every other
// pixel as it was, also in the columns and rows of a last, partial 8 x 8 cell.
TEST(EffectSteps, DitherWritesExactlyTheClearedBitsOfItsMask) {
  const int w = 21, h = 19;
  const QImage before = gradient(w, h), after = solid(w, h, qRgb(1, 2, 3));
  for (bool block : {false, true})
    for (int m = 0; m < 8; ++m) {
      Step st;
      st.kind = StepKind::Dither;
      st.mask = m;
      st.blockMask = block;
      QImage canvas = before.copy();
      applyStep(canvas, before, after, st);
      const std::uint8_t* mask = block ? kBlockDissolveMasks[m] : kDissolveMasks[m];
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool keep = (mask[y % 8] >> (7 - x % 8)) & 1;
          wrong += canvas.pixel(x, y) != (keep ? before.pixel(x, y) : after.pixel(x, y));
        }
      EXPECT_EQ(wrong, 0) << (block ? "block mask " : "mask ") << m;
    }
}

// What every step puts on the screen (read back from the window's backing store, so the areas
// a step repaints must cover all it changed) and what the frame observer sees are the picture
// the steps compose one after another from the old picture.
TEST(EffectPlayer, EveryStepShowsWhatTheStepsCompose) {
  ensureApp();
  if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "reads the offscreen backing store";
  QWidget target;
  target.resize(110, 90);
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  const QRect area(6, 9, 83, 61);  // neither side a multiple of 8
  QImage before(area.size(), QImage::Format_RGB32), after(area.size(), QImage::Format_RGB32);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      before.setPixel(x, y, qRgb(255, (x * 7) % 256, (y * 5) % 256));
      after.setPixel(x, y, qRgb((x * 3 + y) % 256, 40, (x ^ y) % 256));
    }
  struct Case { int effect; int direction; QRegion clip; };
  std::vector<Case> cases;
  for (int e = 0; e < kEffectCount; ++e)
    if (e != kBlocks) cases.push_back({e, 1, {}});  // Blocks orders its cells at random
  cases.push_back({kPageTurn, -1, {}});
  cases.push_back({kTransparent, 0, QRegion(QRect(10, 5, 40, 30), QRegion::Ellipse)});
  QScreen* screen = target.screen();
  for (const Case& c : cases) {
    PlayOptions fast;
    fast.sleeps = false;
    fast.direction = c.direction;
    fast.clip = c.clip;
    const auto steps = planEffect(c.effect, area.width(), area.height(), 2, c.direction, 1, c.clip);
    QImage expected = before.copy();
    std::size_t at = 0;
    int badFrames = 0, badScreens = 0;
    setFrameObserver([&](const QImage& frame) {
      ASSERT_LT(at, steps.size());
      applyStep(expected, before, after, steps[at++]);
      badFrames += frame.size() != expected.size() ||
                   pixelsDiffering(frame.convertToFormat(QImage::Format_RGB32), expected) != 0;
      const QImage shown = screen->grabWindow(target.winId(), area.x(), area.y(), area.width(), area.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
      badScreens += shown.size() != expected.size() || pixelsDiffering(shown, expected) != 0;
    });
    const int shownSteps = playTransition(&target, area, before, after, effectName(c.effect), 2, fast);
    setFrameObserver(nullptr);
    EXPECT_EQ(shownSteps, static_cast<int>(steps.size())) << effectName(c.effect);
    EXPECT_EQ(badFrames, 0) << effectName(c.effect) << " " << c.direction;
    EXPECT_EQ(badScreens, 0) << effectName(c.effect) << " " << c.direction;
  }
}
