// The transition seam: an installed engine draws the effect, else the area is painted now.
#include "objects/transition.h"

#include <QWidget>

namespace rivaze::objects {

namespace {

ObjectTransitionPlayer& player() {
  static ObjectTransitionPlayer p;
  return p;
}

}  // namespace

void setObjectTransitionPlayer(ObjectTransitionPlayer p) { player() = std::move(p); }

void playObjectTransition(QWidget* surface, QRect area, const QImage& before, const QImage& after,
                          const QByteArray& effectName, const QByteArray& speedText) {
  if (!surface) return;
  area &= surface->rect();
  if (area.isEmpty()) return;
  if (player() && player()(surface, area, before, after, effectName, speedText)) return;
  if (surface->isVisible()) surface->repaint(area);
  else surface->update(area);
}

}  // namespace rivaze::objects
