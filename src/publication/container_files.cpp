// Files on disk for a container: the data folder, extracted copies (unique and by name), copies to
// a chosen path, locating files, plug-in and font files at start-up, and the clean-up at close.
#include "publication/container.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/confined.h"
#include "platform/winpath.h"

namespace rivaze::shell {
namespace {

constexpr int kUniqueAttempts = 4096;
constexpr int kSearchDepth = 32;
constexpr int kSearchFolders = 20000;

// True when something (a file, folder or dangling link) exists at path.
bool existsAt(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// True when folder exists, is a folder and lies on a writable mount (a read-only mount plays the
// part of a CD-ROM drive).
bool usableFolder(const QString& folder) {
  QFileInfo fi(folder);
  if (!fi.isDir()) return false;
  struct statvfs vfs;
  if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0) return false;
  return (vfs.f_flag & ST_RDONLY) == 0;
}

// A private per-user folder under the system's temporary folder (mode 0700, owned by us, not a
// link), created when missing; empty if it cannot be had safely.
QString privateTempFolder() {
  QString dir = QDir::tempPath() + QStringLiteral("/rivaze-%1").arg(::getuid());
  QByteArray enc = QFile::encodeName(dir);
  if (::mkdir(enc.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (::lstat(enc.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0077) != 0 && ::chmod(enc.constData(), 0700) != 0) return {};
  return dir;
}

// The host folder that stands for the Windows folder.
QString defaultWindowsFolder() {
  QString dir = platform::toHostPath(platform::specialFolder(platform::SpecialFolder::WindowsDir));
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/rivaze/windows");
  QDir().mkpath(dir);
  return dir;
}

// Packed date and time of now, as file systems of the FAT family store it.
std::uint32_t packedNow() {
  QDateTime now = QDateTime::currentDateTime();
  QDate d = now.date();
  QTime t = now.time();
  std::uint32_t date = std::uint32_t(std::max(d.year() - 1980, 0)) << 9 | std::uint32_t(d.month()) << 5 |
                       std::uint32_t(d.day());
  std::uint32_t time = std::uint32_t(t.hour()) << 11 | std::uint32_t(t.minute()) << 5 |
                       std::uint32_t(t.second() / 2);
  return date << 16 | time;
}

}  // namespace

QString Container::chooseDataFolder(int extractOp, const std::string& extractDir, const DataFolderHosts& hosts) {
  extractOp_ = extractOp;
  QString temp = hosts.tempDir.isEmpty() ? privateTempFolder() : hosts.tempDir;
  QString folder;
  if (extractOp & kExtractWindowsDir) {
    folder = hosts.windowsDir.isEmpty() ? defaultWindowsFolder() : hosts.windowsDir;
  } else if (extractOp & kExtractTemp) {
    folder = temp;
  } else if (extractOp & kExtractContainerDir) {
    folder = this->folder();
  } else if (extractOp & kExtractOwnDir) {
    QString dir = extractDir.empty() ? QString() : hostPath(extractDir);
    if (!dir.isEmpty()) dir = QFileInfo(dir).absoluteFilePath();
    folder = (!dir.isEmpty() && platform::confinedMayWrite(dir) && QDir().mkpath(dir)) ? dir : QString();
  }
  // Confined, files go only where the publication may write (never beside it): else the
  // temporary folder, as for a folder that cannot be used.
  if (folder.isEmpty() || folder == QLatin1String("Error") || !platform::confinedMayWrite(folder) ||
      !usableFolder(folder))
    folder = temp;
  dataFolder_ = folder;
  return folder;
}

void Container::setDataFolder(const QString& folder, int extractOp) {
  dataFolder_ = folder;
  extractOp_ = extractOp;
}

// Writes entry to the freshly created file out at path; 1, or 100 with the file removed.
int Container::writeCopy(const LibRec& entry, QFile& out, const QString& path) {
  bool ok = copyEntry(entry, out) && out.flush();
  out.close();
  if (!ok || out.error() != QFileDevice::NoError) {
    if (error_.isEmpty()) error_ = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    QFile::remove(path);
    return kResultContainer;
  }
  // Files have no hidden attribute here: bit 0x40 is accepted and leaves the name as it is.
  if (LibRec* e = mutableEntry(&entry)) {
    e->extracted = true;
    e->extractedPath = path;
  }
  copies_.push_back(CopyRec{path, false});
  return kResultWritten;
}

int Container::extract(const LibRec& entry, QString& outPath, bool unique) {
  error_.clear();
  if (dataFolder_.isEmpty()) chooseDataFolder(extractOp_, {});
  if (dataFolder_.isEmpty()) {
    fail(QStringLiteral("no folder for extracted files"));
    return kResultContainer;
  }
  QDir dir(dataFolder_);
  if (unique) {
    std::string ext = extensionOf(entry.name);
    if (!safeFileName(ext)) ext.clear();
    std::uint32_t base = packedNow() + 1000033037u;
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
      QString name = QStringLiteral("%1").arg(base + std::uint32_t(attempt), 8, 16, QLatin1Char('0')).toUpper();
      if (!ext.empty()) name += QLatin1Char('.') + platform::fromCodePage(ext);
      QString path = dir.filePath(name);
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
      outPath = path;
      return writeCopy(entry, f, path);
    }
    fail(QStringLiteral("no fresh file name in %1").arg(dataFolder_));
    return kResultContainer;
  }
  std::string part = fileNamePart(entry.name);
  if (!safeFileName(part)) {
    fail(QStringLiteral("unsafe file name \"%1\"").arg(platform::fromCodePage(entry.name)));
    return kResultContainer;
  }
  QString path = dir.filePath(platform::fromCodePage(part));
  outPath = path;
  if (existsAt(path)) return kResultExists;
  QFile f(path);
  // Created exclusively: an existing file or link is never opened for writing.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (existsAt(path)) return kResultExists;
    fail(QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
    return kResultContainer;
  }
  return writeCopy(entry, f, path);
}

int Container::extract(std::string_view name, QString& outPath, bool unique) {
  const LibRec* e = find(name);
  if (!e) {
    fail(QStringLiteral("no embedded file \"%1\"").arg(platform::fromCodePage(name)));
    return kResultContainer;
  }
  return extract(*e, outPath, unique);
}

bool Container::deleteExtracted(std::string_view name) {
  LibRec* e = mutableEntry(find(name));
  if (!e || !e->extracted) return false;
  QFile::remove(e->extractedPath);
  std::erase_if(copies_, [&](const CopyRec& c) { return c.path == e->extractedPath; });
  e->extracted = false;
  e->extractedPath.clear();
  return true;
}

int Container::extractToPath(std::string_view name, const QString& dest) {
  error_.clear();
  const LibRec* e = find(name);
  if (!e) return kResultNotFound;
  QSaveFile out(dest);
  if (!out.open(QIODevice::WriteOnly)) {
    fail(QStringLiteral("cannot create %1: %2").arg(dest, out.errorString()));
    return kResultFailed;
  }
  if (!copyEntry(*e, out)) {
    out.cancelWriting();
    return kResultFailed;
  }
  if (!out.commit()) {
    fail(QStringLiteral("cannot write %1: %2").arg(dest, out.errorString()));
    return kResultFailed;
  }
  return kResultOk;
}

namespace {

// Depth-first search of folder and its subfolders (names not beginning with ".") for a file whose
// name equals fileName without regard to case; files of a folder come before its subfolders.
QString searchFolder(const QString& folder, const QString& fileName, int depth, int& budget) {
  if (depth > kSearchDepth || --budget < 0) return {};
  QDir dir(folder);
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& fi : files)
    if (fi.fileName().compare(fileName, Qt::CaseInsensitive) == 0) return fi.filePath();
  const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& fi : subs) {
    if (fi.fileName().startsWith(QLatin1Char('.')) || fi.isSymLink()) continue;
    QString hit = searchFolder(fi.filePath(), fileName, depth + 1, budget);
    if (!hit.isEmpty()) return hit;
  }
  return {};
}

// Whether folder path is folder home or lies below it ("/pub-old" is not inside "/pub").
bool isInsideFolder(const QString& path, const QString& home) {
  if (!path.startsWith(home)) return false;
  return path.size() == home.size() || home.endsWith(QLatin1Char('/')) || path.at(home.size()) == QLatin1Char('/');
}

}  // namespace

Located Container::locate(std::string_view name) {
  if (const LibRec* e = find(name)) {
    Located r;
    r.code = extract(*e, r.path, false);
    return r;
  }
  QString host = hostPath(std::string(name));
  QString home = folder();
  if (!host.isEmpty() && !home.isEmpty()) {
    QString absHost = QFileInfo(host).absoluteFilePath();
    if (isInsideFolder(QFileInfo(absHost).absolutePath(), home) && QFileInfo(absHost).isFile())
      return {kResultExists, absHost};
  }
  std::string part = fileNamePart(name);
  if (!home.isEmpty() && safeFileName(part)) {
    int budget = kSearchFolders;
    QString hit = searchFolder(home, platform::fromCodePage(part), 0, budget);
    if (!hit.isEmpty()) return {kResultExists, hit};
  }
  if (!host.isEmpty() && QFileInfo(host).isFile()) return {kResultExists, host};
  return {0, {}};
}

std::vector<QString> Container::extractPlugins() {
  // Newest entry first, as every walk of the directory goes: of two support files with the same
  // name the later one is written, and libraries load from the last to the first.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->kind == kKindPluginSupport && it->storedSize > 0) {
      QString path;
      extract(*it, path, false);
    }
  std::vector<QString> libraries;
  for (std::size_t i = entries_.size(); i-- > 0;) {
    LibRec& e = entries_[i];
    if (e.kind != kKindPlugin && e.kind != kKindPlugin2) continue;
    QString path;
    if (isTestRun()) {
      path = hostPath(e.name);
    } else if (e.storedSize > 0) {
      if (extract(e, path, true) != kResultWritten) continue;
      renameEntry(e, platform::toCodePage(path));
    } else {
      path = QDir(folder()).filePath(platform::fromCodePage(fileNamePart(e.name)));
    }
    libraries.push_back(path);
  }
  return libraries;
}

std::vector<QString> Container::extractFonts() {
  std::vector<QString> fonts;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind != kKindFont || entries_[i].extracted) continue;
    QString path;
    if (extract(entries_[i], path, true) != kResultWritten) continue;
    copies_.back().font = true;  // fonts are removed at close whatever ExtractOp says
    renameEntry(entries_[i], platform::toCodePage(path));
    fonts.push_back(path);
  }
  return fonts;
}

void Container::setEmbeddedFiles(std::string_view value) {
  embedded_.clear();
  if (!isTestRun()) return;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find('\xB6', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view pair = value.substr(start, end - start);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      auto e = std::make_unique<LibRec>();
      e->name = std::string(pair.substr(0, eq));
      e->sourcePath = hostPath(std::string(pair.substr(eq + 1)));
      QFileInfo fi(e->sourcePath);
      e->storedSize = static_cast<std::int32_t>(std::min<qint64>(fi.size(), INT32_MAX));
      if (!e->sourcePath.isEmpty())
        embedded_[platform::toUpper(fileNamePart(e->name))] = std::move(e);
    }
    start = end + 1;
  }
}

// Removes fonts (always) and the other copies (when asked and bit 0x80 is set).
void Container::removeCopies(bool deleteExtracted) {
  bool removeAll = deleteExtracted && (extractOp_ & kExtractDeleteAtExit);
  for (const CopyRec& c : copies_)
    if (c.font || removeAll) QFile::remove(c.path);
  copies_.clear();
}

void Container::close(bool deleteExtracted) {
  file_.close();
  removeCopies(deleteExtracted);
  entries_.clear();
  index_.clear();
  shortIndex_.clear();
  embedded_.clear();
  header_ = {};
  publicationLoaded_ = false;
  dataFolder_.clear();
  extractOp_ = kDefaultExtractOp;
}

}  // namespace rivaze::shell
