// The pop-ups: a balloon, a sticky note, a picture and a menu over the publication. Each is a
// frameless window on top that never takes the focus and runs its own small modal loop until
// a click, a key, its display time or a press outside ends it.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QFontMetrics;
class QScrollArea;

namespace rivaze::windows {

// How a pop-up's loop ended.
enum PopupResult : int { kPopupRunning = 0, kPopupChosen = 1, kPopupCancelled = 2 };

// ---- placement, as pure functions ---------------------------------------------------------

// A rectangle moved into a work area: left and top raised to the area's, and pulled back when
// it reaches past the right or bottom edge (never left of or above the area).
QRect keepInside(QRect r, const QRect& work);

// Where a balloon goes and where its stem points.
struct BalloonPlacement {
  QRect frame;            // screen coordinates
  bool stemOnTop = false; // the balloon hangs below the point
  int stemOffset = 0;     // from the middle of the balloon to the stem's tip
};

inline constexpr int kBalloonMargin = 8;
inline constexpr int kBalloonStem = 16;
inline constexpr int kBalloonStemHalfWidth = 5;

// A balloon whose text measures text, pointing at target, on this screen.
BalloonPlacement placeBalloon(QSize text, QPoint target, const QRect& screen);

// The size of a sticky note for a text of this size; wrapWidth > 0 when the text must wrap at
// that width (then the caller measures it wrapped and asks again with that size).
struct NoteSize {
  QSize client;
  int wrapWidth = 0;
};
inline constexpr int kNoteMargin = 8;
NoteSize sizeStickyNote(QSize text, int screenWidth, int shadow = 0);

// Top-left of a window of size inside the publication area at (x, y) of the area, -1 centring.
QPoint placeInArea(int x, int y, QSize size, const QRect& area);

// Items of a menu text: split at "|"; "-" is a separator.
QStringList menuItems(const QString& text);
inline bool isSeparator(const QString& item) { return item == QStringLiteral("-"); }

// Height of one menu row for a font: separators take half.
int menuRowHeight(const QFontMetrics& fm, bool separator);

// Size of a menu: its items' rows and widest text; taller than maxHeight → cut, and wider by
// scrollBarWidth for the scroll bar.
QSize menuSize(const QFontMetrics& fm, const QStringList& items, int maxHeight, int scrollBarWidth,
               bool* scrolls = nullptr);

// The item Up or Down reaches from from (-1: none), skipping separators and turning back at
// either end at most twice; from itself when there is no other.
int menuStep(const QStringList& items, int from, int direction);

// The first item that has "&" before ch (letter case ignored; "&&" and "& " do not count), or -1.
int menuAccelerator(const QStringList& items, QChar ch);

// ---- the palette --------------------------------------------------------------------------

class TPopUpPalette : public QWidget {
 public:
  explicit TPopUpPalette(QWidget* owner);
  ~TPopUpPalette() override;

  // Shows the pop-up with its top-left at topLeft (kept in the work area) and runs until it
  // ends: displayTime 0 until dismissed, > 0 that many milliseconds at most, -1 shown once and
  // left as a stamp on the main window. Already showing: cancelled, kPopupCancelled.
  int popUp(QPoint topLeft, int displayTime);

  // Ends the loop with this result.
  void finish(int result);
  int result() const { return result_; }
  bool running() const { return loop_ != nullptr; }

  // Every press, move or key at a window other than the pop-up: swallowed, and handled as the
  // pop-up's own. Public so that tests can drive it.
  bool eventFilter(QObject* watched, QEvent* e) override;

  static void setCloseOnMouseMove(bool on);

 protected:
  // A key given to the pop-up; the default ends it with kPopupChosen.
  virtual void popupKey(QKeyEvent* e);
  // The pointer moved outside the pop-up, at global.
  virtual void movedOutside(QPoint global) { Q_UNUSED(global); }
  // Just shown, before the loop runs (the picture's effect plays here).
  virtual void afterShow() {}
  void mousePressEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override { popupKey(e); }

 private:
  bool inside(QObject* o) const;
  void leaveStamp();

  QEventLoop* loop_ = nullptr;
  QTimer timer_;
  int result_ = kPopupRunning;
  bool moveSeen_ = false;
  QRect moveBox_;
};

// ---- the four pop-ups ---------------------------------------------------------------------

class TPopUpBalloonForm : public TPopUpPalette {
 public:
  TPopUpBalloonForm(const QString& text, QPoint target, QWidget* owner, const QRect& screen);
  const BalloonPlacement& placement() const { return place_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
  BalloonPlacement place_;
  QImage behind_;  // what lies under the window when it cannot be translucent
};

class TPopUpStickyNoteForm : public TPopUpPalette {
 public:
  TPopUpStickyNoteForm(const QString& text, QWidget* owner, int screenWidth);
  int wrapWidth() const { return wrapWidth_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString text_;
  int wrapWidth_ = 0;
};

class TPopUpImageForm : public TPopUpPalette {
 public:
  TPopUpImageForm(const QImage& image, QWidget* owner);
  // The picture appears with this transition effect over what lies behind, at the speed the
  // text gives (0 .. 10, 5 when it is not a number; plug-in effects get the text itself).
  void setEffect(const std::string& name, const std::string& speedText);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void afterShow() override;

 private:
  QImage image_;
  std::string effect_;
  std::string speedText_;
};

class TPopUpMenuForm : public TPopUpPalette {
 public:
  TPopUpMenuForm(const QStringList& items, QWidget* owner, int maxHeight);

  int selected() const { return selected_; }
  void select(int index);  // -1 clears
  // The number (1-based) of the item chosen, 0 when none was.
  int chosen() const { return result() == kPopupChosen && chosen_ >= 0 ? chosen_ + 1 : 0; }
  int itemAt(QPoint local) const;  // -1 outside the items or on a separator
  QRect itemRect(int index) const;  // in the list's own coordinates
  QWidget* list() const { return list_; }

 protected:
  void popupKey(QKeyEvent* e) override;
  void movedOutside(QPoint global) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class MenuList;
  void choose(int index);

  QStringList items_;
  std::vector<int> tops_;  // row tops
  int selected_ = -1;
  int chosen_ = -1;
  QWidget* list_ = nullptr;
  QScrollArea* scroller_ = nullptr;
};

}  // namespace rivaze::windows
