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

// What the internet commands keep for one publication; bound with them as their context.
struct InternetState {
  InternetUi ui;
  // One internet action (transfer or send) at a time: a second is refused while this is set.
  bool busy = false;
  // A mail is going out (the main window asks before it closes).
  bool sending = false;
  // Longest wait for one SMTP reply (tests shorten it).
  int replyTimeoutMs = 60000;
};

}  // namespace rivaze::services
