// Final-mode page printing: a page composed on the printer object by object. Fills, images and
// other screen looks go to paper as pictures of the object's rectangle; outlines, shapes and
// texts are drawn at the printer's resolution, scaled.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <string>

class QPrinter;
class QPainter;

namespace rivaze::objects {
class TFVPageList;
class TFolvaneBackground;
class TFolvaneObj;
}  // namespace rivaze::objects

namespace rivaze::shell {

// While it lives, a page other than the current one is laid out as if it were shown, for
// printing it: the master page is arranged for it, and its objects (with the master page's
// when the shown page has not entered them already) are told they are entered, so texts have
// their views; they are told they are left when it ends and the master page goes back to the
// shown page. No page actions run and the shown page stays as it is.
class PageVisit {
 public:
  PageVisit(objects::TFVPageList& pages, int index);
  ~PageVisit();
  PageVisit(const PageVisit&) = delete;
  PageVisit& operator=(const PageVisit&) = delete;

 private:
  objects::TFVPageList& pages_;
  objects::TFolvaneBackground* surface_ = nullptr;  // the visited page's, when it is not the current one
  bool master_ = false;                             // the master page's objects were entered for it
};

// The scale of one final-mode job: the factors from screen to paper, the target rectangle on
// the paper and the publication area's top-left corner on the page surface.
struct FinalScale {
  double sx = 1, sy = 1;
  QRect target;
  QPoint areaOrigin;
};

// The scale of a job for a publication area of that size on a printable area: the area fitted
// (as any printed picture) and centred.
FinalScale finalScaleFor(QSize area, QPoint areaOrigin, QSize printable);

// Where an object goes on paper and the width its lines get there.
struct PrintedBox {
  QRect r;
  int lw = 1;
};

// The printed rectangle of an object at (left, top) of size `size` inside holders that sum to
// `offset`, with its line width.
PrintedBox printedBox(const FinalScale& s, QPoint offset, QRect objectRect, int lineWidth);

// The outline rectangle and corner size (width and height) of a rounded rectangle printed in r.
struct RoundedOutline {
  QRect outline;
  int cornerW = 0, cornerH = 0;
};
RoundedOutline roundedOutline(const QRect& r, double sx, double sy);

// The rectangle an article's text prints into: viewWidth is the width of its text view on
// screen.
QRect articleTextRect(const QRect& r, int lw, double sx, double sy, int viewWidth);
// The rectangle a text object's text prints into, inside its margins.
QRect textObjectTextRect(const QRect& r, int lw, double sx, double sy, int horzMargin, int vertMargin);
// The zoom in percent rich text prints at: paper size against screen size, times 98.
int richTextZoom(const QRect& r, QSize objectSize, int printerDpiY);

// Whether an object of this type and fill pattern goes to paper with its composed picture
// (hollow shapes, texts and holders do not; push buttons have their own rule).
bool printsComposedImage(int type, int fillPattern);

// The picture of an object as on screen with everything under it on its page, the object
// itself without its border (a line not at all; a push button also without its caption when
// asked): what final mode prints as its fill.
QImage composedImage(objects::TFVPageList& pages, int index, objects::TFolvaneObj& o, bool captionOmitted = false);

// Prints page `index` onto the printer in final mode (the printer's job begins and ends
// here). The page shown on screen and the composition flags are as before afterwards; false
// with error set when the job fails.
bool printPageFinal(objects::TFVPageList& pages, int index, QPrinter& printer, std::string& error);

}  // namespace rivaze::shell
