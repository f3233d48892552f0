// Page area: the adapter between the main window and the page list's surfaces.
#include "shell/pageview.h"

#include "objects/pagelist.h"
#include "objects/painting.h"
#include "objects/types.h"

#include <QApplication>
#include <QPainter>
#include <QShowEvent>

#include <stdexcept>
#include <vector>

namespace rivaze::shell {

using namespace rivaze::objects;

QColor colorFromPub(int value) { return pubColor(value); }

PageView::PageView(TFVPageList& pages, QWidget* parent) : QWidget(parent), pages_(&pages) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  pages_->setHost(this);
}

// The page list may already be gone (it belongs to the publication); its surfaces are
// children of this widget and go with it.
PageView::~PageView() = default;

// The previous list may already be destroyed: it is not touched; surfaces it left here are hidden.
void PageView::setPages(TFVPageList& pages) {
  for (QObject* c : children())
    if (auto* s = qobject_cast<TFolvaneBackground*>(c)) s->hide();
  pages_ = &pages;
  pages_->setHost(this);
  if (isVisible()) syncShown();
  update();
}

bool PageView::changeTo(int index) {
  try {
    return pages_->setPageIndex(index);
  } catch (const std::out_of_range&) {
    return false;
  }
}

void PageView::sendRefresh() {
  syncShown();
  pages_->sendRefresh();
}

void PageView::refreshArea(const QRect& pageRect) { pages_->refreshArea(pageRect); }

void PageView::broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages) {
  pages_->broadcastVarChanged(reference, value, allPages);
}

QImage PageView::snapshot() {
  QImage img(size(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  img.fill(Qt::black);
  syncShown();
  if (TFolvaneBackground* s = pages_->hasSurface(pages_->currentIndex()) ? pages_->surface(pages_->currentIndex()) : nullptr) {
    QPainter p(&img);
    s->compose(p, s->x(), s->y());
  }
  return img;
}

void PageView::setPublicationArea(const QRect& r) { pages_->setPublicationArea(r); }

namespace {

// The first visible, enabled object in owner order (depth first) whose short-cut is key.
TFolvaneObj* shortcutTarget(const QList<TFolvaneObj*>& objects, int key) {
  std::vector<TFolvaneObj*> pending(objects.rbegin(), objects.rend());
  while (!pending.empty()) {
    TFolvaneObj* o = pending.back();
    pending.pop_back();
    if (o->isHidden() || !o->isEnabled()) continue;
    if (o->takesShortcut() && o->ShortcutKey() != 0 && qtKeyFromVirtual(o->ShortcutKey()) == key) return o;
    QList<TFolvaneObj*> kids = o->childObjects();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
  }
  return nullptr;
}

}  // namespace

bool PageView::offerShortcut(int keyWithModifiers) {
  const int mods = keyWithModifiers & (Qt::SHIFT | Qt::CTRL | Qt::ALT);
  int key = (keyWithModifiers & ~Qt::KeyboardModifierMask) | mods;
  if ((key & ~Qt::KeyboardModifierMask) == Qt::Key_Enter) key = Qt::Key_Return | mods;
  // Enter stays with a multi-line field that has the focus.
  if ((key & ~Qt::KeyboardModifierMask) == Qt::Key_Return)
    if (auto* f = TFolvaneEditField::owning(QApplication::focusWidget()); f && f->MultiLine) return false;
  syncShown();
  int index = pages_->currentIndex();
  if (!pages_->hasSurface(index)) return false;
  TFolvaneBackground* s = pages_->surface(index);
  TFolvaneObj* o = shortcutTarget(s->objects(), key);
  if (!o && s->showsMaster()) o = shortcutTarget(s->MasterPage()->objects(), key);
  if (!o) return false;
  o->pressShortcut();
  return true;
}

void PageView::initializePages() { pages_->initialize(); }

void PageView::suspendObjects(bool suspend) { pages_->broadcastSuspend(suspend); }

void PageView::syncShown() {
  const int current = pages_->currentIndex();
  if (pages_->page(current) && current > 0 && (!pages_->hasSurface(current) || pages_->surface(current)->isHidden()))
    pages_->showCurrent();
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
}

void PageView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The pages are initialised before the first one is shown, even when nobody asked.
  if (!pages_->initialized()) pages_->initialize();
  syncShown();
}

void PageView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (int i = 0; i <= pages_->count(); ++i)
    if (pages_->hasSurface(i)) {
      TFolvaneBackground* s = pages_->surface(i);
      if (s->parentWidget() == this) s->setGeometry(rect());
    }
}

}  // namespace rivaze::shell
