// The kernel's Landlock sandbox for this process: which version the kernel offers, a rule set
// built from folders that may be read, read and executed, or written, and the restriction
// itself. Only the system calls are used (no library). What a kernel's version lacks is left
// out: the rights it does not know, network rules before version 4, scopes before version 6.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rivaze::platform {

// The rights of one rule, by what they let a process do beneath a path.
enum class PathAccess {
  Read,         // open and read files, list folders
  ReadExecute,  // the same, and start programs found there
  ReadWrite,    // read, write, create, remove and rename (within the writable folders)
  Device,       // read and write device files, with their control calls (ioctl)
  // Read, write, create and remove plain files only: no folders, links, sockets or pipes, no
  // renaming in from elsewhere (shared memory, which other programs of the user also use).
  SharedFiles,
};

// A path and what it may be used for; a path that does not exist is skipped.
struct PathRule {
  std::string path;
  PathAccess access = PathAccess::Read;
};

struct LandlockRules {
  std::vector<PathRule> paths;
  bool denyTcp = true;  // no TCP connect or bind at all (version 4 and later)
  // Signals only to processes inside the sandbox, and no abstract Unix sockets of others
  // (version 6 and later).
  bool scoped = true;
};

// What a restriction did.
struct LandlockOutcome {
  bool restricted = false;  // the rules are in force for this thread and what it starts
  int abi = 0;              // the kernel's Landlock version (0: none)
  std::string error;        // why nothing was restricted
  std::uint64_t handledFs = 0;
  bool tcpDenied = false;
  bool scoped = false;
  std::vector<std::string> skipped;  // paths of rules that could not be added (with why)
};

class Landlock {
 public:
  // The kernel's Landlock version: 0 when the kernel has none or it is turned off.
  static int abiVersion();

  // The file-system rights a version knows (the ones a rule set handles there).
  static std::uint64_t fsRights(int abi);
  // The rights a rule of that kind grants, limited to what the version knows; a rule on a
  // file (not a folder) keeps only the rights that apply to files.
  static std::uint64_t ruleRights(PathAccess access, int abi, bool folder);

  // Forbids gaining privileges (no set-user-ID programs) and restricts the calling thread and
  // every thread and process it starts afterwards to the rules. Threads that already run are
  // not restricted: call it while the process has only one.
  static LandlockOutcome restrictSelf(const LandlockRules& rules);
};

// The number of threads this process runs (from /proc/self/status; -1 when unknown).
int processThreadCount();

}  // namespace rivaze::platform
