// Our video surface: the latest frame of an open device, scaled into the widget. The last
// frame stays shown when the device pauses or stops (the still frame).
#pragma once

#include "media/mci/interpreter.h"

#include <QWidget>

#include <functional>

namespace rivaze::media {

class VideoView : public QWidget {
 public:
  // firstFrame is called once with the view and the size of the first frame that arrives.
  VideoView(QWidget* parent, mci::Interpreter& mci, int deviceId, std::function<void(QWidget*, QSize)> firstFrame = {});
  ~VideoView() override;

  // The image shown now (null before the first frame).
  QImage currentFrame() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void frameArrived();

  mci::Interpreter& mci_;
  int id_;
  std::function<void(QWidget*, QSize)> firstFrame_;
};

}  // namespace rivaze::media
