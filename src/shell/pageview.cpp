// Page area drawing.
#include "shell/pageview.h"

#include "objects/pagelist.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace rivaze::shell {

QColor colorFromPub(int value) {
  if (value < 0) {
    // System colours by index: the common ones through the application palette.
    static const QPalette::ColorRole roles[] = {
        QPalette::Base,   QPalette::Window, QPalette::Highlight, QPalette::Shadow,
        QPalette::Window, QPalette::Base,   QPalette::Dark,      QPalette::Text,
        QPalette::WindowText, QPalette::Text, QPalette::Mid,     QPalette::Mid,
        QPalette::Window, QPalette::Highlight, QPalette::HighlightedText, QPalette::Button,
        QPalette::Dark,   QPalette::PlaceholderText, QPalette::ButtonText, QPalette::Text,
        QPalette::Light,  QPalette::Shadow, QPalette::Midlight, QPalette::ToolTipText,
        QPalette::ToolTipBase};
    int idx = value & 0xFF;
    if (idx < static_cast<int>(std::size(roles))) return QApplication::palette().color(roles[idx]);
    return QApplication::palette().color(QPalette::Window);
  }
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

PageView::PageView(objects::TFVPageList& pages, QWidget* parent) : QWidget(parent), pages_(&pages) {}

// Provisional page switch: records the index and repaints (objects get no notifications yet).
bool PageView::changeTo(int index) {
  if (index == pages_->currentIndex() || !pages_->page(index)) return false;
  pages_->setCurrentIndex(index);
  update();
  return true;
}

void PageView::sendRefresh() { update(); }

void PageView::broadcastVarChanged(std::string_view, std::string_view, bool) { update(); }

QImage PageView::snapshot() {
  QImage img(size(), QImage::Format_RGB32);
  if (img.isNull()) return img;
  render(&img);
  return img;
}

void PageView::setPublicationArea(const QRect&) { update(); }

bool PageView::offerShortcut(int) { return false; }

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  objects::TFVPage* page = pages_->page(pages_->currentIndex());
  if (!page || pages_->currentIndex() == 0) return;
  drawPage(p, *page, true);
  if (page->showMasterPage) drawPage(p, pages_->master(), false);
  drawPage(p, *page, false);
}

void PageView::drawPage(QPainter& p, objects::TFVPage& page, bool background) {
  if (background) {
    if (page.style == 1) {
      QLinearGradient g(0, 0, page.gradientDir == 0 ? 0 : width(), page.gradientDir == 0 ? height() : 0);
      g.setColorAt(0, colorFromPub(page.gradient1));
      g.setColorAt(1, colorFromPub(page.gradient2));
      p.fillRect(rect(), g);
    } else {
      p.fillRect(rect(), colorFromPub(page.color));
    }
    return;
  }
  for (const auto& o : page.objects)
    if (o->visible) drawObject(p, *o, QPoint(0, 0));
}

void PageView::drawObject(QPainter& p, const objects::TFolvaneObj& o, QPoint origin) {
  QRect r(origin.x() + o.x, origin.y() + o.y, o.width, o.height);
  bool frame = o.lineWidth > 0 && o.lineStyle != 7;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!o.fillMode && o.type() != objects::otLine && o.type() != objects::otTimer)
    p.setBrush(colorFromPub(o.fillColor));
  else
    p.setBrush(Qt::NoBrush);
  p.setPen(frame ? QPen(colorFromPub(o.lineColor), o.lineWidth) : QPen(Qt::NoPen));
  switch (o.type()) {
    case objects::otCircle: p.drawEllipse(r); break;
    case objects::otRoundRect: p.drawRoundedRect(r, 12, 12); break;
    case objects::otLine: p.drawLine(r.topLeft(), r.bottomRight()); break;
    case objects::otTimer: break;
    default: p.drawRect(r); break;
  }
  if (auto text = o.keyValue("TEXT=")) {
    int tc = 0;
    if (auto c = o.keyValue("TEXTCOLOR=")) tc = std::atoi(std::string(*c).c_str());
    p.setPen(colorFromPub(tc));
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, platform::fromCodePage(*text));
  }
  p.restore();
  for (const auto& c : o.children())
    if (c->visible) drawObject(p, *c, r.topLeft());
}

}  // namespace rivaze::shell
