// Session: one publication being played. It owns what belongs to that publication alone: the
// container it is read from, the publication with its pages and the engines that play for it
// (its media, plug-ins and internet state). Closing the publication is
// destroying its Session; replacing it is making a new one. Members are destroyed in reverse
// order: what posts to or reads from another member is declared after it.
#pragma once

#include "publication/container.h"
#include "shell/engines.h"
#include "shell/publication.h"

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
  Publication& publication() { return *pub_; }
  const Publication& publication() const { return *pub_; }
  // The engines of the publication (null once closed).
  PublicationEngines* engines() const { return engines_.get(); }
  // Stops the engines ahead of the rest: its plug-ins unload, its media stop.
  void closeEngines() { engines_.reset(); }

 private:
  Container container_;
  // The pages and their objects go first: they read files of the container.
  std::unique_ptr<Publication> pub_;
  // The engines go before the pages they play on.
  std::unique_ptr<PublicationEngines> engines_;
};

}  // namespace rivaze::shell
