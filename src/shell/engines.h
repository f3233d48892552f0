// What the engines keep for one publication: its playing media, its plug-ins, the state of its
// internet commands, its help and how many Flash pages it wants ready. Made with the publication and gone with it, so that nothing of one
// publication reaches the one that replaces it; commands reach it through the context they
// are bound with.
#pragma once

#include "media/media_list.h"
#include "plugins/pluginhost.h"
#include "services/internet_ui.h"
#include "windows/help.h"
#include "windows/popup_commands.h"

#include <memory>

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
}
namespace rivaze::web {
class FlashDemand;
}

namespace rivaze::shell {

struct PublicationEngines {
  // Engines over the publication's runtime and pages (none: commands find no page area).
  PublicationEngines(script::ScriptRuntime& rt, objects::TFVPageList* pages);
  ~PublicationEngines();
  PublicationEngines(const PublicationEngines&) = delete;
  PublicationEngines& operator=(const PublicationEngines&) = delete;

  objects::TFVPageList* const pages;
  services::InternetState internet;
  windows::PublicationHelp help;  // its help file and help window
  windows::PublicationPopups popups;
  media::MediaList media;      // videos go into the pages' area
  plugins::PluginHost plugins;  // unloaded before the media stop
#ifdef RIVAZE_HAVE_WEB
  std::unique_ptr<web::FlashDemand> flash;  // how many Flash pages to keep ready for it
#endif
};

}  // namespace rivaze::shell
