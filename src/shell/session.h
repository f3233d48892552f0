// Session: one publication being played. It owns what belongs to that publication alone: the
// container it is read from, its image cache, its script runtime, the publication with its
// pages and objects, the engines that play for it (its media, plug-ins and internet state) and
// its custom windows. Closing the publication is destroying its Session; replacing it is making
// a new one. Members are destroyed in reverse order: what posts to or reads from another member
// is declared after it (windows and objects before the engines and the runtime they use,
// pictures before the container they are read from).
#pragma once

#include "objects/context.h"
#include "objects/image_cache.h"
#include "publication/container.h"
#include "publication/publication_files.h"
#include "script/runtime.h"
#include "shell/engines.h"
#include "shell/publication.h"
#include "windows/custom_windows.h"

#include <memory>

namespace rivaze::shell {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Container& container() { return container_; }
  const Container& container() const { return container_; }
  // The files of the publication: its container's entries, then the disk (shared with the web
  // engine, which may keep them past the Session; they forget the container as it closes).
  const std::shared_ptr<ContainerFiles>& files() const { return files_; }
  objects::ImageCache& images() { return images_; }
  script::ScriptRuntime& runtime() { return runtime_; }
  // What the objects of the publication reach as they run.
  objects::ObjectContext& objects() { return objects_; }
  Publication& publication() { return *pub_; }
  const Publication& publication() const { return *pub_; }
  // The engines of the publication (null once closed).
  PublicationEngines* engines() const { return engines_.get(); }
  // Stops the engines ahead of the rest: its plug-ins unload, its media stop.
  void closeEngines() { engines_.reset(); }
  windows::WindowManager& windows() { return windows_; }

  // What a publication that replaces another takes over from it: its global variables (those
  // a replacement asked to clear are empty by then), the runtime-wide settings scripts made
  // (decimal symbol, page number offset) and the custom windows it left open.
  void takeOverFrom(Session& previous);

 private:
  Container container_;
  std::shared_ptr<ContainerFiles> files_ = std::make_shared<ContainerFiles>(&container_);
  objects::ImageCache images_;
  script::ScriptRuntime runtime_;
  objects::ObjectContext objects_{runtime_, images_};
  // The pages and their objects go before the runtime, the cache and the container.
  std::unique_ptr<Publication> pub_;
  // The engines go before the pages they play on.
  std::unique_ptr<PublicationEngines> engines_;
  // The custom windows go first: they hold containers lifted off the pages, and their objects
  // play through the engines.
  windows::WindowManager windows_{objects_};
};

}  // namespace rivaze::shell
