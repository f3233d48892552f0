// The main window's scripts: start-up, shutdown, page enter and exit, menu items.
#include "shell/workform.h"

namespace rivaze::shell {

void TWorkForm::runShellAction(const std::string& script, int eventCode) {
  (void)script;
  (void)eventCode;
}

bool TWorkForm::runShutdownAction(ShutdownSource source) {
  (void)source;
  return true;
}

}  // namespace rivaze::shell
