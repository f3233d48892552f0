// ContainerFiles: the container's entries answer first, the disk after them.
#include "publication/publication_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/container.h"

namespace rivaze::shell {

bool ContainerFiles::isEmbedded(std::string_view name) const { return c_ && c_->find(name) != nullptr; }

// Without a container this is false; with one, only a kResultOk from readEntry counts as a
// successful read.
bool ContainerFiles::readEmbedded(std::string_view name, QByteArray& data) {
  return c_ && c_->readEntry(name, data) == shell::kResultOk;
}

std::string ContainerFiles::shortName(std::string_view fileName) const {
  if (!c_) return {};
  std::string stored = c_->resolveShortName(fileName);
  // If resolveShortName gives the name back unchanged and no entry has that name, there is no
  // mapping, so the result is empty.
  return stored == fileName && !c_->find(fileName) ? std::string() : stored;
}

std::string ContainerFiles::testRunSource(std::string_view name) const {
  // Only a test-run container answers, and only for an entry that has a source path.
  if (!c_ || !c_->isTestRun()) return {};
  const shell::LibRec* e = c_->find(name);
  return e && !e->sourcePath.isEmpty() ? platform::toCodePage(e->sourcePath) : std::string();
}

std::optional<DirectoryPicture> ContainerFiles::directoryPicture(std::string_view name) const {
  const shell::LibRec* e = c_ ? c_->find(name) : nullptr;
  // Only picture entries stored inside the container (no source path) with a positive width and
  // height give a size.
  if (!e || e->kind != shell::kKindPicture || !e->sourcePath.isEmpty() || e->width <= 0 || e->height <= 0)
    return std::nullopt;
  return DirectoryPicture{e->width, e->height, e->hasAlpha};
}

std::string ContainerFiles::extractedPath(std::string_view name) {
  if (!c_) return {};
  // A container entry is extracted; a fresh write and an existing file both count as success.
  if (c_->find(name)) {
    QString out;
    const int r = c_->extract(name, out, false);
    return r == shell::kResultWritten || r == shell::kResultExists ? platform::toWindowsPath(out) : std::string();
  }
  // Names not in the container fall back to the container's data folder, matched by their
  // file-name part only.
  const QString folder = c_->dataFolder();
  if (folder.isEmpty()) return {};
  const QString inData = QDir(folder).filePath(platform::fromCodePage(platform::fileNamePart(name)));
  return QFileInfo(inData).isFile() ? platform::toWindowsPath(inData) : std::string();
}

std::string ContainerFiles::functionFolder() const { return c_ ? c_->header().functionFolder : std::string(); }

QString ContainerFiles::hostPath(std::string_view name) const {
  if (!c_) return diskHostPath(name);
  const QString mapped = c_->hostPath(std::string(name));
  return mapped.isEmpty() ? platform::fromCodePage(name) : mapped;
}

std::string ContainerFiles::locate(std::string_view name) {
  // Empty names and names the container holds give an empty result; other names resolve only when
  // locate reports them as existing.
  if (!c_ || name.empty() || c_->find(name)) return {};
  const shell::Located where = c_->locate(name);
  return where.code == shell::kResultExists ? platform::toWindowsPath(where.path) : std::string();
}

std::optional<FileFacts> ContainerFiles::embeddedFacts(std::string_view name) const {
  const shell::LibRec* e = c_ ? c_->find(name) : nullptr;
  if (!e) return std::nullopt;
  // Entries with a source path take their size and time from that file, or nothing if it is gone;
  // the others take their expected size and the container file's modification time.
  if (!e->sourcePath.isEmpty()) {
    const QFileInfo source(e->sourcePath);
    if (!source.isFile()) return std::nullopt;
    return FileFacts{true, source.size(), source.lastModified(), true};
  }
  return FileFacts{true, e->expectedSize(), QFileInfo(c_->path()).lastModified(), true};
}

}  // namespace rivaze::shell
