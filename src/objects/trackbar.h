// The track bar: a slider that draws itself (track and thumb, frames or images), moved by
// step clicks and drags, its value kept in step with the bound variable.
#pragma once

#include "objects/object.h"

#include <functional>
#include <string>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;

// Binds TrackBarSetMin and TrackBarSetMax to track bars found in the pages.
void bindTrackBarCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// Where track and thumb lie for a size, orientation, range, value and the part sizes.
struct TrackGeometry {
  QRect track, thumb;
};
TrackGeometry trackGeometry(QSize size, bool vertical, int minimum, int maximum, int value, int trackWidth,
                            int trackHeight, int thumbWidth, int thumbHeight);

class TFolvaneTrackBar : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneTrackBar(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void PaintShape(QPainter& p) override;
  const std::string* actionFor(int eventCode) const override;
  // Range ends: the other end moves so that Maximum stays at least Minimum + 1; the value is
  // clamped again (silently while the publication is read).
  void setMinimum(int v, bool silent = false);
  void setMaximum(int v, bool silent = false);
  // Sets the value clamped to the range; a change repaints and (unless silent) calls Changed.
  void setValue(long long v, bool silent = false);
  int Value() const { return Position; }
  // The value's variable and ChangingAction while dragging (not re-entered).
  virtual void Changing();
  // The internal handler, or the variable and the posted ChangeAction.
  virtual void Changed();
  // Track and thumb as laid out now.
  TrackGeometry parts() const;
  // Setting one size sets both.
  void setTrackWidth(int v);
  // A picture for the thumb or the track; its size becomes that part's.
  void setThumbImage(std::string_view file);
  void setTrackImage(std::string_view file);
  void setThumbHeight(int v);

  std::string ChangeAction, ChangingAction, ThumbImageFile, TrackImageFile;
  int Orientation = 0, InitialValue = 0, Minimum = 0, Maximum = 100, Position = 0;
  int ThumbHeight = 10, ThumbWidth = 10, TrackWidth = 3, TrackHeight = 3;
  int ThumbTransColor = kColorDefault, TrackTransColor = kColorDefault;
  // The handler of a track bar used inside another object.
  std::function<void()> OnChange;

 protected:
  void initializeBinding() override;
  void boundVariableChanged(std::string_view value) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool dragging_ = false, inChanging_ = false;
  int dragOffset_ = 0, valueAtPress_ = 0;
};

}  // namespace rivaze::objects
