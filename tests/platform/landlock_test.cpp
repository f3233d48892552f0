// The Landlock layer: the rights each kernel version knows, the rights a rule grants on a
// folder and on a file, and the restriction itself tried in a child process (a restriction
// cannot be undone): what the rules allow works there, what they leave out fails, and the same
// steps unrestricted all work.
#include "platform/landlock.h"
#include "child_probes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rivaze::platform {
namespace {

using probes::connectLoopback;
using probes::listenLoopback;
using probes::tryOpen;

// Each right is one bit, and bit(n) - 1 sets every bit below n: bit(13) - 1 holds the 13 rights
// numbered 0 to 12.
constexpr std::uint64_t bit(int n) { return 1ULL << n; }

TEST(Landlock, EachVersionHandlesTheRightsItKnows) {
  struct Case {
    int abi;
    std::uint64_t rights;
  };
  const Case cases[] = {
      {0, 0},
      {1, bit(13) - 1},  // execute .. make symlink
      {2, bit(14) - 1},  // and refer
      {3, bit(15) - 1},  // and truncate
      {4, bit(15) - 1},  // network rules only
      {5, bit(16) - 1},  // and device control calls
      {7, bit(16) - 1},
  };
  // Versions 4 and 7 reuse the masks of 3 and 5, so a version that adds no file-system right must
  // not widen the mask.
  for (const Case& c : cases) EXPECT_EQ(Landlock::fsRights(c.abi), c.rights) << "version " << c.abi;
}

TEST(Landlock, RulesGrantWhatTheirKindNeedsWithinTheVersion) {
  // Only these bits and the extra ones named in the SharedFiles case are examined. Any other bit a
  // rule holds is limited only by the version check below.
  const std::uint64_t read = bit(2), write = bit(1), exec = bit(0), readDir = bit(3), refer = bit(13),
                      truncate = bit(14), ioctl = bit(15), makeReg = bit(8), removeFile = bit(5), makeChar = bit(6);
  struct Case {
    PathAccess access;
    int abi;
    bool folder;
    std::uint64_t must;
    std::uint64_t mustNot;
  };
  const Case cases[] = {
      {PathAccess::Read, 7, true, read | readDir, write | exec | makeReg | removeFile},
      {PathAccess::Read, 7, false, read, readDir | write},  // a file takes no folder rights
      {PathAccess::ReadExecute, 7, true, read | readDir | exec, write},
      {PathAccess::ReadWrite, 7, true, read | write | makeReg | removeFile | refer | truncate, exec | makeChar},
      {PathAccess::ReadWrite, 1, true, read | write | makeReg, refer | truncate},  // unknown to version 1
      {PathAccess::ReadWrite, 2, true, refer, truncate},
      {PathAccess::ReadWrite, 7, false, read | write | truncate, makeReg | refer | readDir},
      {PathAccess::Device, 4, false, read | write | truncate, ioctl},
      {PathAccess::Device, 5, false, read | write | ioctl, exec},
      {PathAccess::SharedFiles, 7, true, read | write | makeReg | removeFile | truncate,
       exec | refer | makeChar | bit(4) | bit(7) | bit(9) | bit(10) | bit(12)},  // no folders, sockets, pipes, links
      {PathAccess::SharedFiles, 2, true, read | write | makeReg | removeFile, refer | truncate},
  };
  // Three checks per rule. Every must bit is present, no mustNot bit is present, and no bit lies
  // outside what fsRights allows for that version.
  for (const Case& c : cases) {
    const std::uint64_t r = Landlock::ruleRights(c.access, c.abi, c.folder);
    EXPECT_EQ(r & c.must, c.must) << int(c.access) << " version " << c.abi << " folder " << c.folder;
    EXPECT_EQ(r & c.mustNot, 0u) << int(c.access) << " version " << c.abi << " folder " << c.folder;
    EXPECT_EQ(r & ~Landlock::fsRights(c.abi), 0u);
  }
}

// One step a child takes and whether it must work there.
struct Step {
  // Labels the step in the report when its outcome differs.
  const char* what;
  // A step that cannot report its errno may return any nonzero value, such as the -1 used when a
  // program is killed.
  std::function<int()> run;  // 0: it worked, else the errno it failed with
  // The expected outcome: true means run must return 0.
  bool works;
};

// Runs the steps in a child, restricted first when rules are given; the list of steps whose
// outcome differed from the expected one ("" when all went as expected).
std::string inChild(const LandlockRules* rules, const std::vector<Step>& steps) {
  // The work runs in a forked child because a restriction lasts for the rest of the process, and
  // the test process must stay unrestricted.
  return probes::reportFromChild([&] {
    std::string report;
    if (rules) {
      const LandlockOutcome out = Landlock::restrictSelf(*rules);
      // A failed restriction makes the report non-empty, so the test fails even if every step then
      // works. The steps still run, so the report shows what was reachable.
      if (!out.restricted) report = "not restricted: " + out.error;
    }
    for (const Step& s : steps) {
      const int err = s.run();
      // Mismatches in both directions are reported: an expected failure that opened shows as
      // "worked", and an expected success shows its errno.
      if ((err == 0) != s.works)
        report += std::string(s.what) + (err ? ": failed (" + std::to_string(err) + ")" : ": worked") + "; ";
    }
    return report;
  });
}

class LandlockRestriction : public ::testing::Test {
 protected:
  void SetUp() override {
    abi_ = Landlock::abiVersion();
    // Version 0 or below means no Landlock, and the fixture is skipped before any folder or socket
    // is made.
    if (abi_ <= 0) GTEST_SKIP() << "this kernel offers no Landlock: the restriction cannot be tried here";
    // Canonical path, so the rules name the real folder even if the temporary path passes through
    // a symbolic link.
    root_ = QDir(tmp_.path()).canonicalPath().toStdString();
    for (const char* d : {"/ro", "/rw", "/out"}) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + d)));
    // Each file holds one byte. old.txt is the target of both the truncate step and the rename
    // step.
    for (const char* f : {"/ro/in.txt", "/out/secret.txt", "/rw/old.txt"}) {
      QFile file(QString::fromStdString(root_ + f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
    // The listener is opened here in the parent, before any restriction, so a child can only fail
    // at connecting, not at listening.
    port_ = listenLoopback(listener_);
    ASSERT_GT(port_, 0);
    // /usr is granted Read without execute, and the missing folder does not exist; the
    // skipped-path test relies on both.
    rules_.paths = {{root_ + "/ro", PathAccess::Read},
                    {root_ + "/rw", PathAccess::ReadWrite},
                    {"/usr", PathAccess::Read},
                    {root_ + "/missing", PathAccess::Read}};
  }
  // The listener stays -1 if SetUp skipped before opening it, and then nothing is closed.
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
  }

  // The file-system steps and whether each works under the rules.
  std::vector<Step> fileSteps() const {
    // Each lambda captures its own copy of the root rather than the fixture.
    const std::string r = root_;
    return {
        {"read inside a read-only folder", [r] { return tryOpen(r + "/ro/in.txt", O_RDONLY); }, true},
        {"write inside a read-only folder", [r] { return tryOpen(r + "/ro/in.txt", O_WRONLY | O_APPEND); }, false},
        {"create inside a read-only folder", [r] { return tryOpen(r + "/ro/new.txt", O_WRONLY | O_CREAT); }, false},
        {"create inside the writable folder", [r] { return tryOpen(r + "/rw/new.txt", O_WRONLY | O_CREAT); }, true},
        {"truncate inside the writable folder", [r] { return tryOpen(r + "/rw/old.txt", O_WRONLY | O_TRUNC); }, true},
        {"rename inside the writable folder",
         [r] { return ::rename((r + "/rw/old.txt").c_str(), (r + "/rw/renamed.txt").c_str()) == 0 ? 0 : errno; },
         true},
        {"read outside every rule", [r] { return tryOpen(r + "/out/secret.txt", O_RDONLY); }, false},
        {"write outside every rule", [r] { return tryOpen(r + "/out/secret.txt", O_WRONLY | O_APPEND); }, false},
        {"list a folder outside every rule", [r] { return tryOpen(r + "/out", O_RDONLY | O_DIRECTORY); }, false},
        {"start a program outside the executable folders",
         [] {
           // A grandchild tries the program. It exits with errno when execv fails, and the parent
           // turns its status into the step's result: 0 if /bin/true ran, -1 if it was killed.
           const pid_t p = ::fork();
           if (p == 0) {
             char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
             ::execv("/bin/true", argv);
             ::_exit(errno);
           }
           int st = 0;
           ::waitpid(p, &st, 0);
           return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
         },
         false},
    };
  }

  QTemporaryDir tmp_;
  std::string root_;
  int abi_ = 0;
  // -1 until listenLoopback succeeds.
  int listener_ = -1;
  int port_ = 0;
  LandlockRules rules_;
};

TEST_F(LandlockRestriction, TheRulesDecideWhatAChildMayOpen) {
  // An empty report means every step matched its expected outcome under rules_.
  EXPECT_EQ(inChild(&rules_, fileSteps()), "");
}

TEST_F(LandlockRestriction, WithoutTheRulesEveryStepWorks) {
  std::vector<Step> steps = fileSteps();
  // The same steps, unrestricted, are all expected to work, which shows the failures above come
  // from the rules and not from the files or the system.
  for (Step& s : steps) s.works = true;
  const int port = port_;
  // The network step is added only here. The restricted file test leaves TCP to the test that sets
  // denyTcp.
  steps.push_back({"connect to a loopback server", [port] { return connectLoopback(port); }, true});
  EXPECT_EQ(inChild(nullptr, steps), "");
}

TEST_F(LandlockRestriction, TcpIsClosedUnlessTheRulesLeaveItOpen) {
  // Network rules start at version 4. On older kernels denyTcp could not be applied, so the cases
  // are skipped.
  if (abi_ < 4) GTEST_SKIP() << "Landlock " << abi_ << " has no network rules";
  const int port = port_;
  struct Case {
    bool denyTcp;
    bool works;
  };
  // Denied, the loopback connect must fail; left open, it must succeed under the same path rules.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    // Each case copies the fixture's rules, so one case's denyTcp never leaks into the next.
    LandlockRules rules = rules_;
    rules.denyTcp = c.denyTcp;
    EXPECT_EQ(inChild(&rules, {{"connect to a loopback server", [port] { return connectLoopback(port); }, c.works}}),
              "")
        << "denyTcp " << c.denyTcp;
  }
}

TEST_F(LandlockRestriction, APathThatDoesNotExistIsSkippedAndTold) {
  // Checked in a child too: the outcome of a restriction is only known by making it.
  int pipeFd[2];
  // Forked by hand instead of through inChild, because this test reads fields of the outcome
  // rather than step mismatches.
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const LandlockOutcome out = Landlock::restrictSelf(rules_);
    // Written as "restricted abi count firstSkipped", with the two numbers as decimal text.
    std::string facts = std::to_string(out.restricted) + " " + std::to_string(out.abi) + " " +
                        std::to_string(out.skipped.size()) + " " + (out.skipped.empty() ? "" : out.skipped[0]);
    (void)!::write(pipeFd[1], facts.data(), facts.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string facts;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) facts.append(buf, std::size_t(n));
  ::close(pipeFd[0]);
  ::waitpid(pid, nullptr, 0);
  // The first space sits at index 1 after "1", so the search from index 2 finds the space after
  // the version. For "1 5 1 /tmp/r/missing: …" the prefix compared is "1 5 ".
  EXPECT_EQ(facts.substr(0, facts.find(' ', 2) + 1), "1 " + std::to_string(abi_) + " ");
  // Exactly one path was skipped, the missing one, and its entry carries a reason after ": ".
  EXPECT_NE(facts.find(" 1 " + root_ + "/missing: "), std::string::npos) << facts;
}

TEST(Landlock, ThisProcessKnowsHowManyThreadsItRuns) {
  // At least the calling thread is counted.
  EXPECT_GE(processThreadCount(), 1);
}

}  // namespace
}  // namespace rivaze::platform
