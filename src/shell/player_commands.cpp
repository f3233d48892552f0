// Binding of the player's own command families.
#include "shell/player_commands.h"

#include "media/commands.h"
#include "objects/lists.h"
#include "objects/pagelist.h"
#include "objects/picture.h"
#include "objects/trackbar.h"
#include "objects/types.h"
#include "services/control.h"
#include "services/programs.h"
#include "windows/dialog_commands.h"
#include "windows/query_form.h"

#include <QCoreApplication>
#include <QDir>

namespace rivaze::shell {

void bindPlayerCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  services::bindProgramCommands(rt);
  services::bindWindowControlCommands(rt);
  objects::bindPictureCommands(rt, pages);
  objects::bindMediaPlayerCommands(rt, pages);
  objects::bindListCommands(rt, pages);
  objects::bindTrackBarCommands(rt, pages);
  media::bindMediaCommands(rt, [pages]() -> QWidget* { return pages ? pages->host() : nullptr; });
  windows::bindDialogCommands(rt);
  windows::useQueryDialogForMessages();
  if (QCoreApplication::instance())
    services::setInterpreterHelper(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("folvane-cmd")));
}

}  // namespace rivaze::shell
