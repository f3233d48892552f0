// Browser objects wired to the container and the language.
#include "shell/web_glue.h"

#include "publication/files.h"

#ifdef RIVAZE_HAVE_WEB
#include "web/browser.h"
#include "web/browser_commands.h"
#include "web/flash_player.h"
#include "web/flash_scheme.h"
#endif

namespace rivaze::shell {

// Calls the web engine's early preparation only in builds with RIVAZE_HAVE_WEB; otherwise does
// nothing.
void prepareWebBrowsers() {
#ifdef RIVAZE_HAVE_WEB
  web::prepareWebEngine();
#endif
}

QStringList webReadFolders() {
#ifdef RIVAZE_HAVE_WEB
  const QString ruffle = web::ruffleFolder();
  // An empty folder name gives an empty list, not a list holding one empty entry.
  return ruffle.isEmpty() ? QStringList() : QStringList{ruffle};
#else
  return {};
#endif
}

void installFlashPlayers() {
#ifdef RIVAZE_HAVE_WEB
  web::installFlashPlayer();
#endif
}

void attachWebBrowsers(script::ScriptRuntime& rt, objects::TFVPageList* pages, std::shared_ptr<shell::Files> files,
                       std::function<std::string()> title) {
#ifdef RIVAZE_HAVE_WEB
  // Installs the engine with the publication's files and title source, then binds browser commands
  // to these pages.
  web::WebSources sources;
  sources.files = std::move(files);
  sources.title = std::move(title);
  web::installWebEngine(std::move(sources));
  web::bindBrowserCommands(rt, pages);
#else
  (void)rt;
  (void)pages;
  (void)files;
  (void)title;
#endif
}

void declareWebBrowsers(script::ScriptRuntime& rt) {
#ifdef RIVAZE_HAVE_WEB
  // Installs an engine with empty sources only when none exists yet, so an existing one is kept;
  // commands get no page list.
  if (!web::webEngine()) web::installWebEngine({});
  web::bindBrowserCommands(rt, nullptr);
#else
  (void)rt;
#endif
}

}  // namespace rivaze::shell
