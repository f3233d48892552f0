// RunInRectangle's side in the pages: the object a program goes into, and the frame on it that
// holds the program's X11 window and follows the object's size and page changes.
#include "shell/embedding.h"

#include "objects/hosted.h"
#include "objects/object.h"
#include "objects/painting.h"
#include "objects/pagelist.h"
#include "services/programs.h"

#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace rivaze::shell {

namespace {

// The frame on an object that holds a foreign window, inset by the object's line width.
class EmbedFrame : public QWidget {
 public:
  EmbedFrame(objects::TFolvaneObj* host, QWindow* foreign, bool hideSizeBox) : QWidget(host), host_(host) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, objects::pubColor(host->FillColor()));
    setPalette(pal);
    inner_ = QWidget::createWindowContainer(foreign, this);
    if (hideSizeBox) {
      // A plain panel of the scroll bars' size over the corner where a size grip would be.
      cover_ = new QWidget(this);
      cover_->setAutoFillBackground(true);
      cover_->setPalette(pal);
    }
    fit();
    show();
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != objects::HostedWindowEvent::eventType()) return QWidget::event(e);
    auto* h = static_cast<objects::HostedWindowEvent*>(e);
    if (h->code() == objects::kHostedResized || h->code() == objects::kHostedAttached) fit();
    return true;  // the program takes the keyboard focus (answer 0)
  }

 private:
  void fit() {
    const int lw = std::max(0, host_->LineWidth());
    setGeometry(host_->rect().adjusted(lw, lw, -lw, -lw));
    inner_->setGeometry(rect());
    if (cover_) {
      const int side = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      cover_->setGeometry(width() - side, height() - side, side, side);
      cover_->raise();
    }
  }

  objects::TFolvaneObj* host_;
  QWidget* inner_ = nullptr;
  QWidget* cover_ = nullptr;
};

}  // namespace

void installEmbedding(objects::TFVPageList* pages) {
  services::EmbedHooks hooks;
  hooks.findHost = [pages](std::string_view name) -> QWidget* {
    return pages ? pages->findObject(name).object : nullptr;
  };
  hooks.embed = [](QWidget* host, unsigned long window, bool hideSizeBox, std::string& error) -> QWidget* {
    auto* object = qobject_cast<objects::TFolvaneObj*>(host);
    QWindow* foreign = object ? QWindow::fromWinId(WId(window)) : nullptr;
    if (!foreign) {
      error = "No se puede alojar la ventana del programa.";
      return nullptr;
    }
    return new EmbedFrame(object, foreign, hideSizeBox);
  };
  services::setEmbedHooks(std::move(hooks));
}

}  // namespace rivaze::shell
