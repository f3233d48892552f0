// The running processes of this user's system, as publications look them up: by the file name
// of their program, without regard to case, ".exe" optional.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;  // file name part of the program (from /proc/<pid>/exe, else comm)
};

// A fresh snapshot of /proc without zombies (a process gone while it is read is left out).
std::vector<ProcessEntry> listProcesses(const std::string& procRoot = "/proc");

// Whether a process name answers to the name a publication gives ("Notepad.exe" finds
// "notepad"; a folder part of the wanted name is ignored).
bool processNameMatches(std::string_view processName, std::string_view wanted);

// The processor time (user + system, in clock ticks) process pid has used; -1 when it is gone
// or a zombie.
long long cpuTicksOf(pid_t pid, const std::string& procRoot = "/proc");

// The first process of the snapshot that answers to the name; pid 0 when none.
ProcessEntry findProcess(const std::vector<ProcessEntry>& list, std::string_view wanted);

}  // namespace rivaze::services
