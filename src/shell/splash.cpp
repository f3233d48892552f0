// Splash window.
#include "shell/splash.h"

#include "objects/types.h"
#include "platform/codepage.h"
#include "script/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace rivaze::shell {

TSplashForm::TSplashForm(const QImage& image, const QString& pleaseWait, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), hasImage_(!image.isNull()) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(3, 3, 3, 3);
  lay->setSpacing(0);
  auto* pic = new QLabel(this);
  if (hasImage_)
    pic->setPixmap(QPixmap::fromImage(image));
  else
    pic->setText(pleaseWait);
  pic->setAlignment(Qt::AlignCenter);
  lay->addWidget(pic);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 110);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(12);
  lay->addWidget(bar_);
  adjustSize();
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->geometry().center() - rect().center());
  shown_.start();
  if (hasImage_) {
    show();
    QApplication::processEvents();
  } else {
    QTimer::singleShot(500, this, [this] {
      if (bar_->value() <= 55) show();
    });
  }
}

void TSplashForm::setProgress(int percent) {
  bar_->setValue(std::clamp(percent, 0, 110));
  if (isVisible()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashForm::showProgress(int percent) {
  bar_->setValue(std::clamp(percent, 0, 110));
  if (isVisible()) repaint();
}

int TSplashForm::progress() const { return bar_->value(); }

void TSplashForm::finish() {
  if (isVisible()) {
    // A splash picture is shown for at least 1.5 s.
    while (hasImage_ && shown_.elapsed() < 1500) {
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
      QThread::msleep(20);
    }
    bar_->setValue(bar_->maximum());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(100);
  }
  hide();
}

}  // namespace rivaze::shell

namespace rivaze::shell {

namespace {

// A reflow's progress on a wait window of its own, closed when the reflow ends. The window
// comes up once the reflow has run half a second and is not yet half done; it is drawn at
// once, without processing messages (the reflow decides when those are processed).
class SplashChainProgress : public objects::ChainProgress {
 public:
  explicit SplashChainProgress(int frames)
      : frames_(std::max(frames, 1)),
        form_(QImage(), platform::fromCodePage(script::uiString(script::UiString::PleaseWait))) {
    started_.start();
  }
  // One more frame filled.
  void step() override {
    const int percent = ++done_ * 100 / frames_;
    if (!form_.isVisible() && started_.elapsed() >= 500 && percent <= 55) form_.show();
    form_.showProgress(percent);
  }

 private:
  int frames_, done_ = 0;
  QElapsedTimer started_;
  TSplashForm form_;
};

}  // namespace

void installChainProgress() {
  objects::setChainProgressMaker([](int frames) -> std::unique_ptr<objects::ChainProgress> {
    return std::make_unique<SplashChainProgress>(frames);
  });
}

}  // namespace rivaze::shell
