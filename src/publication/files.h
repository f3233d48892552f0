// Files: where everything that reads a file of the publication asks for it. A name is either an
// embedded file of the publication's container ("embedded:\\\name", a stored name, or in a test
// run a disk file standing in for one) or a disk file, found by the player's rules for relative
// names. The runtime, the image cache, the web pages and the services all go through one object
// of this kind; tests hand them MemoryFiles instead.
//
// Names are code-page bytes compared without regard to case; host paths are QStrings; the paths
// handed back to the language (extracted copies, located files) are in Windows form.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace rivaze::shell {

// Prefix of the names of explicitly embedded files: embedded:\\\ (12 bytes).
inline constexpr std::string_view kEmbeddedPrefix = "embedded:\\\\\\";

// Whether a name starts with the embedded prefix (any case).
bool hasEmbeddedPrefix(std::string_view name);

// What a file is, as the file commands report it.
struct FileFacts {
  bool embedded = false;   // an entry of the container (or its test-run stand-in)
  long long size = 0;      // bytes the file yields
  QDateTime modified;      // last write (of the container file for entries)
  bool readOnly = false;   // entries always are
};

// Size and alpha of a picture as the container's directory records them.
struct DirectoryPicture {
  int width = 0, height = 0;
  bool hasAlpha = false;
};

class Files {
 public:
  virtual ~Files() = default;

  // ---- embedded files ----
  // Whether the container holds a file of that stored or "embedded:\\\" name.
  virtual bool isEmbedded(std::string_view name) const = 0;
  // Reads a whole embedded file; false when there is none or it cannot be read.
  virtual bool readEmbedded(std::string_view name, QByteArray& data) = 0;
  bool readEmbedded(std::string_view name, std::string& data);
  // The stored name of the newest entry named ":" + fileName or whose file-name part is
  // fileName (both without regard to case); empty when no readable entry answers to it.
  virtual std::string shortName(std::string_view fileName) const = 0;
  // In a test run, the disk file (host path in code-page bytes) an embedded name stands for;
  // empty when the name is not mapped or the run is no test run.
  virtual std::string testRunSource(std::string_view name) const = 0;
  // Directory facts of an embedded picture (kind 3, stored in the container, a size recorded);
  // nothing otherwise, and the caller reads the picture's own header.
  virtual std::optional<DirectoryPicture> directoryPicture(std::string_view name) const = 0;
  // Path (Windows form) of the extracted copy of an embedded file, extracting it to the data
  // folder when needed, or of a file of that name in the data folder; empty when neither.
  virtual std::string extractedPath(std::string_view name) = 0;
  // In a test run, the folder the authoring tool keeps function files in (Windows form).
  virtual std::string functionFolder() const = 0;

  // ---- disk files ----
  // Host path of a disk file name: relative names against the publication folder, the name as
  // written when it cannot be mapped.
  virtual QString hostPath(std::string_view name) const = 0;
  // The disk file a name that is no embedded file stands for: the name itself when it lies in
  // the publication's folder, else the first file of its file name in that folder or below,
  // else the name as written; Windows form, empty when none exists (or the name is embedded).
  virtual std::string locate(std::string_view name) = 0;

  // ---- either ----
  // The bytes of a file: an embedded file first, else the disk file at hostPath(). False when
  // neither can be read (an embedded file that cannot be read does not fall back to the disk).
  virtual bool read(std::string_view name, QByteArray& data);
  // Whether an embedded file or a disk file (not a folder) of that name exists.
  virtual bool exists(std::string_view name);
  // Facts of an embedded file (from the directory) or a disk file; nothing when neither exists.
  virtual std::optional<FileFacts> facts(std::string_view name);

 protected:
  // Facts of an embedded file (nothing when a test run's stand-in is missing).
  virtual std::optional<FileFacts> embeddedFacts(std::string_view name) const = 0;
  // The disk side of read(), exists() and facts() (MemoryFiles keeps its disk in memory).
  virtual bool readDisk(const QString& host, QByteArray& data);
  virtual std::optional<FileFacts> diskFacts(const QString& host);
};

// Host path of a name when no container is open: an existing absolute host path as it is,
// else the platform's mapping (relative names against the publication folder), else as written.
QString diskHostPath(std::string_view name);

}  // namespace rivaze::shell
