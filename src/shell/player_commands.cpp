// Binding of the player's own command families.
#include "shell/player_commands.h"

#include "services/programs.h"

#include <QCoreApplication>
#include <QDir>

namespace rivaze::shell {

void bindPlayerCommands(script::ScriptRuntime& rt) {
  services::bindProgramCommands(rt);
  if (QCoreApplication::instance())
    services::setInterpreterHelper(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("folvane-cmd")));
}

}  // namespace rivaze::shell
