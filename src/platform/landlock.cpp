// Landlock through its three system calls; the kernel's own header may be older than the
// kernel, so the structures and rights of later versions are written out here.
#include "platform/landlock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rivaze::platform {

namespace {

#ifndef __NR_landlock_create_ruleset
// These are fallback system call numbers, used when the build's headers do not define them.
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
#else
constexpr long kCreateRuleset = __NR_landlock_create_ruleset;
constexpr long kAddRule = __NR_landlock_add_rule;
constexpr long kRestrictSelf = __NR_landlock_restrict_self;
#endif

// With a null attribute and size 0, this flag makes landlock_create_ruleset return the ABI version
// instead of a rule set.
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// File-system rights, by bit.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kMakeFifo = 1ULL << 10;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kMakeSym = 1ULL << 12;
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // version 5

// Network rights (version 4) and scopes (version 6).
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0;
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The rights only a folder can hold; the rest also apply to a single file.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

// The rule set's attributes as version 6 knows them; older kernels are given a prefix.
struct RulesetAttr {
  std::uint64_t handledFs = 0;
  std::uint64_t handledNet = 0;
  std::uint64_t scoped = 0;
};

// Packed to match the kernel's layout of this attribute, which has no padding between the 64-bit
// mask and the descriptor.
struct PathBeneathAttr {
  std::uint64_t allowed;
  std::int32_t parentFd;
} __attribute__((packed));

// One version's additions to the file-system rights.
struct VersionRights {
  int abi;
  std::uint64_t rights;
};
// Cumulative: fsRights ORs together every row whose abi is at most the kernel's. Version 4 adds no
// file-system right, so abi 4 gives the same mask as 3.
constexpr VersionRights kVersionRights[] = {
    {1, kExecute | kWriteFile | kReadFile | kReadDir | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg |
            kMakeSock | kMakeFifo | kMakeBlock | kMakeSym},
    {2, kRefer},
    {3, kTruncate},
    {5, kIoctlDev},
};

// The rights each kind of rule asks for, before the version's limits.
std::uint64_t wantedRights(PathAccess access) {
  // ReadWrite leaves out execution, device nodes and ioctl. Device grants ioctl but no creating or
  // removing.
  switch (access) {
    case PathAccess::Read: return kReadFile | kReadDir;
    case PathAccess::ReadExecute: return kReadFile | kReadDir | kExecute;
    case PathAccess::ReadWrite:
      return kReadFile | kReadDir | kWriteFile | kRemoveDir | kRemoveFile | kMakeDir | kMakeReg | kMakeSock |
             kMakeFifo | kMakeSym | kRefer | kTruncate;
    case PathAccess::Device: return kReadFile | kReadDir | kWriteFile | kTruncate | kIoctlDev;
    case PathAccess::SharedFiles: return kReadFile | kReadDir | kWriteFile | kRemoveFile | kMakeReg | kTruncate;
  }
  return 0;
}

// Adds one path rule; false with why when the kernel refuses it or the path cannot be opened.
bool addPathRule(int ruleset, const PathRule& rule, int abi, std::string& why) {
  // O_PATH is enough to name the path for the rule without opening it for reading. The descriptor
  // is closed once the kernel has taken the rule.
  const int fd = ::open(rule.path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A failed fstat counts as a file, which narrows the rights to kFileRights.
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  PathBeneathAttr attr{Landlock::ruleRights(rule.access, abi, folder), fd};
  const long r = ::syscall(kAddRule, ruleset, kRulePathBeneath, &attr, 0);
  // errno is saved before close, which could overwrite it.
  const int err = errno;
  ::close(fd);
  if (r != 0) why = std::strerror(err);
  return r == 0;
}

}  // namespace

int Landlock::abiVersion() {
  const long v = ::syscall(kCreateRuleset, nullptr, 0, kCreateRulesetVersion);
  // restrictSelf reads errno right after this call to tell ENOSYS apart from a disabled Landlock.
  return v > 0 ? static_cast<int>(v) : 0;
}

std::uint64_t Landlock::fsRights(int abi) {
  std::uint64_t rights = 0;
  for (const VersionRights& v : kVersionRights)
    if (abi >= v.abi) rights |= v.rights;
  return rights;
}

std::uint64_t Landlock::ruleRights(PathAccess access, int abi, bool folder) {
  // Example: ReadWrite at abi 1 loses kRefer and kTruncate. On a single file it then keeps only
  // kWriteFile and kReadFile.
  std::uint64_t r = wantedRights(access) & fsRights(abi);
  return folder ? r : r & kFileRights;
}

LandlockOutcome Landlock::restrictSelf(const LandlockRules& rules) {
  LandlockOutcome out;
  out.abi = abiVersion();
  if (out.abi <= 0) {
    out.error = errno == ENOSYS ? "the kernel has no Landlock" : "Landlock is turned off in this kernel";
    return out;
  }
  RulesetAttr attr;
  // Every right the kernel knows is handled, so any access that no path rule below grants is
  // denied.
  attr.handledFs = fsRights(out.abi);
  // The size passed covers only the prefix of RulesetAttr that the detected version knows: 8 bytes
  // for versions 1 to 3, 16 from version 4 and 24 from version 6.
  std::size_t size = sizeof(std::uint64_t);
  if (out.abi >= 4) {
    size = 2 * sizeof(std::uint64_t);
    // Handling TCP bind and connect without adding any network rule denies both on every port.
    if (rules.denyTcp) attr.handledNet = kNetBindTcp | kNetConnectTcp;
  }
  if (out.abi >= 6) {
    size = sizeof(RulesetAttr);
    // Scoping blocks abstract Unix sockets and signals aimed at processes outside the new domain.
    if (rules.scoped) attr.scoped = kScopeAbstractUnix | kScopeSignal;
  }
  const long ruleset = ::syscall(kCreateRuleset, &attr, size, 0);
  if (ruleset < 0) {
    out.error = std::string("cannot create the rule set: ") + std::strerror(errno);
    return out;
  }
  const int fd = static_cast<int>(ruleset);
  for (const PathRule& rule : rules.paths) {
    std::string why;
    // A rule that fails is recorded in skipped and does not stop the restriction. Its path then
    // simply gets no access.
    if (!addPathRule(fd, rule, out.abi, why)) out.skipped.push_back(rule.path + ": " + why);
  }
  // landlock_restrict_self needs no_new_privs unless the process has CAP_SYS_ADMIN. All rules must
  // be added before this point, because the domain takes the rule set as it stands.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    out.error = std::string("cannot forbid new privileges: ") + std::strerror(errno);
    ::close(fd);
    return out;
  }
  if (::syscall(kRestrictSelf, fd, 0) != 0) {
    out.error = std::string("cannot restrict the process: ") + std::strerror(errno);
    ::close(fd);
    return out;
  }
  ::close(fd);
  out.restricted = true;
  out.handledFs = attr.handledFs;
  out.tcpDenied = attr.handledNet != 0;
  out.scoped = attr.scoped != 0;
  return out;
}

int processThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

}  // namespace rivaze::platform
