// The drawing objects of a page: rectangle (5), ellipse (6), line with arrowheads (7),
// rounded rectangle (17) and polygon (23), whose outline comes from a corner list or from
// the opaque pixels of its picture.
#pragma once

#include "objects/types.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QPolygon>
#include <QRegion>

#include <optional>
#include <string>
#include <string_view>

namespace rivaze::objects {

// A corner list "n,x1,y1,x2,y2,…": n corners, at most as many as the items hold; an item that
// is not a number and a missing last y count as 0.
QPolygon parsePolygonPoints(std::string_view list);

// The region of an image's pixels whose alpha is not 0, rows of equal runs merged.
QRegion alphaRegion(const QImage& image);

// The border of a region: its pixels closer than w horizontally or h vertically to the outside.
QRegion regionFrame(const QRegion& region, int w, int h);

// The rectangle; widgets placed on it are hosted windows (hosted.h): detached while its page is
// not shown, told of closing, resizing, painting, focus and enabling.
class TFolvaneRect : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneRect(QWidget* parent) : TFolvaneObj(otRect, parent) {}
  ~TFolvaneRect() override;
  void notify(const Notice& n) override;
  void SetEnabledState(bool e) override;
  void PaintTo(QPainter& p, int x, int y) override;
  // The hosted windows now: on the rectangle, or the ones taken off it while the page is away.
  QList<QWidget*> hostedWindows() const;
  bool detached() const { return !detached_.isEmpty(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Sends code to every hosted window (the detached ones while there are); the answers' sum.
  int tell(int code, QPainter* painter = nullptr);
  void detach();
  void attach();
  void updateTabStop();

  struct Detached {
    QPointer<QWidget> window;
    QRect geometry;
  };
  QList<Detached> detached_;
};

// Ellipse and rounded rectangle: the client rectangle less one pixel right and bottom,
// inset by half the line width when the line is wider than one.
class TFolvaneCircle : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneCircle(QWidget* parent, int type = otCircle);
  void PaintShape(QPainter& p) override;

 protected:
  QRectF shapeArea() const;
  void fillAndOutline(QPainter& p, const QPainterPath& path) const;
};

class TFolvaneRoundRect : public TFolvaneCircle {
  Q_OBJECT
 public:
  explicit TFolvaneRoundRect(QWidget* parent) : TFolvaneCircle(parent, otRoundRect) {}
  void PaintShape(QPainter& p) override;
  // The corner radius: 10, cut to half the shorter side of the area.
  double cornerRadius() const;
};

class TFolvaneLine : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneLine(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  void PaintShape(QPainter& p) override;
  void SetLineWidth(int w) override;
  // Stores both end points (parent coordinates) and places the window around them.
  void setPoints(QPoint start, QPoint end);
  void SetStartCap(int cap);
  void SetEndCap(int cap);
  // Moves the end points onto the corners of a new box, keeping the line's direction.
  void fitToBox(const QRect& box);
  // Draws the line for a printout: the end offsets scaled by sx from the printer position
  // `at`, arrowheads scaled too, with the painter's pen.
  void printTo(QPainter& p, QPointF at, double sx) const;
  // Whether end points were given ("Y2=", a command); until then the window keeps the
  // geometry it was read with.
  bool placed() const { return placed_; }
  QPoint startPoint() const { return start_; }
  QPoint endPoint() const { return end_; }
  // The arrowhead triangle with its tip at p, lying on the line towards q, of size s scaled.
  static QPolygon arrowHead(QPoint p, QPoint q, int lineWidth, double scale = 1.0);
  int StartCap = 0, EndCap = 0;

 protected:
  void LineChanged() override { place(); }

 private:
  void place();
  QPoint start_, end_;
  std::optional<int> keyX1_, keyY1_, keyX2_, keyY2_;
  bool placed_ = false;
};

// A hot spot of any outline: a corner list, or the visible pixels of its picture. Clicks
// outside the shape reach what lies below it.
class TFolvanePolygon : public TFolvaneDragObj {
  Q_OBJECT
 public:
  explicit TFolvanePolygon(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;

  // Setters (each returns early when nothing changes).
  void setPoints(std::string_view list);
  void SetImageFile(std::string_view file);
  void SetTransColor(int c);
  void SetUseImageRgn(bool on);
  void SetOpacity(int v);
  // Resolves the file again even when no reload is pending.
  void reload();
  // Builds the shape: the picture's visible pixels, else the corners, else the client area.
  void buildShape();
  // Drops the shape (a page that is not shown holds none).
  void discardShape();
  // Draws the corners for a printout, scaled by sx from `at`, with the painter's pen and brush.
  void printTo(QPainter& p, QPointF at, double sx) const;

  bool hasShape() const { return shapeRegion_.has_value(); }
  const QRegion& shapeRegion() const;
  const std::string& resolvedFile() const { return resolved_; }

  std::string ClickAction, RClickAction, ImageFile;
  bool UseImageRgn = false, ImageRgnOK = false, FileExists = false;
  int TransColor = kColorDefault, Opacity = 255;
  QPolygon Points;

 private:
  void refreshFile(bool force);
  bool buildImageShape();
  void applyShape(QRegion region);

  std::string resolved_;
  bool needsReload_ = true;
  QPainterPath path_;  // the outline when the shape comes from corners
  std::optional<QRegion> shapeRegion_;
};

}  // namespace rivaze::objects
