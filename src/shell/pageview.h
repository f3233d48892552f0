// The page area of the main window: draws the current page (its background and the frames
// and fills of its objects) and, when the page asks for it, the master page behind it.
#pragma once

#include <QWidget>

namespace rivaze::objects {
class TFVPageList;
struct TFVPage;
class TFolvaneObj;
}  // namespace rivaze::objects

namespace rivaze::shell {

class PageView : public QWidget {
  Q_OBJECT
 public:
  PageView(objects::TFVPageList& pages, QWidget* parent);
  void setPages(objects::TFVPageList& pages) { pages_ = &pages; update(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void drawPage(QPainter& p, objects::TFVPage& page, bool background);
  void drawObject(QPainter& p, const objects::TFolvaneObj& o, QPoint origin);

  objects::TFVPageList* pages_;
};

// 0x00BBGGRR colour of the publication as a QColor (system colours by their palette role).
QColor colorFromPub(int value);

}  // namespace rivaze::shell
