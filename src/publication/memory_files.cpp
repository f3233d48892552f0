// MemoryFiles: the lookup rules of the container and the disk over maps in memory.
#include "publication/memory_files.h"

#include <QDir>

#include "platform/codepage.h"
#include "platform/winpath.h"

namespace rivaze::shell {
namespace {

// File-name part: the text after the last "\", "/" or ":".
std::string_view namePart(std::string_view name) {
  // The cut falls after the last separator, so "pics\a.bmp" gives "a.bmp"; a name with no
  // separator comes back whole, and one ending in a separator gives an empty part.
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Whether host lies in folder or below it.
bool below(const QString& host, const QString& folder) {
  // The "/" appended to folder keeps "/pubx/a" from counting as below "/pub", and the folder
  // itself is not below itself.
  return host.startsWith(folder + u'/', Qt::CaseInsensitive);
}

// The order a depth-first search of a folder meets files in: a folder's own files before its
// subfolders, each in name order.
bool searchOrder(const QString& a, const QString& b) {
  const QStringList pa = a.split(u'/'), pb = b.split(u'/');
  for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    if (pa[i] == pb[i]) continue;
    // A path's last segment is its file. At the first differing segment a file sorts before a
    // folder, else the segments compare case-sensitively: "/pub/a.bmp" precedes "/pub/sub/a.bmp"
    // because at "a.bmp" versus "sub" only the first is a file.
    const bool fileA = i == pa.size() - 1, fileB = i == pb.size() - 1;
    if (fileA != fileB) return fileA;
    return pa[i] < pb[i];
  }
  // This is reached only when one path is a prefix of the other; equal paths return false, which
  // keeps the ordering strict for std::sort.
  return pa.size() < pb.size();
}

}  // namespace

// Cleaning drops a trailing "/" and resolves "..", so below() and the joins in addDisk and
// hostPath see a single form of the folder.
MemoryFiles::MemoryFiles(QString folder) : folder_(QDir::cleanPath(folder)) {}

void MemoryFiles::addEntry(std::string stored, QByteArray data, std::optional<DirectoryPicture> picture) {
  // Entries are appended; findExact scans from the back, so the last one added with an equal name
  // wins.
  entries_.push_back(Entry{std::move(stored), std::move(data), picture, {}});
}

void MemoryFiles::addDisk(const QString& host, QByteArray data) {
  // A relative host is joined to the folder and cleaned, so "img/../a.bmp" is stored as
  // "/pub/a.bmp".
  const QString path = QDir::cleanPath(host.startsWith(u'/') ? host : folder_ + u'/' + host);
  disk_[path] = std::move(data);
}

// Going through diskKey removes a stored key that differs from host only in case.
void MemoryFiles::removeDisk(const QString& host) { disk_.erase(diskKey(host)); }

void MemoryFiles::addStandIn(std::string fileName, const QString& host) {
  standIns_.push_back(Entry{std::move(fileName), {}, std::nullopt, QDir::cleanPath(host)});
}

const MemoryFiles::Entry* MemoryFiles::findExact(std::string_view name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (platform::equalsNoCase(it->name, name)) return &*it;
  return nullptr;
}

const MemoryFiles::Entry* MemoryFiles::find(std::string_view name) const {
  if (testRun_ && hasEmbeddedPrefix(name))
    for (auto it = standIns_.rbegin(); it != standIns_.rend(); ++it)
      if (platform::equalsNoCase(namePart(it->name), namePart(name))) return &*it;
  if (const Entry* e = findExact(name)) return e;
  // A name with "/" gets a second search with every "/" turned into "\", so "img/a.bmp" finds the
  // entry "img\a.bmp".
  if (name.find('/') == std::string_view::npos) return nullptr;
  std::string back(name);
  std::replace(back.begin(), back.end(), '/', '\\');
  return findExact(back);
}

bool MemoryFiles::isEmbedded(std::string_view name) const { return find(name) != nullptr; }

bool MemoryFiles::readEmbedded(std::string_view name, QByteArray& data) {
  const Entry* e = find(name);
  if (!e) return false;
  // readDisk counts this read itself, so each answered read adds one to reads_ either way.
  if (!e->standIn.isEmpty()) return readDisk(e->standIn, data);
  ++reads_;
  data = e->data;
  return true;
}

std::string MemoryFiles::shortName(std::string_view fileName) const {
  std::string colon(1, ':');
  colon += fileName;
  // The newest entry whose file-name part or whole stored name (":" + fileName) matches wins, and
  // its stored name is returned: "a.bmp" yields "pics\a.bmp".
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (platform::equalsNoCase(namePart(it->name), fileName) || platform::equalsNoCase(it->name, colon))
      return it->name;
  // If no entry matches that way, a name found by the other lookups is returned as given; an empty
  // string means no match.
  return find(fileName) ? std::string(fileName) : std::string();
}

std::string MemoryFiles::testRunSource(std::string_view name) const {
  const Entry* e = testRun_ ? find(name) : nullptr;
  return e && !e->standIn.isEmpty() ? platform::toCodePage(e->standIn) : std::string();
}

std::optional<DirectoryPicture> MemoryFiles::directoryPicture(std::string_view name) const {
  const Entry* e = find(name);
  if (!e || !e->standIn.isEmpty() || !e->picture || e->picture->width <= 0 || e->picture->height <= 0)
    return std::nullopt;
  return e->picture;
}

std::string MemoryFiles::extractedPath(std::string_view name) {
  // An entry is copied under the file-name part of its stored name; other names find a copy of
  // exactly their file name.
  if (const Entry* e = find(name)) {
    const QString copy = dataFolder_ + u'/' + platform::fromCodePage(namePart(e->name));
    // An existing copy, matched by exact key, is reused without another read, so reads_ stays
    // unchanged.
    if (disk_.count(copy) == 0) {
      QByteArray data;
      if (!readEmbedded(name, data)) return {};
      disk_[copy] = data;
    }
    return memoryWindowsPath(copy);
  }
  const QString copy = dataFolder_ + u'/' + platform::fromCodePage(namePart(name));
  // A name that is not embedded finds only a copy already made under its file-name part.
  return disk_.count(copy) ? memoryWindowsPath(copy) : std::string();
}

QString MemoryFiles::diskKey(const QString& host) const {
  // The scan is linear and returns the first key in map order that is equal ignoring case.
  for (const auto& [key, data] : disk_)
    if (key.compare(host, Qt::CaseInsensitive) == 0) return key;
  return host;
}

QString MemoryFiles::hostPath(std::string_view name) const {
  const QString written = platform::fromCodePage(name);
  // An absolute host path already on the disk is returned as its stored key before any "\" is
  // rewritten.
  if (written.startsWith(u'/') && onDisk(written)) return diskKey(written);
  QString text = written;
  text.replace(u'\\', u'/');
  QString host;
  if (text.size() >= 2 && text[1] == u':') {
    // Only drive C maps onto the host root ("C:\x" becomes "/x", either case of letter); a name on
    // any other drive comes back unchanged.
    if (text[0].toUpper() != u'C') return written;
    host = u'/' + text.mid(2);
  } else if (text.startsWith(u'/')) {
    host = text;
  } else {
    host = folder_ + u'/' + text;
  }
  return diskKey(QDir::cleanPath(host));
}

std::string MemoryFiles::locate(std::string_view name) {
  if (name.empty() || find(name)) return {};
  const QString host = hostPath(name);
  // A name that resolves directly to a file inside the folder wins before any search.
  if (below(host, folder_) && onDisk(host)) return memoryWindowsPath(host);
  const QString part = platform::fromCodePage(namePart(name));
  std::vector<QString> hits;
  for (const auto& [key, data] : disk_)
    if (below(key, folder_) && key.section(u'/', -1).compare(part, Qt::CaseInsensitive) == 0) hits.push_back(key);
  std::sort(hits.begin(), hits.end(), searchOrder);
  // searchOrder puts "/pub/a.bmp" before "/pub/sub/a.bmp", as a depth-first search would meet
  // them.
  if (!hits.empty()) return memoryWindowsPath(hits.front());
  // As a last resort, a resolved path outside the folder is accepted if the file exists.
  return onDisk(host) ? memoryWindowsPath(host) : std::string();
}

std::optional<FileFacts> MemoryFiles::embeddedFacts(std::string_view name) const {
  const Entry* e = find(name);
  if (!e) return std::nullopt;
  if (e->standIn.isEmpty()) return FileFacts{true, e->data.size(), QDateTime(), true};
  auto it = disk_.find(diskKey(e->standIn));
  if (it == disk_.end()) return std::nullopt;
  return FileFacts{true, it->second.size(), QDateTime(), true};
}

bool MemoryFiles::readDisk(const QString& host, QByteArray& data) {
  auto it = disk_.find(diskKey(host));
  // Only successful reads are counted.
  if (it == disk_.end()) return false;
  ++reads_;
  data = it->second;
  return true;
}

std::optional<FileFacts> MemoryFiles::diskFacts(const QString& host) {
  auto it = disk_.find(diskKey(host));
  if (it == disk_.end()) return std::nullopt;
  return FileFacts{false, it->second.size(), QDateTime(), false};
}

std::string memoryWindowsPath(const QString& host) {
  // The first character, the leading "/", is dropped before slashes turn into backslashes.
  QString rest = host.mid(1);
  rest.replace(u'/', u'\\');
  return "C:\\" + platform::toCodePage(rest);
}

}  // namespace rivaze::shell
