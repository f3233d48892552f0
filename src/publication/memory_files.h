// MemoryFiles: Files kept in memory, for tests and tools. Entries stand in for a container's
// directory and a map of host paths for the disk; names are found by the rules ContainerFiles
// follows over a real container (the later of two equal names wins, case does not matter, "/"
// reads as "\", short names by ":" + name or file-name part, test-run stand-ins for
// "embedded:\\\" names). C: is the host's "/".
#pragma once

#include "publication/files.h"

#include <map>
#include <vector>

namespace rivaze::shell {

class MemoryFiles : public Files {
 public:
  // The host folder that stands for the publication's folder (relative names are taken there).
  explicit MemoryFiles(QString folder = QStringLiteral("/pub"));

  // Adds an entry after the others (so it wins over an earlier one of the same name); a picture
  // carries its directory facts.
  void addEntry(std::string stored, QByteArray data, std::optional<DirectoryPicture> picture = std::nullopt);
  // Puts a file on the in-memory disk at a host path (absolute, or relative to the folder).
  void addDisk(const QString& host, QByteArray data);
  void removeDisk(const QString& host);
  // Test runs: "embedded:\\\" names are looked up by their file-name part among the stand-ins,
  // whose bytes lie on the in-memory disk at host.
  void setTestRun(bool on) { testRun_ = on; }
  void addStandIn(std::string fileName, const QString& host);
  void setFunctionFolder(std::string folder) { functionFolder_ = std::move(folder); }
  // Host folder where extracted copies go (they are put on the in-memory disk).
  void setDataFolder(const QString& folder) { dataFolder_ = folder; }
  const QString& folder() const { return folder_; }
  // How many reads of either side were answered (tests of callers that should read once).
  int reads() const { return reads_; }

  bool isEmbedded(std::string_view name) const override;
  bool readEmbedded(std::string_view name, QByteArray& data) override;
  using Files::readEmbedded;
  std::string shortName(std::string_view fileName) const override;
  std::string testRunSource(std::string_view name) const override;
  std::optional<DirectoryPicture> directoryPicture(std::string_view name) const override;
  std::string extractedPath(std::string_view name) override;
  std::string functionFolder() const override { return functionFolder_; }
  QString hostPath(std::string_view name) const override;
  std::string locate(std::string_view name) override;

 protected:
  std::optional<FileFacts> embeddedFacts(std::string_view name) const override;
  bool readDisk(const QString& host, QByteArray& data) override;
  std::optional<FileFacts> diskFacts(const QString& host) override;

 private:
  struct Entry {
    std::string name;
    QByteArray data;
    std::optional<DirectoryPicture> picture;
    QString standIn;  // test runs: the disk file that stands for it
  };
  const Entry* find(std::string_view name) const;
  const Entry* findExact(std::string_view name) const;
  // The disk's key for a host path, matched without regard to case; the path itself when absent.
  QString diskKey(const QString& host) const;
  bool onDisk(const QString& host) const { return disk_.count(diskKey(host)) != 0; }

  QString folder_;
  QString dataFolder_ = QStringLiteral("/data");
  std::vector<Entry> entries_;
  std::vector<Entry> standIns_;
  std::map<QString, QByteArray> disk_;
  std::string functionFolder_;
  bool testRun_ = false;
  int reads_ = 0;
};

// Windows form of a host path on the in-memory disk ("/a/b" is "C:\a\b").
std::string memoryWindowsPath(const QString& host);

}  // namespace rivaze::shell
