// Painting of device frames.
#include "media/video_view.h"

#include "media/backends.h"

#include <QPainter>

namespace rivaze::media {

VideoView::VideoView(QWidget* parent, mci::Interpreter& mci, int deviceId, std::function<void(QWidget*, QSize)> firstFrame)
    : QWidget(parent), mci_(mci), id_(deviceId), firstFrame_(std::move(firstFrame)) {
  // paintEvent always covers the whole rect with a frame or black, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameListener(mci.device(id_), [this] { frameArrived(); });
}

VideoView::~VideoView() {
  // The listener captures this, so it is removed while the device is still open.
  if (MediaDevice* d = mci_.device(id_)) setFrameListener(d, nullptr);
}

QImage VideoView::currentFrame() const { return videoFrame(mci_.device(id_)); }

void VideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage frame = currentFrame();
  if (frame.isNull()) p.fillRect(rect(), Qt::black);
  else p.drawImage(rect(), frame);
}

void VideoView::frameArrived() {
  if (firstFrame_) {
    const QImage frame = currentFrame();
    // std::exchange clears firstFrame_ before the call, so it runs only once and only for a
    // non-null frame.
    if (!frame.isNull()) std::exchange(firstFrame_, nullptr)(this, frame.size());
  }
  update();
}

}  // namespace rivaze::media
