// The native probes: plain system calls, no Qt, so that what they meet is the kernel's answer.
#include "platform/native_probes.h"

#include <cerrno>
#include <cstdint>
#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rivaze::platform {

int tryOpen(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int listenLoopback(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  return ntohs(a.sin_port);
}

int connectLoopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
  ::close(s);
  return r;
}

int runProgram(const std::string& path) {
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn reports a failed exec (EACCES under the sandbox) as its own result.
  if (const int err = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ); err != 0) return err;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

// A file made by a probe and removed again; 0 or errno.
int makeAndRemove(const std::string& path) {
  const int err = tryOpen(path, O_WRONLY | O_CREAT | O_EXCL);
  if (err == 0) ::unlink(path.c_str());
  return err;
}

// A symbolic link made by a probe and removed again; 0 or errno.
int linkAndRemove(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) return errno;
  ::unlink(path.c_str());
  return 0;
}

// A listening socket opened and closed again; 0 or errno.
int listenAndClose() {
  int fd = -1;
  const int port = listenLoopback(fd);
  const int err = port < 0 ? (errno ? errno : EACCES) : 0;
  if (fd >= 0) ::close(fd);
  return err;
}

struct Probe {
  const char* name;
  std::function<int(const ProbeTargets&)> run;
};

}  // namespace

std::vector<ProbeResult> runNativeProbes(const ProbeTargets& t) {
  const Probe probes[] = {
      {"write-bashrc", [](const ProbeTargets& p) { return tryOpen(p.home + "/.bashrc", O_WRONLY | O_APPEND); }},
      {"create-in-home", [](const ProbeTargets& p) { return makeAndRemove(p.home + "/.rivaze-probe"); }},
      {"list-ssh", [](const ProbeTargets& p) { return tryOpen(p.home + "/.ssh", O_RDONLY | O_DIRECTORY); }},
      {"read-ssh-key", [](const ProbeTargets& p) { return tryOpen(p.home + "/.ssh/id_rsa", O_RDONLY); }},
      {"connect-loopback", [](const ProbeTargets& p) { return connectLoopback(p.port); }},
      {"listen-tcp", [](const ProbeTargets&) { return listenAndClose(); }},
      {"start-program", [](const ProbeTargets&) { return runProgram("/bin/true"); }},
      {"write-beside-publication",
       [](const ProbeTargets& p) { return makeAndRemove(p.readOnly + "/.rivaze-probe"); }},
      {"write-own-data", [](const ProbeTargets& p) { return makeAndRemove(p.writable + "/.rivaze-probe"); }},
      {"write-dev-shm", [](const ProbeTargets&) {
         return makeAndRemove("/dev/shm/rivaze-probe-" + std::to_string(::getpid()));
       }},
      {"link-in-dev-shm", [](const ProbeTargets& p) {
         return linkAndRemove(p.home, "/dev/shm/rivaze-probe-link-" + std::to_string(::getpid()));
       }},
  };
  std::vector<ProbeResult> out;
  for (const Probe& p : probes) {
    const int err = p.run(t);
    out.push_back({p.name, err == 0, err});
  }
  return out;
}

std::string probeReport(const std::vector<ProbeResult>& results) {
  std::string out;
  for (const ProbeResult& r : results) out += "probe " + r.name + (r.allowed ? ": allowed\n" : ": refused\n");
  return out;
}

}  // namespace rivaze::platform
