// Page transitions in the real main window: the effect starts from our own render of the old
// page and ends on the new one, Page Turn runs backwards when going back, names without an
// effect show the page at once.
#include "played_fixture.h"

#include "effects/player.h"
#include "effects/steps.h"

#include <QElapsedTimer>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Pages A (red), B (blue) and C (green), B and C entered with the given effect and speed.
std::vector<std::string> colouredPages(const std::string& effect, const std::string& speed) {
  return {"ShowErrors=No", "ScreenWidth=200", "ScreenHeight=120",
          "NewPage=A", "PageColor=255",
          "NewPage=B", "PageColor=16711680", "PageEffect=" + effect, "EffectSpeed=" + speed,
          "NewPage=C", "PageColor=65280", "PageEffect=" + effect, "EffectSpeed=" + speed};
}

struct Frames {
  std::vector<QImage> shown;
  Frames() {
    effects::setFrameObserver([this](const QImage& f) { shown.push_back(f.copy()); });
  }
  ~Frames() { effects::setFrameObserver(nullptr); }
};

QRgb at(const QImage& img, double fx, double fy) {
  return img.pixel(int(fx * (img.width() - 1)), int(fy * (img.height() - 1))) & 0xffffff;
}

constexpr QRgb kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00ff00;

}  // namespace

TEST(Transitions, WipeGoesFromTheOldPageRenderToTheNewPage) {
  Played p(colouredPages("wipe right", "2"));
  Frames frames;
  QElapsedTimer clock;
  clock.start();
  p.form().changePage(2, true);
  ASSERT_GE(frames.shown.size(), 3u);
  const QImage& first = frames.shown.front();
  EXPECT_EQ(at(first, 0.0, 0.5), kBlue);  // the new page enters from the left
  EXPECT_EQ(at(first, 1.0, 0.5), kRed);   // the old page, rendered off screen, is still there
  EXPECT_EQ(at(frames.shown.back(), 1.0, 1.0), kBlue);
  const auto steps = effects::planEffect(effects::kWipeRight, first.width(), first.height(), 2);
  EXPECT_EQ(frames.shown.size(), steps.size());
  EXPECT_GE(clock.elapsed(), effects::totalDelay(steps) - 1);
  EXPECT_EQ(p.form().currentPage(), 2);
}

TEST(Transitions, PageTurnFoldsBackwardsWhenGoingBack) {
  Played p(colouredPages("Page Turn", "0"));
  p.form().changePage(3, true);
  Frames frames;
  p.form().changePage(2, true);  // C -> B: backwards, the new page shows first at the left
  ASSERT_GE(frames.shown.size(), 3u);
  EXPECT_EQ(at(frames.shown.front(), 0.0, 0.5), kBlue);
  EXPECT_EQ(at(frames.shown.front(), 1.0, 0.5), kGreen);
  EXPECT_EQ(at(frames.shown.back(), 0.7, 0.5), kBlue);
  frames.shown.clear();
  p.form().changePage(3, true);  // B -> C: forwards, the new page shows first at the right
  ASSERT_GE(frames.shown.size(), 3u);
  EXPECT_EQ(at(frames.shown.front(), 1.0, 0.5), kGreen);
  EXPECT_EQ(at(frames.shown.front(), 0.0, 0.5), kBlue);
}

TEST(Transitions, NoneEmptyAndUnknownNamesShowThePageAtOnce) {
  struct Case { const char* effect; std::size_t frames; };
  const Case cases[] = {{"None", 0}, {"", 0}, {"Sparkle", 1}, {"FADE", 8}};
  for (const Case& c : cases) {
    Played p(colouredPages(c.effect, "abc"));
    Frames frames;
    p.form().changePage(2, true);
    EXPECT_EQ(frames.shown.size(), c.frames) << c.effect;
    if (!frames.shown.empty()) EXPECT_EQ(at(frames.shown.back(), 0.5, 0.5), kBlue) << c.effect;
    EXPECT_EQ(p.form().currentPage(), 2);
  }
}
