// The commands that start and watch programs (Run, DOSCommand, ExecuteAddOn, InternetLink) and
// those that ask after or end them (IsAppRunning, CloseApp), with the register of started
// programs the watched ones live in.
#pragma once

#include <QString>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

// Binds the commands of this family into a runtime.
void bindProgramCommands(script::ScriptRuntime& rt);

// Where the launcher finds its helper for command-interpreter commands (folvane-cmd).
void setInterpreterHelper(const QString& path);

// The player ends: every registered program is let go without its variables or end label
// (programs keep running, unless the player ended them itself).
void releaseStartedPrograms();

// Started programs registered now (for tests and the trace).
int startedProgramCount();

}  // namespace rivaze::services
