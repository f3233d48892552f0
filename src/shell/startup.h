// Process start-up: run mode, container choice, main window creation, the message loop.
#pragma once

namespace rivaze::shell {

// Runs the player for this process's command line; returns the process exit status.
int runPlayer(int argc, char** argv);

}  // namespace rivaze::shell
