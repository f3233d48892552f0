// Entry point of the player.
#include "platform/dialogs.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  rivaze::platform::initHeadless();
  return rivaze::shell::runPlayer(argc, argv);
}
