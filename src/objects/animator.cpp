// TFolvaneAnimator: loading, the painter (a timer on the interface thread), loops, freezing,
// the page rules and its commands.
#include "objects/animator.h"
#include "objects/command_target.h"

#include "imaging/gif_animation.h"
#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/painting.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/messages.h"
#include "script/runtime.h"

#include <QFile>
#include <QPainter>
#include <QTimer>

#include <climits>

namespace rivaze::objects {

namespace {

// The bytes of an object file: embedded first, then the disk; empty when there are none.
QByteArray readObjectFile(ImageCache& cache, const std::string& name) {
  QByteArray data;
  if (!cache.files().read(name, data)) data.clear();
  return data;
}

}  // namespace

TFolvaneAnimator::TFolvaneAnimator(QWidget* parent) : TFolvaneObj(otAnimator, parent), painter_(new QTimer(this)) {
  painter_->setSingleShot(true);
  painter_->setTimerType(Qt::PreciseTimer);
  connect(painter_, &QTimer::timeout, this, &TFolvaneAnimator::advance);
}

TFolvaneAnimator::~TFolvaneAnimator() = default;

bool TFolvaneAnimator::loaded() const { return anim_ && !anim_->isNull(); }

int TFolvaneAnimator::frameCount() const { return loaded() ? static_cast<int>(anim_->frames.size()) : 0; }

void TFolvaneAnimator::load() {
  if (!showing_ || !VisibleState()) return;
  stop(false);
  resumeFrame_ = 0;
  const QByteArray data = readObjectFile(images(), resolveFileName(*context(), ImageFile));
  auto anim = std::make_unique<imaging::GifAnimation>(imaging::decodeGifAnimation(
      imaging::Bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()))));
  frame_ = 0;
  if (anim->isNull()) {
    anim_.reset();
    update();
    return;
  }
  anim_ = std::move(anim);
  applyAutoSize();
  if (playing_ || AutoStart) play(LoopCount);
  else update();
}

void TFolvaneAnimator::play(long long loops) {
  if (!loaded()) return;
  stop(false);
  LoopCount = static_cast<int>(std::min<long long>(loops < 0 ? (loops == LLONG_MIN ? INT_MAX : -loops) : loops, INT_MAX));
  if (!animating_) {
    countLoops_ = LoopCount > 0;
    if (countLoops_) loopsDone_ = 0;
    // Start of painting: a frozen frame is taken up again.
    frame_ = 0;
    if (resumeFrame_ > 0 && resumeFrame_ < frameCount() - 1) frame_ = resumeFrame_;
    resumeFrame_ = 0;
    animating_ = true;
    update();
    schedule();
  }
  playing_ = true;
}

void TFolvaneAnimator::stop(bool rewind) {
  if (!loaded()) return;
  countLoops_ = false;
  if (rewind) resumeFrame_ = 0;
  const bool was = animating_;
  painter_->stop();
  animating_ = false;
  if (was && rewind) {
    frame_ = 0;
    update();
  }
  if (rewind) playing_ = false;
}

void TFolvaneAnimator::freeze() {
  if (AutoRewind || !animating_) {
    stop(true);
    return;
  }
  resumeFrame_ = frame_;
  painter_->stop();
  animating_ = false;
  playing_ = false;
}

void TFolvaneAnimator::unload() {
  stop(false);
  anim_.reset();
  frame_ = 0;
  update();
}

void TFolvaneAnimator::SetImageFile(std::string_view file) {
  watchesMayHaveChanged();
  if (ImageFile == file) return;
  ImageFile.assign(file);
  if (!ImageFile.empty()) {
    load();
  } else {
    stop(true);
    unload();
  }
}

void TFolvaneAnimator::setVisible(bool visible) {
  const bool was = !isHidden();
  TFolvaneObj::setVisible(visible);
  if (!showing_ || was == visible) return;
  if (!visible) unload();
  else if (!ImageFile.empty() && !loaded()) load();
}

void TFolvaneAnimator::SetAutoSizing(bool on) {
  AutoSizing = on;
  applyAutoSize();
}

// The object takes the picture's size plus the border on each side.
void TFolvaneAnimator::applyAutoSize() {
  if (!AutoSizing || !loaded()) return;
  const int lw = std::max(0, LineWidth());
  const QSize want = anim_->size + QSize(2 * lw, 2 * lw);
  if (size() != want) resize(want);
}

void TFolvaneAnimator::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  applyAutoSize();
}

// The painter waits the shown frame's delay.
void TFolvaneAnimator::schedule() {
  if (animating_ && loaded()) painter_->start(anim_->frames[static_cast<std::size_t>(frame_)].delayMs);
}

// The painter's step: the next frame; past the last one a loop is complete, and after the
// last loop the animation stays on its first frame (AutoRewind) or its last and the done
// script is posted.
void TFolvaneAnimator::advance() {
  if (!animating_ || !loaded()) return;
  int next = frame_ + 1;
  if (next >= frameCount()) {
    next = 0;
    if (countLoops_ && ++loopsDone_ >= LoopCount) {
      animating_ = false;
      playing_ = false;
      resumeFrame_ = 0;
      countLoops_ = false;
      frame_ = AutoRewind ? 0 : frameCount() - 1;
      update();
      if (!eventsSuppressed()) runAction(DoneAction, evDone, 0);
      return;
    }
  }
  frame_ = next;
  update();
  schedule();
}

// The fill, the frame shown at its own size inside the border, and the border.
void TFolvaneAnimator::PaintShape(QPainter& p) {
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillRect(rect(), b);
  const int lw = std::max(0, LineWidth());
  if (loaded()) {
    p.save();
    p.setClipRect(rect().adjusted(lw, lw, -lw, -lw));
    p.drawImage(lw, lw, anim_->frames[static_cast<std::size_t>(frame_)].image);
    p.restore();
  }
  drawRectShape(p, rect(), Qt::NoBrush, LineWidth(), LineStyle(), LineColor());
}

bool TFolvaneAnimator::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(ImageFile, reference);
}

// Page rules: frames are held from the page's entry to its exit; playing starts once the
// page has been displayed; a file named by variables follows them.
void TFolvaneAnimator::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_PAGEENTER:
      showing_ = true;
      if (!ImageFile.empty()) load();
      break;
    case FVM_REFRESH:
      if (n.param == 0 && VisibleState() && loaded() && (playing_ || AutoStart)) play(LoopCount);
      break;
    case FVM_PAGEEXIT:
      unload();
      showing_ = false;
      break;
    case FVM_VARCHANGED:
      if (ImageFile.find('[') != std::string::npos && platform::toUpper(ImageFile).find(n.text1) != std::string::npos)
        load();
      break;
    default: break;
  }
}

// ---- commands ----

namespace {

TFolvaneObj* objectOrError(script::CommandCall& c) { return commandObject(c); }

// GIFPlay name, loops: an animator plays that many loops (a text that is not a number: endless).
void cmdGIFPlay(script::CommandCall& c) {
  if (auto* a = qobject_cast<TFolvaneAnimator*>(objectOrError(c))) a->play(script::cmd::wholeNumber(c.param(2)));
}

// GIFStop name: an animator freezes.
void cmdGIFStop(script::CommandCall& c) {
  if (auto* a = qobject_cast<TFolvaneAnimator*>(objectOrError(c))) a->freeze();
}

const script::cmd::NamedHandler kHandlers[] = {
    {"GIFPlay", script::cmd::guarded<cmdGIFPlay>},
    {"GIFStop", script::cmd::guarded<cmdGIFStop>},
};

}  // namespace

void bindAnimatorCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
