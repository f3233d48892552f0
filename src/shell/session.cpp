// Session: the container, pictures, runtime, pages, engines and windows of one publication.
#include "shell/session.h"

#include "script/variables.h"

namespace rivaze::shell {

Session::Session() : pub_(std::make_unique<Publication>()) {
  images_.setFiles(files_);
  runtime_.setFiles(files_);
  script::bindAllFamilies(runtime_);
  pub_->pages.setContext(&objects_);
  engines_ = std::make_unique<PublicationEngines>(runtime_, &pub_->pages);
}

// The windows close, the engines stop and the pages go (as the members would) before the
// container closes, while the runtime they may still post to is there.
Session::~Session() {
  windows_.discardAll();
  windows_.setPages(nullptr);
  engines_.reset();
  pub_.reset();
  files_->forgetContainer();
  container_.close(true);
}

void Session::takeOverFrom(Session& previous) {
  // Windows left open stay open: their objects reach this publication's runtime from now on.
  windows_.adoptOpenWindows(previous.windows_);
  script::ScriptRuntime& from = previous.runtime_;
  runtime_.vars().globals().swap(from.vars().globals());
  runtime_.setDecimalSymbol(from.decimalSymbol());
  runtime_.setPageNumberOffset(from.pageNumberOffset());
  runtime_.setCurrentDirOk(from.currentDirOk());
}

}  // namespace rivaze::shell
