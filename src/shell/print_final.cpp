// Final-mode page printing: the page background scaled into the target rectangle, then every
// visible object by its kind (composed fill pictures, outlines, frames, rich text, pictures and
// the members of holders).
#include "shell/print_final.h"

#include "objects/background.h"
#include "objects/buttons.h"
#include "objects/pagelist.h"
#include "objects/painting.h"
#include "objects/picture.h"
#include "objects/shapes.h"
#include "objects/types.h"
#include "windows/printing.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace rivaze::shell {

using objects::TFolvaneObj;
using windows::roundHalfEven;

namespace {

const char* const kPrintFailed = "No se pudo imprimir.";

// Clears the composition flags when a composition ends, however it ends.
struct FlagsGuard {
  ~FlagsGuard() { objects::compositionFlags() = {}; }
};

// Sets composition flags for one rendering and puts the previous ones back.
class FlagsScope {
 public:
  explicit FlagsScope(objects::CompositionFlags flags) : saved_(objects::compositionFlags()) {
    objects::compositionFlags() = flags;
  }
  ~FlagsScope() { objects::compositionFlags() = saved_; }

 private:
  objects::CompositionFlags saved_;
};

// Freezes a window's screen updates for the job; it is redrawn afterwards.
class FreezeScope {
 public:
  explicit FreezeScope(QWidget* w) : w_(w), was_(w && w->updatesEnabled()) {
    if (w_) w_->setUpdatesEnabled(false);
  }
  ~FreezeScope() {
    if (w_ && was_) w_->setUpdatesEnabled(true);
  }

 private:
  QWidget* w_;
  bool was_;
};

// The objects a page shows, bottom first: the master page's (when shown) then the page's.
QList<TFolvaneObj*> layeredObjects(objects::TFolvaneBackground& s) {
  QList<TFolvaneObj*> out;
  if (s.showsMaster()) out = s.MasterPage()->objects();
  out += s.objects();
  return out;
}

// The publication area of a surface (all of it when none is set).
QRect areaOf(objects::TFVPageList& pages, objects::TFolvaneBackground& s) {
  const QRect area = pages.publicationArea();
  return area.isEmpty() ? s.rect() : area;
}

// Renders one object (with its children or not) at its page position.
void renderAt(QPainter& p, TFolvaneObj& o, bool children) {
  o.render(&p, o.pagePosition(), QRegion(), children ? QWidget::DrawChildren : QWidget::RenderFlags());
}

// Whether objects of the type show rich text (drawn on the printer, not pictured).
bool isRichText(int type) {
  return type == objects::otText || type == objects::otArticle || type == objects::otLinkedArticle;
}

// The fill of an object without its border or its text, at its page position.
void paintFillOnly(QPainter& p, TFolvaneObj& o) {
  p.save();
  p.translate(o.pagePosition());
  objects::drawRectShape(p, o.rect(), o.fillBrush(), 0, objects::fvpsClear, 0);
  p.restore();
}

// Renders the objects of one level in order up to target (true once it is drawn): those that
// do not meet `want` are skipped, a holder of the target is drawn without its members and then
// entered.
bool composeUpTo(QPainter& p, const QList<TFolvaneObj*>& level, TFolvaneObj& target, const QRect& want,
                 bool captionOmitted) {
  for (TFolvaneObj* o : level) {
    if (o->isHidden()) continue;
    if (o == &target) {
      if (o->ObjType() == objects::otLine) return true;
      if (isRichText(o->ObjType())) {
        paintFillOnly(p, *o);  // the text itself is drawn on the printer afterwards
        return true;
      }
      FlagsScope flags({true, true, captionOmitted});
      renderAt(p, *o, false);
      return true;
    }
    if (o->isAncestorOf(&target)) {
      {
        FlagsScope flags({false, true, false});
        renderAt(p, *o, false);
      }
      return composeUpTo(p, o->childObjects(), target, want, captionOmitted);
    }
    if (!QRect(o->pagePosition(), o->size()).intersects(want)) continue;
    renderAt(p, *o, true);
  }
  return false;
}

// A white picture of the object's size with the page rendered into it up to the object.
QImage composeFor(objects::TFVPageList& pages, objects::TFolvaneBackground& s, TFolvaneObj& o, bool captionOmitted) {
  QImage img(o.size(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  img.fill(Qt::white);
  QPainter ip(&img);
  const QPoint at = o.pagePosition();
  ip.translate(-at);
  ip.setClipRect(s.rect());
  objects::paintBackground(*s.context(), ip, areaOf(pages, s), s.look());
  composeUpTo(ip, layeredObjects(s), o, QRect(at, o.size()), captionOmitted);
  return img;
}

// What one final-mode job draws with.
struct FinalJob {
  QPainter& p;
  objects::TFVPageList& pages;
  int index;
  FinalScale scale;
  int dpiY;

  void print(TFolvaneObj& o, QPoint offset);
  void printByKind(TFolvaneObj& o, const PrintedBox& b, QPoint offset);
  void drawComposed(TFolvaneObj& o, const QRect& r, bool captionOmitted);
  void drawFrame(const TFolvaneObj& o, const PrintedBox& b);
  void drawScaled(TFolvaneObj& o, const QRect& r, bool faceOnly);
  void drawRichText(QTextDocument* doc, const QRect& inner, int zoom);
  void printMembers(TFolvaneObj& o, const QRect& r, QPoint offset);
};

// Prints one object: its rectangle and line width, the pen, then the rules of its kind.
void FinalJob::print(TFolvaneObj& o, QPoint offset) {
  const PrintedBox b = printedBox(scale, offset, o.geometry(), o.LineWidth());
  p.save();
  // Line style 7 shows no border on screen and prints none (a line draws it solid).
  const bool bordered = o.LineWidth() > 0 && o.LineStyle() != objects::fvpsClear;
  if (bordered || o.ObjType() == objects::otLine)
    p.setPen(QPen(objects::pubColor(o.LineColor()), b.lw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  else
    p.setPen(Qt::NoPen);
  p.setBrush(Qt::NoBrush);
  printByKind(o, b, offset);
  p.restore();
}

// The rules of the object's kind: lines, check boxes, push buttons and plain polygons draw
// themselves; the rest print their composed picture (unless hollow), then outlines, frames, rich
// text, picture or members.
void FinalJob::printByKind(TFolvaneObj& o, const PrintedBox& b, QPoint offset) {
  const QRect& r = b.r;
  const int type = o.ObjType();
  switch (type) {
    case objects::otLine:
      static_cast<objects::TFolvaneLine&>(o).printTo(p, r.topLeft(), scale.sx);
      return;
    case objects::otCheckBox:
    case objects::otRadioButton:
      drawScaled(o, r, false);
      return;
    case objects::otPushButton: {
      auto& button = static_cast<objects::TFolvanePushBtn&>(o);
      if (o.FillPattern() != 1 || button.usesTheme()) drawComposed(o, r, true);
      if (!button.usesTheme()) drawFrame(o, b);
      drawScaled(o, r, true);
      return;
    }
    case objects::otPolygon: {
      auto& polygon = static_cast<objects::TFolvanePolygon&>(o);
      if (o.FillPattern() == 0 && polygon.ImageFile.empty()) {
        p.setBrush(objects::pubColor(o.FillColor()));
        polygon.printTo(p, r.topLeft(), scale.sx);
        return;
      }
      break;
    }
    default:
      break;
  }
  if (printsComposedImage(type, o.FillPattern())) drawComposed(o, r, false);
  const int inset = b.lw / 2;
  switch (type) {
    case objects::otCircle:
      if (o.LineWidth() > 0) p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
      return;
    case objects::otRoundRect:
      if (o.LineWidth() > 0) {
        const RoundedOutline ro = roundedOutline(r, scale.sx, scale.sy);
        p.drawRoundedRect(QRectF(ro.outline).adjusted(inset, inset, -inset, -inset), ro.cornerW / 2.0, ro.cornerH / 2.0);
      }
      return;
    case objects::otPolygon:
      if (o.LineWidth() > 0) static_cast<objects::TFolvanePolygon&>(o).printTo(p, r.topLeft(), scale.sx);
      return;
    case objects::otTimer:
    case objects::otTrackBar:
      return;
    default:
      break;
  }
  if (type != objects::otGroup) drawFrame(o, b);
  if (type == objects::otArticle || type == objects::otLinkedArticle) {
    // The scroll bar is off for the print: the text takes the view's whole width.
    auto& article = static_cast<objects::TBaseArticle&>(o);
    int viewWidth = article.textArea().width();
    if (const auto* bar = article.findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
      viewWidth += bar->sizeHint().width();
    const QRect inner = articleTextRect(r, b.lw, scale.sx, scale.sy, viewWidth);
    drawRichText(article.document(), inner, richTextZoom(r, o.size(), dpiY));
  } else if (type == objects::otText) {
    auto& text = static_cast<objects::TFolvaneText&>(o);
    const QRect inner = textObjectTextRect(r, b.lw, scale.sx, scale.sy, text.HorzMargin, text.VertMargin);
    drawRichText(text.document(), inner, richTextZoom(r, o.size(), dpiY));
  } else if (type == objects::otPicture) {
    static_cast<objects::TFolvanePicture&>(o).paintPicture(p, r.adjusted(b.lw, b.lw, -b.lw, -b.lw), true,
                                                           scale.sx, scale.sy, false);
  } else if (type == objects::otGroup || type == objects::otContainer) {
    printMembers(o, r, offset + o.pos());
  }
}

// The composed picture of the object stretched into r with a plain copy (24-bit).
void FinalJob::drawComposed(TFolvaneObj& o, const QRect& r, bool captionOmitted) {
  objects::TFolvaneBackground* s = pages.surface(index);
  if (!s || r.isEmpty()) return;
  const QImage img = composeFor(pages, *s, o, captionOmitted);
  if (!img.isNull()) p.drawImage(r, img.convertToFormat(QImage::Format_RGB888));
}

// The frame of an object with a line: raised or sunken three-dimensional frames of width lw,
// else the outline of r drawn inside it (dash styles are not printed).
void FinalJob::drawFrame(const TFolvaneObj& o, const PrintedBox& b) {
  if (o.LineWidth() <= 0 || o.LineStyle() == objects::fvpsClear || b.r.isEmpty()) return;
  if (o.LineStyle() == objects::fvpsRaised || o.LineStyle() == objects::fvpsSunken) {
    objects::drawBevel(p, b.r, std::min(b.lw, std::min(b.r.width(), b.r.height()) / 2 + 1),
                       o.LineStyle() == objects::fvpsRaised, o.LineColor());
    return;
  }
  objects::drawRectShape(p, b.r, Qt::NoBrush, b.lw, objects::fvpsSolid, o.LineColor());
}

// The object draws itself onto the printer at the scale (a push button only its face).
void FinalJob::drawScaled(TFolvaneObj& o, const QRect& r, bool faceOnly) {
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.translate(r.topLeft());
  p.scale(scale.sx, scale.sy);
  p.setRenderHint(QPainter::Antialiasing);
  if (faceOnly)
    static_cast<objects::TFolvanePushBtn&>(o).printFace(p);
  else
    o.PaintShape(p);
  p.restore();
}

// A copy of the shown document laid out for the inner rectangle and drawn there at the zoom;
// the view on screen keeps its own layout.
void FinalJob::drawRichText(QTextDocument* doc, const QRect& inner, int zoom) {
  if (!doc || inner.isEmpty() || zoom <= 0) return;
  std::unique_ptr<QTextDocument> copy(doc->clone());
  const double factor = zoom / 100.0 * dpiY / 96.0;
  copy->setTextWidth(inner.width() / factor);
  p.save();
  p.setClipRect(inner, Qt::IntersectClip);
  p.translate(inner.topLeft());
  p.scale(factor, factor);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = QRectF(0, 0, inner.width() / factor, inner.height() / factor);
  copy->documentLayout()->draw(&p, ctx);
  p.restore();
}

// Each visible member of a holder, clipped to the holder's printed rectangle.
void FinalJob::printMembers(TFolvaneObj& o, const QRect& r, QPoint offset) {
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  for (TFolvaneObj* member : o.childObjects())
    if (!member->isHidden()) print(*member, offset);
  p.restore();
}

}  // namespace

PageVisit::PageVisit(objects::TFVPageList& pages, int index) : pages_(pages) {
  const int current = pages.currentIndex();
  if (index == current || !pages.page(index)) return;
  // The shown page's master objects are entered already when it shows the master page.
  const bool masterEntered = current > 0 && pages.hasSurface(current) && pages.surface(current)->showsMaster();
  surface_ = pages.surface(index);
  if (!surface_) return;
  pages.arrangeMaster(index);
  master_ = !masterEntered && surface_->showsMaster();
  surface_->broadcast(objects::Notice{objects::FVM_PAGEENTER}, master_);
}

PageVisit::~PageVisit() {
  if (!surface_) return;
  surface_->broadcast(objects::Notice{objects::FVM_PAGEEXIT}, master_);
  pages_.arrangeMaster(pages_.currentIndex());
}

FinalScale finalScaleFor(QSize area, QPoint areaOrigin, QSize printable) {
  FinalScale s;
  s.target = windows::fitIntoPrintable(area, printable);
  s.areaOrigin = areaOrigin;
  if (area.width() > 0) s.sx = double(s.target.width()) / area.width();
  if (area.height() > 0) s.sy = double(s.target.height()) / area.height();
  return s;
}

PrintedBox printedBox(const FinalScale& s, QPoint offset, QRect objectRect, int lineWidth) {
  PrintedBox b;
  b.r = QRect(roundHalfEven((offset.x() + objectRect.left() - s.areaOrigin.x()) * s.sx) + s.target.left(),
              roundHalfEven((offset.y() + objectRect.top() - s.areaOrigin.y()) * s.sy) + s.target.top(),
              roundHalfEven(objectRect.width() * s.sx), roundHalfEven(objectRect.height() * s.sy));
  b.lw = std::max(1, roundHalfEven(lineWidth * s.sx));
  return b;
}

RoundedOutline roundedOutline(const QRect& r, double sx, double sy) {
  RoundedOutline o;
  o.outline = QRect(r.left(), r.top(), r.width() - roundHalfEven(sx), r.height() - roundHalfEven(sy));
  const int corner = std::min({roundHalfEven(15 * sx), r.width() / 4, r.height() / 4});
  o.cornerW = o.cornerH = std::max(0, corner);
  return o;
}

QRect articleTextRect(const QRect& r, int lw, double sx, double sy, int viewWidth) {
  return QRect(r.left() + lw + roundHalfEven(3 * sx), r.top() + lw + roundHalfEven(sy),
               roundHalfEven(viewWidth * sx) - 2 * lw - roundHalfEven(6 * sx),
               r.height() - 2 * lw - 2 * roundHalfEven(sy));
}

QRect textObjectTextRect(const QRect& r, int lw, double sx, double sy, int horzMargin, int vertMargin) {
  const int dx = lw + roundHalfEven((horzMargin + 1) * sx), dy = lw + roundHalfEven((vertMargin + 1) * sy);
  return r.adjusted(dx, dy, -dx, -dy);
}

int richTextZoom(const QRect& r, QSize objectSize, int printerDpiY) {
  const int screen = objectSize.width() + objectSize.height();
  if (printerDpiY <= 0 || screen <= 0) return 0;
  const double paperInches = double(r.width() + r.height()) / printerDpiY;
  return int(paperInches / (screen / 96.0) * 98);
}

bool printsComposedImage(int type, int fillPattern) {
  switch (type) {
    case objects::otArticle: case objects::otRect: case objects::otCircle: case objects::otText:
    case objects::otRoundRect: case objects::otGroup: case objects::otContainer:
    case objects::otLinkedArticle:
      return fillPattern != 1;
    default:
      return true;
  }
}

QImage composedImage(objects::TFVPageList& pages, int index, TFolvaneObj& o, bool captionOmitted) {
  objects::TFolvaneBackground* s = pages.surface(index);
  if (!s) return {};
  FlagsGuard flags;
  PageVisit visit(pages, index);
  return composeFor(pages, *s, o, captionOmitted);
}

bool printPageFinal(objects::TFVPageList& pages, int index, QPrinter& printer, std::string& error) {
  objects::TFolvaneBackground* s = pages.surface(index);
  if (!s) {
    error = kPrintFailed;
    return false;
  }
  FlagsGuard flags;
  FreezeScope freeze(s->window());
  PageVisit visit(pages, index);  // texts of a page not shown get their views
  try {
    const QRect area = areaOf(pages, *s);
    QPainter p;
    if (!p.begin(&printer)) throw std::runtime_error(kPrintFailed);
    const QSize printable = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    FinalJob job{p, pages, index, finalScaleFor(area.size(), area.topLeft(), printable), printer.resolution()};
    p.setClipRect(job.scale.target);
    p.save();
    p.translate(job.scale.target.topLeft());
    p.scale(job.scale.sx, job.scale.sy);
    p.translate(-area.topLeft());
    objects::paintBackground(*s->context(), p, area, s->look());
    p.restore();
    for (TFolvaneObj* o : layeredObjects(*s))
      if (!o->isHidden()) job.print(*o, QPoint());
    if (!p.end()) throw std::runtime_error(kPrintFailed);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace rivaze::shell
