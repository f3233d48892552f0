// The page area of the main window: the widget the page surfaces live in. It shows the
// current page of the page list (with the master page behind it when the page asks for it)
// and carries out what the main window asks of the pages: switching, refresh, variable
// broadcasts, snapshots, the publication area and short-cut keys.
#pragma once

#include <QImage>
#include <QWidget>
#include <string_view>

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
  ~PageView() override;
  // Shows another page list (a new publication); the old list's surfaces are dropped.
  void setPages(objects::TFVPageList& pages);
  objects::TFVPageList& pages() { return *pages_; }

  // ---- What the main window asks of the page area (navigation and notifications) ----
  // Makes `index` the current page: the old page's objects are told they are left, the master
  // page is arranged for the new page, the new page's objects are told they are entered, the
  // new page is shown. False when nothing changed (same index, invalid index, or a change
  // already in progress).
  bool changeTo(int index);
  // Tells the current page's objects (and the master page's, when the page shows it) to
  // refresh themselves after a page change.
  void sendRefresh();
  // After a flicker-free re-composition: the current page's objects that meet the rectangle
  // (page coordinates) draw that part again.
  void refreshArea(const QRect& pageRect);
  // A variable changed ("[NAME]" reference and value): objects that show it refresh; all pages
  // or only the current one (with the master page when it shows it).
  void broadcastVarChanged(std::string_view reference, std::string_view value, bool allPages);
  // The current page drawn off screen at the page area's size (null image on failure).
  QImage snapshot();
  // The rectangle of the page area that shows the publication.
  void setPublicationArea(const QRect& r);
  // Offers a key (Qt key with modifiers) to the current page's objects, then the master
  // page's when shown; true when an object took it as its short-cut.
  bool offerShortcut(int keyWithModifiers);
  // Tells every page's objects to pause (true) or resume (false) their timers and animations.
  void suspendObjects(bool suspend);
  // Sends FVM_INITIALIZE to the pages once the publication is loaded (before the first page
  // is shown).
  void initializePages();

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // Makes sure the surface shown is the current page's.
  void syncShown();

  objects::TFVPageList* pages_;
};

// 0x00BBGGRR colour of the publication as a QColor (system colours by their palette role).
QColor colorFromPub(int value);

}  // namespace rivaze::shell
