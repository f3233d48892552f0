// Plays a transition effect on screen: the steps of the named effect composed off screen and
// shown, one after another, by an overlay over the target's rectangle.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <functional>
#include <string_view>

class QWidget;

namespace rivaze::effects {

// A handler for names outside the list (the plug-ins' effects): it gets the name, the old and
// new pictures, the speed text, the direction, the rectangle and the target, and returns
// whether it played the effect. None by default.
using ForeignEffect = std::function<bool(std::string_view name, const QImage& before, const QImage& after,
                                         std::string_view speed, int direction, QRect area, QWidget* target)>;
void setForeignEffectHandler(ForeignEffect handler);

// Sees every frame an effect shows, after it is painted (diagnostics and tests; none by
// default).
using FrameObserver = std::function<void(const QImage& frame)>;
void setFrameObserver(FrameObserver observer);

struct PlayOptions {
  int direction = 0;       // Page Turn: negative plays it backwards
  QRegion clip;            // Transparent: the region the new picture is limited to (rectangle coordinates)
  bool sleeps = true;      // false: no waits between steps (benchmarks)
  std::string_view speedText;  // handed to foreign effects as written
};

// Replaces `before` by `after` inside `area` of `target` (both pictures of the area's size) in
// the steps of the effect `name` (any case) at speed 0 .. 10. Each step is composed, painted
// at once by an overlay above the target and followed by its wait; no events are processed
// meanwhile. The overlay goes away at the end, so the target must then show `after` itself.
// Unknown names go to the foreign handler, else the new picture is shown in one step.
// Returns the number of steps shown.
int playTransition(QWidget* target, QRect area, const QImage& before, const QImage& after, std::string_view name,
                   int speed, const PlayOptions& options = {});

}  // namespace rivaze::effects
