// What the internet commands need from the runtime's windows: the progress window shared by
// downloads and mail, and the input dialog that asks for a mail server. The windows library
// installs them; without them transfers run without a window and nobody is asked.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace rivaze::services {

// The progress window of a transfer or a send.
class TransferProgress {
 public:
  virtual ~TransferProgress() = default;
  // Shows the window (nothing when one is already shown).
  virtual void show(const QString& title, const QString& message, const QString& cancelCaption, bool showBar,
                    int maximum) = 0;
  // Shows a percentage, or with bytes a received byte count; false once Cancel was pressed
  // or the runtime is shutting down.
  virtual bool update(long long value, bool bytes) = 0;
  virtual bool cancelled() const = 0;
  virtual void close() = 0;
};

struct InternetUi {
  std::function<std::unique_ptr<TransferProgress>()> makeProgress;
  // Asks for a text (title, prompt, initial text); false when the user cancels.
  std::function<bool(const QString& title, const QString& prompt, QString& text)> askText;
};

void setInternetUi(InternetUi ui);
const InternetUi& internetUi();

// One internet action (transfer or send) at a time: claim() is false while another runs.
bool claimInternetAction();
void releaseInternetAction();
bool internetActionRunning();

}  // namespace rivaze::services
