// TMailProgressForm: the progress window of downloads and mail sends, with a message, a bar
// or a byte count, and Cancel. Also the runtime's side of the internet commands' interface
// (progress window and server question), installed by useInternetWindows().
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

#include <functional>

class QFontMetrics;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::services {
struct InternetState;
}

namespace rivaze::windows {

// Where everything of a progress window goes, in client coordinates.
struct ProgressLayout {
  QRect prompt, bar, cancel;
  QSize client;
};

// Layout for a message (line breaks already made) and the Cancel caption.
ProgressLayout layoutProgress(const QFontMetrics& fm, const QString& lines, const QString& cancelCaption);

// A byte count as the window shows it: "1,234,567 bytes".
QString byteCountText(long long bytes);

class TMailProgressForm : public QDialog {
 public:
  TMailProgressForm(const QString& title, const QString& message, const QString& cancelCaption, bool showBar,
                    int maximum);
  ~TMailProgressForm() override;

  // Whether the scripts the window reports for are being stopped (null: only the
  // application's end counts).
  std::function<bool()> stopping;

  // Shows a percentage, or with bytes a byte count; false once Cancel was pressed (or the
  // window closed), the scripts are being stopped or the application is shutting down.
  bool update(long long value, bool bytes);
  bool cancelled() const { return cancelled_; }

  const ProgressLayout& layoutFacts() const { return layout_; }
  QLabel* prompt() const { return prompt_; }
  QLabel* byteCount() const { return byteCount_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void closeEvent(QCloseEvent* e) override;  // FormCloseQuery: closing counts as Cancel
  void reject() override;                    // Esc: the same

 private:
  void CancelBtnClick();

  ProgressLayout layout_;
  QLabel* prompt_ = nullptr;
  QLabel* byteCount_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool cancelled_ = false;
  bool closing_ = false;
  friend class ProgressWindowAdapter;
};

// The progress window on show, if any (the last one when several are; tests look for it).
TMailProgressForm* shownProgressForm();

// Installs the progress window and the mail server question in a publication's internet
// state; its windows stop when rt's scripts are being stopped. One progress window shows at
// a time for that publication.
void useInternetWindows(services::InternetState& state, script::ScriptRuntime& rt);

}  // namespace rivaze::windows
