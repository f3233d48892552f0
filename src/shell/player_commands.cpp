// Binding of the player's own command families.
#include "shell/player_commands.h"

#include "objects/lists.h"
#include "objects/object_commands.h"
#include "objects/picture.h"
#include "objects/trackbar.h"
#include "services/control.h"
#include "services/programs.h"
#include "windows/custom_windows.h"
#include "windows/dialog_commands.h"
#include "windows/query_form.h"

#include <QCoreApplication>
#include <QDir>

namespace rivaze::shell {

void bindPlayerCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  services::bindProgramCommands(rt);
  services::bindWindowControlCommands(rt);
  objects::bindObjectCommands(rt, pages);
  objects::bindPictureCommands(rt, pages);
  objects::bindListCommands(rt, pages);
  objects::bindTrackBarCommands(rt, pages);
  windows::bindDialogCommands(rt);
  windows::bindWindowCommands(rt, pages);
  windows::useQueryDialogForMessages();
  if (QCoreApplication::instance())
    services::setInterpreterHelper(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("folvane-cmd")));
}

}  // namespace rivaze::shell
