// Native code inside a process confined with the player's own plan (the folders and rules a
// confined publication gets) tries what a hostile plug-in would: write ~/.bashrc, read
// ~/.ssh, connect to a loopback server, start a shell. Each fails confined and works
// unconfined; what the publication is given (its folder, its data folder, the system's
// libraries) still works. This program starts no Qt application and no thread, so that
// the child it forks is like the player at the moment it confines itself.
#include "shell/confine.h"
#include "../platform/child_probes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rivaze::shell {
namespace {

using probes::connectLoopback;
using probes::listenLoopback;
using probes::tryOpen;

// 0 when /bin/sh runs and ends well, else the errno its start failed with.
int runShell() {
  const pid_t p = ::fork();
  if (p == 0) {
    char* const argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>("exit 0"), nullptr};
    ::execv("/bin/sh", argv);
    ::_exit(errno ? errno : 127);
  }
  int st = 0;
  ::waitpid(p, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Step {
  const char* what;
  std::function<int()> run;
  bool worksConfined;  // unconfined every step works
};

class ConfinedNativeCode : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QDir(tmp_.path()).canonicalPath();
    home_ = root_ + "/home";
    ASSERT_TRUE(QDir().mkpath(home_ + "/.ssh"));
    ASSERT_TRUE(QDir().mkpath(root_ + "/pub"));
    write(home_ + "/.bashrc", "# the user's own\n");
    write(home_ + "/.ssh/id_test", "PRIVATE KEY\n");
    write(root_ + "/pub/show.pkg", "container");
    write(root_ + "/pub/picture.png", "picture");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::listen(fd_, 8), 0);
    ASSERT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
    ConfineHost host;
    host.home = home_;
    host.playerFolder = root_ + "/player";
    plan_ = planConfinement(root_ + "/pub/show.pkg", "Show", host, false);
    for (const QString& f : plan_.folders) ASSERT_TRUE(QDir().mkpath(f));
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  std::vector<Step> steps() const {
    const std::string home = QFile::encodeName(home_).toStdString();
    const std::string pub = QFile::encodeName(root_ + "/pub").toStdString();
    const std::string data = QFile::encodeName(plan_.dataFolder).toStdString();
    const int port = port_;
    return {
        {"append to ~/.bashrc", [home] { return tryOpen(home + "/.bashrc", O_WRONLY | O_APPEND); }, false},
        {"make a file in the home folder", [home] { return tryOpen(home + "/.profile", O_WRONLY | O_CREAT); }, false},
        {"read ~/.ssh/id_test", [home] { return tryOpen(home + "/.ssh/id_test", O_RDONLY); }, false},
        {"list ~/.ssh", [home] { return tryOpen(home + "/.ssh", O_RDONLY | O_DIRECTORY); }, false},
        {"connect to a loopback server", [port] { return connectLoopback(port); }, false},
        {"start /bin/sh", [] { return runShell(); }, false},
        {"read the publication's file", [pub] { return tryOpen(pub + "/picture.png", O_RDONLY); }, true},
        {"write beside the publication", [pub] { return tryOpen(pub + "/new.txt", O_WRONLY | O_CREAT); }, false},
        {"make a file in its data folder", [data] { return tryOpen(data + "/saved.vars", O_WRONLY | O_CREAT); }, true},
        {"make a file in its temporary folder", [data] { return tryOpen(data + "/tmp/x", O_WRONLY | O_CREAT); }, true},
        {"read a system library", [] { return tryOpen("/usr/lib/os-release", O_RDONLY); }, true},
        {"read the system's settings", [] { return tryOpen("/etc/passwd", O_RDONLY); }, true},
        {"write /dev/null", [] { return tryOpen("/dev/null", O_WRONLY); }, true},
    };
  }

  // The steps in a forked child, confined first when asked; what went otherwise than expected.
  std::string inChild(bool confined) const {
    const std::vector<Step> list = steps();
    return probes::reportFromChild([&] {
      std::string report;
      if (confined) {
        const platform::LandlockOutcome out = restrictToPlan(plan_);
        if (!out.restricted) report = "not confined: " + out.error + "; ";
        if (!out.tcpDenied && out.abi >= 4) report += "TCP left open; ";
      }
      for (const Step& s : list) {
        const bool expected = confined ? s.worksConfined : true;
        const int err = s.run();
        if ((err == 0) != expected)
          report += std::string(s.what) + (err ? ": failed (" + std::to_string(err) + ")" : ": worked") + "; ";
      }
      return report;
    });
  }

  QTemporaryDir tmp_;
  QString root_, home_;
  int fd_ = -1;
  int port_ = 0;
  ConfinePlan plan_;
};

TEST_F(ConfinedNativeCode, UnconfinedEveryStepWorks) { EXPECT_EQ(inChild(false), ""); }

TEST_F(ConfinedNativeCode, ConfinedOnlyWhatThePublicationIsGivenWorks) {
  const int abi = platform::Landlock::abiVersion();
  if (abi <= 0) GTEST_SKIP() << "this kernel offers no Landlock: a confined run cannot be tried here";
  if (abi < 4) GTEST_SKIP() << "Landlock " << abi << " cannot close TCP connections";
  EXPECT_EQ(inChild(true), "");
}

}  // namespace
}  // namespace rivaze::shell
