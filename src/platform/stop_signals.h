// The termination signals (SIGTERM, SIGINT, SIGHUP) turned into a close request handled on the
// event loop: the handler only writes the signal's number into a pipe that a socket notifier
// watches. A signal that arrives while a close asked for by an earlier one is still under way
// ends the process the usual way (the default action of that signal).
#pragma once

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace rivaze::platform {

class StopSignals : public QObject {
  Q_OBJECT
 public:
  // Called on the event loop with the signal's number; returns whether the close goes on
  // (false: it was refused, and a later signal asks again).
  using Handler = std::function<bool(int signalNumber)>;

  // Installs the handlers; only one watcher may exist at a time (a second one installs nothing
  // and reports !active()).
  explicit StopSignals(Handler handler, QObject* parent = nullptr);
  // Puts the previous handlers back.
  ~StopSignals() override;
  bool active() const { return readFd_ >= 0; }

 private:
  void readPending();

  Handler handler_;
  int readFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// The signals watched.
inline constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace rivaze::platform
