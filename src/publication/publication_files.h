// The publication's files: the entries of its container first, then the disk.
#pragma once

#include "publication/files.h"

namespace rivaze::shell {

class Container;

class ContainerFiles : public Files {
 public:
  // Over an open container (which outlives this object); without one, the disk only.
  explicit ContainerFiles(shell::Container* container = nullptr) : c_(container) {}
  // From now on the disk only (the container is about to close; holders may outlive it).
  void forgetContainer() { c_ = nullptr; }

  bool isEmbedded(std::string_view name) const override;
  bool readEmbedded(std::string_view name, QByteArray& data) override;
  using Files::readEmbedded;
  std::string shortName(std::string_view fileName) const override;
  std::string testRunSource(std::string_view name) const override;
  std::optional<DirectoryPicture> directoryPicture(std::string_view name) const override;
  std::string extractedPath(std::string_view name) override;
  std::string functionFolder() const override;
  QString hostPath(std::string_view name) const override;
  std::string locate(std::string_view name) override;

 protected:
  std::optional<FileFacts> embeddedFacts(std::string_view name) const override;

 private:
  shell::Container* c_;
};

}  // namespace rivaze::shell
