// A started program: spawned without a shell, watched through a process file descriptor (so a
// reused process id can never be mistaken for it), and left running when the player ends.
#pragma once

#include <QObject>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace rivaze::services {

class ChildProcess : public QObject {
  Q_OBJECT
 public:
  explicit ChildProcess(QObject* parent = nullptr);
  ~ChildProcess() override;

  // Starts argv[0] (a path, or a name looked up on PATH) with argv in the folder workDir (empty:
  // the player's); descriptors above 2 are not inherited. False with errno in error.
  bool start(const std::vector<std::string>& argv, const std::string& workDir, int& error);
  // Watches a process this player did not start (found by id); false when it is gone.
  bool adopt(pid_t pid);

  bool running() const { return running_; }
  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  // The exit status when it ended: its code, 128 + the signal that ended it, 0 when this
  // player terminated it; 0 for an adopted process (its status belongs to its parent).
  int exitCode() const { return exitCode_; }

  // Ends it: SIGTERM, then SIGKILL when it is still there 3 seconds later. Its exit code is 0.
  void terminate();
  // Waits at most ms milliseconds for the end without handling events; true when it ended.
  bool waitForEnd(int ms);
  // Checks once, without waiting, whether it has ended (emits finished when it has).
  bool poll();

 signals:
  void finished(int exitCode);

 private:
  void ended(int code);
  void onReadable();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool running_ = false;
  bool ownChild_ = false;
  bool killedByUs_ = false;
  int exitCode_ = 0;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace rivaze::services
