// The picture object (type 4): an image file in one of seven paint modes, zoomed, centred,
// smoothed, keyed or with its own alpha, at a constant opacity, with scroll bars
// (TFolvaneScrollBox holding a TFolvanePictureBox) and panning with the mouse.
#pragma once

#include "objects/object.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <string>
#include <string_view>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;
class TFolvanePicture;

// Paint modes of a picture.
enum TPicturePaintModes : int { pNormal = 0, pStretch, pStretchAspect, pTile, pTileHorz, pTileVert, pAuto };

// Zoom factors in percent: at least 10; the top keeps zoomed sizes within the geometry.
inline constexpr int kMinZoom = 10;
inline constexpr int kMaxZoom = 10000;

// Width and height fitted into (maxW, maxH) keeping the proportions of (w, h), stepping the
// width one pixel at a time; heights are rounded to nearest with halves to even.
QSize aspectFit(int w, int h, int maxW, int maxH);

// The zoom a PictureMagnify value asks for: its size within the top, at least 10.
int zoomFromValue(long long v);

// Draws a file at its natural size at r's corner (stretched into r when `stretch`); the
// image cache supplies it. False when it cannot be fetched.
bool drawObjectPicture(const ObjectContext& ctx, QPainter& p, std::string_view file, const QRect& r, bool stretch);

// Binds the picture's commands (PictureMagnify) into a runtime; objects are found in pages.
void bindPictureCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// The image area inside a picture's scroll box: paints the picture and raises its events.
class TFolvanePictureBox : public TFolvaneObj {
  Q_OBJECT
 public:
  TFolvanePictureBox(TFolvanePicture* picture, QWidget* parent);
  const std::string* actionFor(int eventCode) const override;
  void PaintShape(QPainter& p) override;
  TFolvanePicture* picture() const { return picture_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TFolvanePicture* picture_;
  bool panning_ = false;
  QPoint last_;
};

// Scroll bars around a picture box: bars track, nothing scrolls by itself, the corner
// square takes the box's colour.
class TFolvaneScrollBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TFolvaneScrollBox(TFolvanePicture* picture);
  TFolvanePictureBox* box() const { return box_; }
  // Ranges for content of that size; the picture box is placed at minus the positions.
  void setContentSize(QSize size);
  void placeBox();
  void setColor(const QColor& c);

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TFolvanePictureBox* box_;
  QSize content_;
  QWidget* corner_;
};

class TFolvanePicture : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvanePicture(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  const std::string* actionFor(int eventCode) const override;
  Qt::CursorShape cursorShape() const override;
  void PaintShape(QPainter& p) override;
  bool GetIsTransparent() const override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;

  // ---- setters (each returns early when nothing changes) ----
  void SetImageFile(std::string_view file);
  void SetTransColor(int c);
  void SetCentered(bool on);
  void SetResampleMode(bool on);
  void SetPaintMode(int mode);
  void SetOpacity(int v);
  void SetZoomFactor(long long v);
  void SetScrollBars(bool on);
  void SetMouseScrollable(bool on);
  void SetFillPattern(int p) override;
  void SetTransparent(bool t) override;
  // Resolves the file and reads its facts again even when no reload is pending.
  void reload();

  // Natural size, read from the file first when a reload is pending (0 without a file).
  int ImageWidth();
  int ImageHeight();
  bool FileExists() const { return fileExists_; }
  bool HasAlphaMask() const { return hasAlpha_; }
  bool Showing() const { return showing_; }
  QPoint panOffset() const { return pan_; }
  TFolvaneScrollBox* ScrollBox() const { return scrollBox_; }

  // Paints the picture into area a (the client area inside the border on screen; sx, sy the
  // printer's scale when printing).
  void paintPicture(QPainter& p, const QRect& a, bool printing, double sx, double sy, bool fromBox);
  // Draws the object for a printout: background, border and picture at r scaled by (sx, sy).
  void printTo(QPainter& p, const QRect& r, double sx, double sy);
  // Creates, updates or frees the scroll box (reset: scroll positions back to 0).
  void updateScrollBox(bool reset);
  // The client area inside the border.
  QRect clientArea() const;

  std::string ClickAction, RClickAction, ImageFile;
  int PaintMode = pNormal, TransColor = kColorNone, ZoomFactor = 100, Opacity = 255;
  bool ScrollBars = false, MouseScrollable = false, Centered = false, ResampleMode = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void FillChanged() override;
  void LineChanged() override;

 private:
  friend class TFolvanePictureBox;
  void refreshFile(bool force);
  void freeScrollBox();
  void applyCursor();
  void updateTabStop();
  // The opacity drawing uses: opaque above 254 and with scroll bars.
  int drawOpacity() const;
  struct Source;
  void drawNormal(QPainter& p, const QRect& a, bool printing, double sx, double sy, const Source& src);
  void drawStretched(QPainter& p, const QRect& a, double sx, double sy, const Source& src);
  void drawTiled(QPainter& p, const QRect& a, bool printing, double sx, double sy, const Source& src);

  std::string resolved_;
  bool fileExists_ = false, hasAlpha_ = false, isMeta_ = false, needsReload_ = true;
  int imageWidth_ = 0, imageHeight_ = 0;
  bool showing_ = false, panning_ = false;
  QPoint pan_, panMax_, last_;
  QPointer<TFolvaneScrollBox> scrollBox_;
};

}  // namespace rivaze::objects
