// A button of the bars that players and browsers draw themselves: the library picture the
// publication carries for it (three equal frames side by side: up, pressed, under the mouse),
// or the style's icon when there is no such picture.
#pragma once

#include <QStyle>
#include <QToolButton>

#include <string>

namespace rivaze::objects {

class TFolvaneObj;

class StripButton : public QToolButton {
 public:
  // file: the library picture's name, resolved; owner: the object the bar belongs to.
  StripButton(const TFolvaneObj& owner, std::string file, QStyle::StandardPixmap fallback, QWidget* parent);

  // Whether the publication carries the picture (the button then shows its frames).
  bool hasPicture() const { return !frame_.isEmpty(); }
  // The size of one frame (empty without a picture).
  QSize frameSize() const { return frame_; }
  // The frame the button's state shows: 0 up, 1 pressed, 2 under the mouse.
  int shownFrame() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TFolvaneObj& owner_;  // the pictures come from its image cache
  std::string file_;
  QSize frame_;
};

}  // namespace rivaze::objects
