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
// `after` with the named effect at the speed the text gives (as the command wrote it: plug-in
// effects get it unparsed). Until an effect engine is installed, "after" is shown at once: the
// area is painted now.
void playObjectTransition(QWidget* surface, QRect area, const QImage& before, const QImage& after,
                          const QByteArray& effectName, const QByteArray& speedText);

// Who plays the effects (none: show "after" at once): surface, area, before, after, effect
// name, speed text. The engine returns false when it did not draw, and the area is then
// painted at once.
using ObjectTransitionPlayer =
    std::function<bool(QWidget*, QRect, const QImage&, const QImage&, const QByteArray&, const QByteArray&)>;
void setObjectTransitionPlayer(ObjectTransitionPlayer player);

}  // namespace rivaze::objects
