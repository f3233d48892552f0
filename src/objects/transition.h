// The seam between the object commands and the transition effects: the commands hand over
// the area of a surface with its looks before and after a change.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <functional>

class QWidget;

namespace rivaze::objects {

// Plays a transition inside `area` of `surface` (its own coordinates) from `before` to
// `after` with the named effect at `speed`. Until an effect engine is installed, "after" is
// shown at once: the area is painted now.
void playObjectTransition(QWidget* surface, QRect area, const QImage& before, const QImage& after,
                          const QByteArray& effectName, int speed);

// Who plays the effects (none: show "after" at once). The engine returns false when it did
// not draw, and the area is then painted at once.
using ObjectTransitionPlayer =
    std::function<bool(QWidget*, QRect, const QImage&, const QImage&, const QByteArray&, int)>;
void setObjectTransitionPlayer(ObjectTransitionPlayer player);

}  // namespace rivaze::objects
