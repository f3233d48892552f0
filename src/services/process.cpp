// Spawning and watching programs with posix_spawn and pidfds.
#include "services/process.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
// The waitid id type that selects a process by pidfd, defined here when the system headers do not
// provide it.
#define P_PIDFD 3
#endif

// Passed to posix_spawnp so that the child inherits the player's environment.
extern char** environ;

namespace rivaze::services {

namespace {

// A process file descriptor for pid, or -1.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Exit status as the language reports it: the code, or 128 + the ending signal.
int statusOf(const siginfo_t& info) {
  // A normal exit gives its own code; otherwise si_status holds the signal, so a child ended by
  // SIGTERM (15) reports 143.
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;
}

}  // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& workDir, int& error) {
  error = 0;
  // An empty program name fails as ENOENT before any spawn is tried.
  if (argv.empty() || argv[0].empty()) {
    error = ENOENT;
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps only standard input, output and error, none of the player's other descriptors.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and its own process group, so that a
  // Ctrl+C meant for the player does not end it.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // Searches PATH when argv[0] has no slash; rc is an error number, not a value in errno.
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = rc;
    return false;
  }
  pid_ = pid;
  ownChild_ = true;
  // When no pidfd can be opened there is no notifier, so the end goes unnoticed and poll and
  // waitForEnd keep returning false.
  pidfd_ = openPidfd(pid);
  running_ = true;
  if (pidfd_ >= 0) {
    notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ChildProcess::onReadable);
  }
  return true;
}

// A process not spawned here cannot be reaped with waitid, so its end is detected only by its
// pidfd becoming readable and reported as code 0.
bool ChildProcess::adopt(pid_t pid) {
  int fd = openPidfd(pid);
  if (fd < 0) return false;
  pid_ = pid;
  pidfd_ = fd;
  ownChild_ = false;
  running_ = true;
  notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ChildProcess::onReadable);
  return true;
}

// The process ended: its status is collected (our own child) and the end is announced once.
void ChildProcess::onReadable() { poll(); }

bool ChildProcess::poll() {
  if (!running_) return true;
  if (pidfd_ < 0) return false;
  if (ownChild_) {
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0)
      return false;
    // With WNOHANG a child that has not yet ended leaves si_pid at zero.
    if (info.si_pid == 0) return false;  // still running
    ended(killedByUs_ ? 0 : statusOf(info));
    return true;
  }
  pollfd p{pidfd_, POLLIN, 0};
  // A pidfd becomes readable once its process has ended.
  if (::poll(&p, 1, 0) <= 0) return false;
  ended(0);
  return true;
}

void ChildProcess::ended(int code) {
  running_ = false;
  exitCode_ = code;
  // A readable pidfd stays readable, so the notifier is switched off to stop it firing again.
  if (notifier_) notifier_->setEnabled(false);
  emit finished(code);
}

bool ChildProcess::waitForEnd(int ms) {
  if (!running_) return true;
  if (pidfd_ < 0) return false;
  pollfd p{pidfd_, POLLIN, 0};
  // After the wait the status is collected through poll, as the notifier would.
  if (::poll(&p, 1, ms) <= 0) return false;
  return poll();
}

void ChildProcess::terminate() {
  if (!running_ || pidfd_ < 0) return;
  killedByUs_ = true;
  ::syscall(SYS_pidfd_send_signal, pidfd_, SIGTERM, nullptr, 0);
  const int fd = pidfd_;
  // If the process ignores SIGTERM it is killed after three seconds; comparing the descriptor
  // skips the kill when this object watches another process by then.
  QTimer::singleShot(3000, this, [this, fd] {
    if (running_ && pidfd_ == fd) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  });
}

}  // namespace rivaze::services
