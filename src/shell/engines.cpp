// A publication's engines, tied to its pages.
#include "shell/engines.h"

#include "objects/pagelist.h"

#ifdef RIVAZE_HAVE_WEB
#include "web/flash_player.h"
#endif

namespace rivaze::shell {

PublicationEngines::PublicationEngines(script::ScriptRuntime& rt, objects::TFVPageList* pages)
    : pages(pages), plugins(rt) {
#ifdef RIVAZE_HAVE_WEB
  flash = std::make_unique<web::FlashDemand>();
#endif
  media.setVideoArea([pages]() -> QWidget* { return pages ? pages->host() : nullptr; });
  if (pages) pages->setMediaList(&media);
}

PublicationEngines::~PublicationEngines() {
  // Pages that outlive the engines play nothing more.
  if (pages) pages->setMediaList(nullptr);
}

}  // namespace rivaze::shell
