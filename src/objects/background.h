// TFolvaneBackground, the page surface: paints the page background (solid colour, gradient or
// wallpaper) inside the publication area, owns the page's objects as child widgets, passes
// notifications to them (with the master page's rules) and finds objects by name.
#pragma once

#include "objects/object.h"
#include "publication/pages.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

namespace rivaze::objects {

class TFVPageList;

// The background styles (TBkndStyles, TGradientAngles, TWallPaperStyles) are those the
// publication text gives its pages (publication/pages.h).

// The background settings a page surface paints with (the master page copies the page's).
struct BackgroundLook {
  int Color = 16777215;
  int BackgroundStyle = pbSolid;
  int GradientColor1 = 16711680, GradientColor2 = 255;
  int GradientAngle = G_Vert;
  std::string WallpaperFile;
  int WallpaperStyle = wsTile;
  bool operator==(const BackgroundLook&) const = default;
};

// Paints a background look into the rectangle of a painter.
void paintBackground(QPainter& p, const QRect& area, const BackgroundLook& look);

// Fills the lines of the rectangle (rows for G_Vert, columns for G_Horz) from GradientColor1
// towards GradientColor2: every channel moves by the same step, the largest channel
// difference divided by the number of lines.
void paintGradient(QPainter& p, const QRect& area, int color1, int color2, int angle);

class TFolvaneBackground : public QWidget {
  Q_OBJECT
 public:
  explicit TFolvaneBackground(QWidget* parent);

  const BackgroundLook& look() const { return look_; }
  void setLook(const BackgroundLook& look);

  bool ShowMasterPage() const { return showMasterPage_; }
  void setShowMasterPage(bool on) { showMasterPage_ = on; }
  // The master page's surface (none for the master page itself).
  TFolvaneBackground* MasterPage() const { return master_; }
  void setMasterPage(TFolvaneBackground* m) { master_ = m; }
  // Whether the master page's surface lies on this surface now.
  bool showsMaster() const;

  // The part of the surface that shows the publication (empty: all of it).
  QRect publicationArea() const { return area_; }
  void setPublicationArea(const QRect& r);

  // The page's palette (0x00RRGGBB): accepted and kept; true-colour displays need none.
  void setPalette256(const std::array<std::uint32_t, 256>& pal) { palette_ = pal; }
  const std::array<std::uint32_t, 256>& palette256() const { return palette_; }

  // Objects lying directly on the surface, in owner order.
  QList<TFolvaneObj*> objects() const;

  // Sends a notification to every object (holders pass it on); with includeMaster and the
  // master page shown here, the master page's objects get it afterwards.
  void broadcast(const Notice& n, bool includeMaster);
  // As broadcast; when the master page is not shown here, a page exit still reaches the
  // rectangles lying directly on the master page.
  void notify(const Notice& n, bool includeMaster);

  // Whether some object here (holders' children included) watches the variable with that
  // reference (TFolvaneObj::watchesVariable).
  bool anyWatches(std::string_view reference) const;

  // The first object of that name (any case) in owner order, depth first into holders.
  TFolvaneObj* findObject(std::string_view name) const;

  // Paints the surface with the master page and every visible object into the painter at
  // (dx, dy).
  void compose(QPainter& p, int dx, int dy);

  // The page list that made this surface (null for a surface of another window): through it
  // the objects reach what their publication holds for them.
  TFVPageList* pageList() const { return pageList_; }
  void setPageList(TFVPageList* pages) { pageList_ = pages; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void updateOpacity();

  BackgroundLook look_;
  bool showMasterPage_ = true;
  TFolvaneBackground* master_ = nullptr;
  QRect area_;
  std::array<std::uint32_t, 256> palette_{};
  TFVPageList* pageList_ = nullptr;
};

// Delivers a notification to an object and, for holders, to its children after it (an
// explicit stack: nesting may be deep).
void deliver(TFolvaneObj* o, const Notice& n);

// The first object named `name` (any case) in and under these objects, depth first.
TFolvaneObj* findIn(const QList<TFolvaneObj*>& objects, std::string_view name);

}  // namespace rivaze::objects
