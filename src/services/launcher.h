// What starting a program, document or folder means on this system: the argument list, the
// working folder, or the reason it cannot start. No shell takes part at any point.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace rivaze::services {

struct LaunchContext {
  QString containerFolder;  // folder of the running publication's container
  QString extractFolder;    // folder of the extracted embedded files (may be empty)
  QString currentDir;       // the folder the publication chose with [CurrentDir]; empty: none
  QString interpreter;      // the helper that carries out command-interpreter commands
  // Windows path (code-page text) to host path.
  std::function<QString(const std::string&)> hostPath;
};

struct LaunchPlan {
  std::vector<std::string> argv;  // host-encoded; argv[0] is the program
  QString workDir;                // empty: the player's own
  bool interpreterCommand = false;  // a command-interpreter built-in (no RunOnce, no window search)
  bool hidden = false;
  int message = 0;                // the message number of a refusal, else 0
  std::string error;              // a refusal's own text when it has no message number
  bool ok() const { return message == 0 && error.empty() && !argv.empty(); }
};

// Whether the program text names a command-interpreter built-in (DIR, COPY, MD, ...), whole.
bool isInterpreterCommand(const std::string& program);
// Whether a file starts like a Windows executable ("MZ").
bool isWindowsExecutable(const QString& hostPath);

// The plan for a program text and parameter text as a publication gives them.
LaunchPlan planLaunch(std::string program, std::string parameters, const LaunchContext& ctx);

}  // namespace rivaze::services
