// Compiled HTML help files (.chm) read through chmlib: the pages and pictures they hold, and
// the page they open at. A file is checked before chmlib sees it, and every read is capped.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

namespace rivaze::windows {

// True when this build reads .chm files.
bool chmSupported();

// A file's first bytes look like a help file whose header fits in size bytes.
bool plausibleChmHeader(const QByteArray& head, qint64 size);

// The directory header of a help file (the bytes at the second header section's offset) is
// sound: its block size is small and its blocks lie inside the section.
bool plausibleChmDirectory(const QByteArray& itsp, quint64 sectionLength);

// Offset and length of the directory section named by a help file's header (0, 0 when absent).
std::pair<quint64, quint64> chmDirectorySection(const QByteArray& head);

// The default topic recorded in a help file's system data ("#SYSTEM", record 2), or empty.
QString systemDefaultTopic(const QByteArray& systemData);

class ChmFile {
 public:
  ChmFile();
  ~ChmFile();
  ChmFile(const ChmFile&) = delete;
  ChmFile& operator=(const ChmFile&) = delete;

  // Opens a file; false with error set when it is not a readable help file.
  bool open(const QString& path, QString& error);
  // The bytes of an object ("/page.html"; a leading "/" may be missing); false when absent.
  bool read(const QString& objectPath, QByteArray& out) const;
  // The page the file opens at: its default topic, else an index page, else its first page.
  QString startPage() const;
  // Seconds one read may take before it is given up (5 unless set). A read that runs out of
  // time or faults marks the file damaged: later reads fail at once instead of waiting again.
  void setTimeLimit(unsigned seconds) { seconds_ = seconds ? seconds : 1; }
  // A read ran out of time or faulted.
  bool damaged() const { return damaged_; }

  static constexpr qint64 kMaxFileSize = 512LL * 1024 * 1024;
  static constexpr qint64 kMaxObjectSize = 64LL * 1024 * 1024;

 private:
  struct Handle;
  std::unique_ptr<Handle> h_;
  unsigned seconds_ = 5;
  mutable bool damaged_ = false;
};

}  // namespace rivaze::windows
