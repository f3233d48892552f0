// Browser objects wired to the container and the language.
#include "shell/web_glue.h"

#include "publication/container.h"

#ifdef RIVAZE_HAVE_WEB
#include "web/browser.h"
#include "web/browser_commands.h"
#include "web/flash_scheme.h"
#endif

namespace rivaze::shell {

void prepareWebBrowsers() {
#ifdef RIVAZE_HAVE_WEB
  web::prepareWebEngine();
#endif
}

QStringList webReadFolders() {
#ifdef RIVAZE_HAVE_WEB
  const QString ruffle = web::ruffleFolder();
  return ruffle.isEmpty() ? QStringList() : QStringList{ruffle};
#else
  return {};
#endif
}

void attachWebBrowsers(script::ScriptRuntime& rt, objects::TFVPageList* pages, Container& container,
                       std::function<std::string()> title) {
#ifdef RIVAZE_HAVE_WEB
  web::WebSources sources;
  // Pages ask by file name: the newest entry stored as ":" + name or with that file-name part.
  sources.readEmbedded = [&container](const std::string& name, QByteArray& data) {
    const std::string stored = container.resolveShortName(name);
    return container.find(stored) && container.readEntry(stored, data) == kResultOk;
  };
  sources.isEmbedded = [&container](const std::string& name) { return container.find(name) != nullptr; };
  sources.title = std::move(title);
  web::installWebEngine(std::move(sources));
  web::bindBrowserCommands(rt, pages);
#else
  (void)rt;
  (void)pages;
  (void)container;
  (void)title;
#endif
}

void declareWebBrowsers(script::ScriptRuntime& rt) {
#ifdef RIVAZE_HAVE_WEB
  if (!web::webEngine()) web::installWebEngine({});
  web::bindBrowserCommands(rt, nullptr);
#else
  (void)rt;
#endif
}

}  // namespace rivaze::shell
