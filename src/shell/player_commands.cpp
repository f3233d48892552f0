// Binding of the player's own command families.
#include "shell/player_commands.h"

#include "objects/animator.h"
#include "objects/lists.h"
#include "objects/motion.h"
#include "objects/picture.h"
#include "objects/timer.h"
#include "objects/trackbar.h"
#include "services/control.h"
#include "services/programs.h"
#include "shell/cartoon_commands.h"
#include "windows/dialog_commands.h"
#include "windows/query_form.h"

#include <QCoreApplication>
#include <QDir>

namespace rivaze::shell {

void bindPlayerCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  services::bindProgramCommands(rt);
  services::bindWindowControlCommands(rt);
  objects::bindPictureCommands(rt, pages);
  objects::bindListCommands(rt, pages);
  objects::bindTrackBarCommands(rt, pages);
  objects::bindTimerCommands(rt, pages);
  objects::bindAnimatorCommands(rt, pages);
  objects::bindMotionCommands(rt, pages);
  bindCartoonCommands(rt, pages);
  windows::bindDialogCommands(rt);
  windows::useQueryDialogForMessages();
  if (QCoreApplication::instance())
    services::setInterpreterHelper(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("folvane-cmd")));
}

}  // namespace rivaze::shell
