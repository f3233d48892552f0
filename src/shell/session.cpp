// Session: the container and the publication of one run of a publication.
#include "shell/session.h"

#include "script/runtime.h"

namespace rivaze::shell {

Session::Session()
    : pub_(std::make_unique<Publication>()),
      engines_(std::make_unique<PublicationEngines>(script::ScriptRuntime::global(), &pub_->pages)) {}

// The container is closed once the pages that read it are gone.
Session::~Session() {
  engines_.reset();
  pub_.reset();
  container_.close(true);
}

}  // namespace rivaze::shell
