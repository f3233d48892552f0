// Session: the container and the publication of one run of a publication.
#include "shell/session.h"

namespace rivaze::shell {

Session::Session() : pub_(std::make_unique<Publication>()) {}

// The container is closed once the pages that read it are gone.
Session::~Session() {
  pub_.reset();
  container_.close(true);
}

}  // namespace rivaze::shell
