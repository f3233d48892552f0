// The splash window shown while a publication loads: a picture and a progress bar.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

class QProgressBar;
class QLabel;

namespace rivaze::shell {

class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  // With a picture: shown at once, sized to it plus a 3-pixel frame and the bar. Without one:
  // shows `pleaseWait` only if the bar is at most half way 500 ms after creation.
  TSplashForm(const QImage& image, const QString& pleaseWait, QWidget* owner = nullptr);

  void setProgress(int percent);  // the bar's range is 0..110
  // The same, drawn at once without processing any message.
  void showProgress(int percent);
  int progress() const;
  // Closes the splash; a visible one with a picture stays at least 1.5 s and ends with a full bar.
  void finish();

 private:
  QProgressBar* bar_;
  QElapsedTimer shown_;
  bool hasImage_;
};

// Reflows of linked-article chains show their progress on a wait window of their own.
void installChainProgress();

}  // namespace rivaze::shell
