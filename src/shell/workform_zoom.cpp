// The main window's part of the zoom: the zoom keys and the factor remembered per publication.
#include "shell/workform.h"

#include "shell/scaling.h"
#include "shell/zoom.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace rivaze::shell {

namespace {
// The factor the keys asked for and the windows do not show yet (0: none): keys typed quickly
// step on from it.
double gZoomTarget = 0;
}  // namespace

bool TWorkForm::zoomKey(QKeyEvent* k) {
  const ZoomStep step = zoomStepOf(k->key(), k->modifiers());
  if (step == ZoomStep::None || firstPaintPending_ || abort_ || closed_) return false;
  if (publicationUsesZoomKeys(pub())) return false;
  const double next = steppedZoom(gZoomTarget > 0 ? gZoomTarget : currentZoom(), step, chosenStartZoom().value_or(1.0));
  gZoomTarget = next;
  // The windows are re-created once the key's own delivery is over.
  QPointer<TWorkForm> self(this);
  QTimer::singleShot(0, this, [self, next] {
    if (gZoomTarget == next) gZoomTarget = 0;
    if (!self || self->closed_ || self->abort_) return;
    if (!applyZoom(next)) return;
    rememberZoom(self->registryStore(), self->container().path(), next);
    // A window the zoom had to move onto the screen stays there, locked or not.
    if (self->lockedPosSet_) self->lockedPos_ = self->pos();
  });
  return true;
}

void TWorkForm::applyRememberedZoom() {
  if (scaleRequested()) return;
  if (const std::optional<double> f = rememberedZoom(registryStore(), container().path())) applyZoom(*f);
}

}  // namespace rivaze::shell
