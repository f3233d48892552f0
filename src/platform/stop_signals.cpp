// Termination signals delivered to the event loop through a self-pipe.
#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rivaze::platform {

namespace {

// What the signal handler may touch: plain descriptors and lock-free flags (the process has one
// set of signal handlers, so these are the process's, not a publication's).
std::atomic<int> gWriteFd{-1};
std::atomic<bool> gClosing{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct sigaction gPrevious[std::size(kStopSignals)];

// The first signal is handed to the event loop; one arriving while that close is under way
// gets the signal's default action (the process ends).
void onStopSignal(int signalNumber) {
  if (gClosing.exchange(true)) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);  // delivered once this handler returns
    return;
  }
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  const int fd = gWriteFd.load();
  if (fd < 0 || ::write(fd, &byte, 1) != 1) {
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
  if (gWriteFd.load() >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  gWriteFd = fds[1];
  gClosing = false;
  notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPending(); });
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);  // one handler runs at a time
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &sa, &gPrevious[i]);
}

StopSignals::~StopSignals() {
  if (readFd_ < 0) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
  notifier_.reset();
  ::close(gWriteFd.exchange(-1));
  ::close(readFd_);
}

// Each signal read is offered to the handler; a refused close lets the next signal ask again.
void StopSignals::readPending() {
  unsigned char buffer[16];
  ssize_t n = 0;
  while ((n = ::read(readFd_, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const bool closing = handler_ ? handler_(buffer[i]) : false;
      if (!closing) gClosing = false;
    }
  }
}

}  // namespace rivaze::platform
