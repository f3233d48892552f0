// The commands that start and watch programs (Run, DOSCommand, ExecuteAddOn, InternetLink) and
// those that ask after or end them (IsAppRunning, CloseApp), with the register of started
// programs the watched ones live in.
#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace rivaze::script {
class ScriptRuntime;
struct CommandCall;
}

namespace rivaze::services {

// Binds the commands of this family into a runtime.
void bindProgramCommands(script::ScriptRuntime& rt);

// Where the launcher finds its helper for command-interpreter commands (folvane-cmd).
void setInterpreterHelper(const QString& path);

// The player ends: every registered program is let go without its variables or end label
// (programs keep running, unless the player ended them itself).
void releaseStartedPrograms();

// A program a control command is aimed at.
struct ProgramTarget {
  bool found = false;
  bool ours = false;      // the player itself: an empty text, or the player's own process
  pid_t pid = 0;          // the process (0 when ours)
  int number = 0;         // its registration number, 0 when not registered
};

// Finds the program a text names: a registered program by number or name, else (unless the
// text is only digits) a running process by its program's name; with mayStart, a program that
// runs nowhere is started and waited for until it is ready, then looked up again.
ProgramTarget identifyProgram(script::CommandCall& c, const std::string& target, bool mayStart);

// Waits, without handling events, until process pid shows a window or sits idle for 300 ms,
// at most maxMs milliseconds, then 500 ms more (a program just started getting ready).
void waitUntilReady(pid_t pid, int maxMs = 30000);

// Started programs registered now (for tests and the trace).
int startedProgramCount();

// RunInRectangle's side in the pages: finding the object a program goes into, and making the
// frame its window is embedded in (null with error set when it cannot be).
struct EmbedHooks {
  std::function<QWidget*(std::string_view object)> findHost;
  // hideSizeBox: a plain cover over the frame's bottom-right corner ("HideSizeBox").
  std::function<QWidget*(QWidget* host, unsigned long window, bool hideSizeBox, std::string& error)> embed;
};
void setEmbedHooks(EmbedHooks hooks);

}  // namespace rivaze::services
