// Drag and drop of text and polygon objects: arming on a press, the start after 3 pixels, the
// drag image on an overlay of the parent, the drop limits, the targets and the drop script.
#include "objects/background.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "script/vartypes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace rivaze::objects {

namespace {

// Travel of the pointer, in pixels either way, that starts a drag.
constexpr int kDragThreshold = 3;

// The drag's picture above the parent: it shows the object with white see-through, holds the
// mouse while the drag lasts and hands the moves and the release to the object.
class DragImage : public QWidget {
 public:
  DragImage(TFolvaneDragObj* owner, const QImage& picture, QWidget* parent)
      : QWidget(parent), owner_(owner), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    resize(picture.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }
  void mouseMoveEvent(QMouseEvent* e) override { owner_->dragMovedTo(mapToParent(e->position().toPoint())); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) owner_->droppedAt(mapToParent(e->position().toPoint()));
  }

 private:
  TFolvaneDragObj* owner_;
  QImage picture_;
};

// The object painted on white, white made see-through.
QImage dragPicture(TFolvaneObj& o) {
  QImage img(o.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    o.PaintTo(p, 0, 0);
  }
  const QImage mask = img.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (mask.pixelIndex(x, y) == 1) line[x] = 0;
  }
  return img;
}

// A rectangle of another widget in the coordinates of `in`.
QRect rectIn(const QWidget* in, const QWidget* w) {
  return QRect(in->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
}

// The names of a "|" list, trimmed, empty ones left out.
std::vector<std::string> targetNames(std::string_view list) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t bar = std::min(list.find('|', at), list.size());
    std::string_view name = list.substr(at, bar - at);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) out.emplace_back(name);
    at = bar + 1;
  }
  return out;
}

}  // namespace

TFolvaneDragObj::TFolvaneDragObj(int type, QWidget* parent) : TFolvaneObj(type, parent) {}

TFolvaneDragObj::~TFolvaneDragObj() { endDrag(); }

// The hot-spot cursor for a click script is the types' choice; the drag hand for draggable
// objects, else the arrow.
Qt::CursorShape TFolvaneDragObj::cursorShape() const { return draggable() ? Qt::OpenHandCursor : Qt::ArrowCursor; }

void TFolvaneDragObj::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && draggable() && !dropping_ && !dragging()) {
    pressPoint_ = e->position().toPoint();
    armed_ = true;
  }
  TFolvaneObj::mousePressEvent(e);
}

void TFolvaneDragObj::mouseMoveEvent(QMouseEvent* e) {
  if (dropping_) return;
  const QPoint at = e->position().toPoint();
  if (dragging()) {
    dragMovedTo(mapToParent(at));
    return;
  }
  if (armed_ && (e->buttons() & Qt::LeftButton) &&
      (std::abs(at.x() - pressPoint_.x()) >= kDragThreshold || std::abs(at.y() - pressPoint_.y()) >= kDragThreshold)) {
    startDrag(at);
    return;
  }
  TFolvaneObj::mouseMoveEvent(e);
}

void TFolvaneDragObj::mouseReleaseEvent(QMouseEvent* e) {
  if (dropping_) return;
  armed_ = false;
  if (dragging() && e->button() == Qt::LeftButton) {
    droppedAt(mapToParent(e->position().toPoint()));
    // The press is paired off outside the object: no click.
    QMouseEvent off(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    TFolvaneObj::mouseReleaseEvent(&off);
    return;
  }
  TFolvaneObj::mouseReleaseEvent(e);
}

QPoint TFolvaneDragObj::clampToLimits(QPoint p) const {
  return QPoint(std::clamp(p.x(), limits_.left(), std::max(limits_.left(), limits_.right())),
                std::clamp(p.y(), limits_.top(), std::max(limits_.top(), limits_.bottom())));
}

// The start: the picture on its overlay at the pointer, the drag cursor, the object hidden
// with bit 8, and the limits that keep the dragged rectangle inside the parent.
void TFolvaneDragObj::startDrag(QPoint at) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  armed_ = false;
  hotSpot_ = at;
  const QImage picture = dragPicture(*this);
  limits_ = QRect(QPoint(hotSpot_.x(), hotSpot_.y()),
                  QPoint(parent->width() - width() + hotSpot_.x(), parent->height() - height() + hotSpot_.y()));
  auto* image = new DragImage(this, picture, parent);
  dragImage_ = image;
  QApplication::setOverrideCursor(Qt::ClosedHandCursor);
  if (DragMode & 8) setVisible(false);
  image->move(clampToLimits(mapToParent(at)) - hotSpot_);
  image->show();
  image->raise();
  if (isHidden()) image->grabMouse();
}

void TFolvaneDragObj::dragMovedTo(QPoint parentPoint) {
  if (dragImage_) dragImage_->move(clampToLimits(parentPoint) - hotSpot_);
}

// The drag image goes; the cursor comes back.
void TFolvaneDragObj::endDrag() {
  if (!dragImage_) return;
  dragImage_->releaseMouse();
  dragImage_->hide();
  dragImage_->deleteLater();
  dragImage_ = nullptr;
  QApplication::restoreOverrideCursor();
}

// The drop: the place and the target, the drop script with its four variables, then the move
// (and the raise with bit 4) when accepted.
void TFolvaneDragObj::droppedAt(QPoint parentPoint) {
  if (!dragImage_ || dropping_) return;
  QWidget* parent = parentWidget();
  dropping_ = true;
  endDrag();
  const QPoint pointer = clampToLimits(parentPoint);
  int x = pointer.x() - hotSpot_.x(), y = pointer.y() - hotSpot_.y();
  const QRect dropped(x, y, width(), height());
  bool accepted = false;
  std::string target;
  TFolvaneBackground* surface = page();
  if ((DragMode & 2) && !DropTargets.empty()) {
    long long best = 0;
    QRect winner;
    for (const std::string& name : targetNames(DropTargets)) {
      TFolvaneObj* t = surface ? surface->findObject(name) : nullptr;
      if (!t || t == this) continue;
      const QRect r = rectIn(parent, t), common = r.intersected(dropped);
      const long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
      if (area > best) best = area, winner = r, target = t->Name();
    }
    if (best > 0) {
      accepted = true;
      // Left edge first, then the right one: a piece larger than its target ends with its
      // right and bottom edges on the target's.
      if (x < winner.left()) x = winner.left();
      if (x + width() > winner.left() + winner.width()) x = winner.left() + winner.width() - width();
      if (y < winner.top()) y = winner.top();
      if (y + height() > winner.top() + winner.height()) y = winner.top() + winner.height() - height();
    }
  } else {
    accepted = true;
    if (surface) {
      const QPoint onPage = surface->mapFromGlobal(parent->mapToGlobal(pointer));
      const QList<TFolvaneObj*> children = surface->objects();
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it != this && (*it)->geometry().contains(onPage)) {
          target = (*it)->Name();
          break;
        }
    }
  }
  if (!DropAction.empty()) {
    script::ScriptRuntime& rt = runtime();
    script::VariableStore& vars = rt.vars();
    vars.set("[DropAccept]", accepted ? "True" : "False");
    vars.set("[DropX]", std::to_string(x));
    vars.set("[DropY]", std::to_string(y));
    if (!target.empty()) vars.set("[DropTarget]", target);
    QPointer<TFolvaneDragObj> self(this);
    script::RunRequest r;
    r.script = DropAction;
    r.flags = 1;
    r.eventCode = evDropped;
    r.sourceKind = ObjType();
    r.sourceName = Name();
    script::runScript(rt, r);
    if (!self) return;
    accepted = platform::toUpper(vars.valueOf("[DropAccept]")) == "TRUE";
    if (auto v = script::parseInteger(vars.valueOf("[DropX]"))) x = static_cast<int>(std::clamp<long long>(*v, -kMaxCoordinate, kMaxCoordinate));
    if (auto v = script::parseInteger(vars.valueOf("[DropY]"))) y = static_cast<int>(std::clamp<long long>(*v, -kMaxCoordinate, kMaxCoordinate));
    vars.set("[DropAccept]", "");
    vars.set("[DropX]", "");
    vars.set("[DropY]", "");
    if (!target.empty()) vars.set("[DropTarget]", "");
  }
  if ((DragMode & 8) && isHidden() == VisibleState()) setVisible(VisibleState());
  if (accepted) {
    if (DragMode & 4) raise();
    move(x, y);
  } else if (!(DragMode & 8)) {
    update();
  }
  dropping_ = false;
}

}  // namespace rivaze::objects
