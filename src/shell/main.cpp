// Entry point of the player.
#include "platform/dialogs.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#ifdef RIVAZE_HAVE_WEB
#include "web/flash_scheme.h"
#endif

int main(int argc, char** argv) {
  if (auto answered = rivaze::shell::handleLongOptions(argc, argv, RIVAZE_VERSION)) return *answered;
  rivaze::platform::initHeadless();
#ifdef RIVAZE_HAVE_WEB
  rivaze::web::registerFlashScheme();  // before the application object
#endif
  return rivaze::shell::runPlayer(argc, argv);
}
