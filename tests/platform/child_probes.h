// What a restricted process may still do, tried from native code in a forked child: opening
// files, TCP on loopback (the player's own probes), and the child's report read back by the
// parent.
#pragma once

#include "platform/native_probes.h"

#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace rivaze::probes {

using platform::connectLoopback;
using platform::listenLoopback;
using platform::tryOpen;

// Runs body in a forked child and returns what it reported ("" when it reported nothing), with
// a note when the child did not end normally.
inline std::string reportFromChild(const std::function<std::string()>& body) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    const std::string report = body();
    (void)!::write(pipeFd[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) report.append(buf, std::size_t(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "child did not end normally";
  return report;
}

}  // namespace rivaze::probes
