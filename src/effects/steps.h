// Transition effects as plain data: the 24 named effects, their speed, and the list of steps
// each one takes to replace an old picture by a new one inside a rectangle. A step says what
// to draw and how long to wait afterwards; applying the steps in order to a copy of the old
// picture ends with the new picture.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <string_view>
#include <vector>

namespace rivaze::effects {

// The named effects by their numbers; kUnknown for any other name.
enum Effect : int {
  kNone = 0, kDissolve, kSlideLeft, kSlideRight, kSlideUp, kSlideDown, kExplode, kImplode, kWeaveHorizontal,
  kWeaveVertical, kSplitHorizontal, kSplitVertical, kWipeLeft, kWipeRight, kWipeUp, kWipeDown, kCircle, kGrow,
  kBlocks, kCheckerboard, kBlockDissolve, kFade, kTransparent, kPageTurn, kEffectCount, kUnknown = -1,
};

// The effect's number for a name compared without regard to case (kUnknown otherwise).
int effectIndex(std::string_view name);
// The name an effect number has ("" for numbers outside the list).
std::string_view effectName(int index);
// A speed text: an integer (5 when it is not one) clamped to 0 (fastest) .. 10 (slowest).
int parseSpeed(std::string_view text);

// What one step draws on the picture being composed.
enum class StepKind {
  Copy,     // the new picture, placed at `offset`, clipped to `clip`
  Dither,   // the new picture where mask `mask` (tiled from the corner) has a 0 bit
  Scroll,   // the whole content moves by `offset`, then the new picture is copied as Copy does
  Stretch,  // `source` of the new picture (its whole rectangle when empty) stretched into `rect`
  Squeeze,  // `source` of the old picture stretched into `rect`, then the new picture is copied as Copy does
  Blend,    // the new picture drawn over the content with `opacity` (of 255)
};

struct Step {
  StepKind kind = StepKind::Copy;
  QRegion clip;         // Copy, Scroll, Squeeze: where new pixels go
  QPoint offset;        // Copy, Scroll, Squeeze: the new picture's top-left corner; Scroll: the move
  QRect rect, source;   // Stretch, Squeeze
  int mask = 0;         // Dither: 0 .. 7
  bool blockMask = false;
  int opacity = 0;      // Blend
  int delay = 0;        // milliseconds to wait after the step (0 or less: none)
};

// The 8 x 8 dither masks of Dissolve and Block Dissolve (one byte per line, most significant
// bit leftmost; a 1 keeps the old pixel).
extern const std::uint8_t kDissolveMasks[8][8];
extern const std::uint8_t kBlockDissolveMasks[8][8];

// The steps of an effect over a rectangle of size w x h (coordinates start at 0, 0); speed is
// 0 .. 10, direction counts only for Page Turn (negative: backwards); seed orders Blocks'
// cells; clip limits Transparent. Effects that cannot play at that size copy once, and every
// list ends with the whole rectangle new.
std::vector<Step> planEffect(int effect, int w, int h, int speed, int direction = 0, std::uint32_t seed = 1,
                             const QRegion& clip = QRegion());

// Applies one step to `canvas` (the picture being composed, the rectangle's size) given the
// old and the new picture (both that size too).
void applyStep(QImage& canvas, const QImage& before, const QImage& after, const Step& step);

// The total of the steps' waits in milliseconds.
long long totalDelay(const std::vector<Step>& steps);

}  // namespace rivaze::effects
