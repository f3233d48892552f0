// Entry point of the player.
#include "platform/dialogs.h"
#include "shell/command_line.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // When handleLongOptions yields a value, main returns it as the exit code before any platform
  // set-up or player run.
  if (auto answered = rivaze::shell::handleLongOptions(argc, argv, RIVAZE_VERSION)) return *answered;
  rivaze::platform::initHeadless();
  return rivaze::shell::runPlayer(argc, argv);
}
