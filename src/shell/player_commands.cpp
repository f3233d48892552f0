// Binding of the player's own command families.
#include "shell/player_commands.h"

#include "media/commands.h"
#include "effects/player.h"
#include "effects/steps.h"
#include "objects/flash.h"
#include "objects/lists.h"
#include "objects/transition.h"
#include "objects/object_commands.h"
#include "objects/animator.h"
#include "objects/motion.h"
#include "objects/picture.h"
#include "objects/timer.h"
#include "objects/trackbar.h"
#include "scriptengine/jsfunctions.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "services/control.h"
#include "shell/embedding.h"
#include "shell/engines.h"
#include "shell/print_page.h"
#include "shell/splash.h"
#include "services/programs.h"
#include "windows/custom_windows.h"
#include "shell/cartoon_commands.h"
#include "windows/dialog_commands.h"
#include "windows/popup_commands.h"
#include "windows/print_commands.h"
#include "windows/help.h"
#include "windows/search.h"
#include "services/internet_commands.h"
#include "windows/mail_progress_form.h"
#include "windows/query_form.h"

#ifdef RIVAZE_HAVE_WEB
#include "web/flash_player.h"
#endif

#include <QCoreApplication>
#include <QDir>

namespace rivaze::shell {

// Binds the families one after another into rt; the families that need objects get the page list,
// and the rest take rt alone, an engine from engines, or nothing.
void bindPlayerCommands(script::ScriptRuntime& rt, PublicationEngines& engines) {
  // This one page-list pointer goes to every object family, to embedding, page printing, find and
  // window commands, so they all look objects up in the same list.
  objects::TFVPageList* pages = engines.pages;
  // ShowObject and HideObject play their effects through the effect engine; plug-in effects
  // get the speed text as the command wrote it.
  objects::setObjectTransitionPlayer([](QWidget* surface, QRect area, const QImage& before, const QImage& after,
                                        const QByteArray& name, const QByteArray& speedText) {
    effects::PlayOptions options;
    // The speed text becomes a view over speedText's own bytes and size, so it holds only for this
    // call and needs no terminator.
    options.speedText = std::string_view(speedText.constData(), static_cast<std::size_t>(speedText.size()));
    // The name is passed the same way, and the speed parsed from the text goes alongside the raw
    // text in options; the transition counts as played only when playTransition returns more than
    // zero.
    return effects::playTransition(surface, area, before, after, std::string_view(name.constData(), name.size()),
                                   effects::parseSpeed(options.speedText), options) > 0;
  });
  services::bindProgramCommands(rt);
  installEmbedding(pages);
  services::bindWindowControlCommands(rt);
  // The internet commands and the internet windows bound further down share engines.internet.
  services::bindInternetCommands(rt, engines.internet);
  objects::bindObjectCommands(rt, pages);
  objects::bindPictureCommands(rt, pages);
  objects::bindArticleCommands(rt, pages);
  installChainProgress();
  objects::bindMediaPlayerCommands(rt, pages);
  objects::bindFlashCommands(rt, pages);
#ifdef RIVAZE_HAVE_WEB
  // Only in builds that define RIVAZE_HAVE_WEB.
  web::installFlashPlayer();
#endif
  objects::bindListCommands(rt, pages);
  objects::bindTrackBarCommands(rt, pages);
  media::bindMediaCommands(rt, engines.media);
  objects::bindTimerCommands(rt, pages);
  objects::bindAnimatorCommands(rt, pages);
  objects::bindMotionCommands(rt, pages);
  bindCartoonCommands(rt, engines);
  windows::bindDialogCommands(rt);
  windows::bindPopupCommands(rt, engines.popups);
  windows::bindPrintCommands(rt);
  bindPrintPageCommand(rt, pages);
  windows::bindFindCommands(rt, pages);
  windows::bindHelpCommand(rt, engines.help);
  scriptengine::installScriptEngine();
  windows::bindWindowCommands(rt, pages);
  windows::useQueryDialogForMessages();
  windows::useInternetWindows(engines.internet, rt);
  // applicationDirPath needs an application object, so without one no interpreter helper is set;
  // with one, the helper is the file folvane-cmd in the executable's folder.
  if (QCoreApplication::instance())
    services::setInterpreterHelper(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("folvane-cmd")));
}

}  // namespace rivaze::shell
