// Process start-up and shutdown.
#include "shell/startup.h"

#include <QApplication>

namespace rivaze::shell {

int runPlayer(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}

}  // namespace rivaze::shell
