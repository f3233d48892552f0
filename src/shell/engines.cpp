// A publication's engines, tied to its pages.
#include "shell/engines.h"

#include "objects/pagelist.h"

namespace rivaze::shell {

PublicationEngines::PublicationEngines(script::ScriptRuntime& rt, objects::TFVPageList* pages)
    : pages(pages), plugins(rt) {
  media.setVideoArea([pages]() -> QWidget* { return pages ? pages->host() : nullptr; });
  if (pages) pages->setMediaList(&media);
}

PublicationEngines::~PublicationEngines() {
  // Pages that outlive the engines play nothing more.
  if (pages) pages->setMediaList(nullptr);
}

}  // namespace rivaze::shell
