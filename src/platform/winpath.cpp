// Windows paths on Linux: drive letters, separators, case-insensitive lookup, special folders.
#include "platform/winpath.h"

#include "platform/codepage.h"
#include "platform/confined.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <array>
#include <cctype>

namespace rivaze::platform {

namespace {

// Roots set by setDriveRoot, indexed by letter (empty: not set).
std::array<QString, 26>& driveOverrides() {
  // Static local that lives for the whole process; an empty entry lets driveRoot fall through to
  // defaultRoots for that letter.
  static std::array<QString, 26> roots;
  return roots;
}

// Holds the folder set by setPublicationDir; while it is empty, publicationDir uses the current
// working directory instead.
QString& pubDirStore() {
  static QString dir;
  return dir;
}

// Index 0..25 of a drive letter, or -1.
int driveIndex(char letter) {
  // Examples: 'c' gives 2, 'Z' gives 25, and '1' or any byte above 127 gives -1.
  unsigned char c = static_cast<unsigned char>(letter);
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }
bool isSepByte(char c) { return c == '\\' || c == '/'; }

// The user's data folder under which drives other than C: live.
QString userDataFolder() {
  // Used when Qt reports no writable data location; for example, home /home/u gives
  // /home/u/.local/share/rivaze.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/rivaze");
}

// Path without a trailing "/" (except the root itself).
QString stripTrailingSlash(QString p);

// Roots from FOLVANE_DRIVE_<L> or the defaults, read once (resetDriveRoots reads again).
std::array<QString, 26>& defaultRoots() {
  static std::array<QString, 26> roots;
  // After filling, entry 2 (C:) always holds "/" or a cleaned non-empty path, so an empty C: entry
  // means the table has not been read yet; resetDriveRoots clears it to force a reread.
  if (roots[2].isEmpty()) {
    const QString data = userDataFolder();
    for (int i = 0; i < 26; ++i) {
      // The variable name is built per letter, for example FOLVANE_DRIVE_D for index 3.
      QByteArray env = qgetenv(("FOLVANE_DRIVE_" + std::string(1, char('A' + i))).c_str());
      if (!env.isEmpty())
        roots[i] = stripTrailingSlash(QDir::cleanPath(QString::fromLocal8Bit(env)));
      else
        roots[i] = i == 2 ? QStringLiteral("/") : data + QStringLiteral("/drives/") + QChar(u'a' + i);
    }
  }
  return roots;
}

// Path without a trailing "/" (except the root itself).
QString stripTrailingSlash(QString p) {
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

// Letter of the drive whose root is the longest prefix of an absolute host path.
int driveOfHost(const QString& host, QString* rootOut) {
  // With C: at "/" and D: at "/x/drives/d", the host "/x/drives/d/f" is under both roots, and D:
  // wins with the longer root. Appending "/" to the root keeps root "/data" from matching
  // "/data2". On equal lengths the earlier letter stays, because the comparison is strict.
  int best = -1;
  qsizetype bestLen = -1;
  QString bestRoot;
  for (int i = 0; i < 26; ++i) {
    QString root = stripTrailingSlash(driveRoot(char('A' + i)));
    if (root.isEmpty()) continue;
    bool under = root == QStringLiteral("/") ||
                 host == root || host.startsWith(root + u'/');
    if (under && root.size() > bestLen) {
      best = i;
      bestLen = root.size();
      bestRoot = root;
    }
  }
  if (rootOut) *rootOut = bestRoot;
  return best;
}

// Joins a root and components into one host path.
QString joinHost(const QString& root, const QStringList& parts) {
  // Root "/a/" with parts {"b","c"} gives "/a/b/c"; an empty root with no parts gives "/".
  QString out = stripTrailingSlash(root);
  for (const QString& p : parts) {
    if (!out.endsWith(u'/')) out += u'/';
    out += p;
  }
  return out.isEmpty() ? QStringLiteral("/") : out;
}

// Folds "." and ".." of a component list; ".." stops at the root.
QStringList foldDots(const QStringList& in) {
  // {"a","..","..","b","."} gives {"b"}, because the second ".." finds nothing left to remove.
  QStringList out;
  for (const QString& c : in) {
    if (c.isEmpty() || c == u'.') continue;
    if (c == QStringLiteral("..")) {
      if (!out.isEmpty()) out.removeLast();
      continue;
    }
    out << c;
  }
  return out;
}

// Splits a path at "\" and "/".
QStringList splitSeps(QStringView s) {
  // Empty pieces are kept: "\a/b" gives {"", "a", "b"}, and foldDots drops the empty ones later.
  QStringList parts;
  QString cur;
  for (QChar c : s) {
    if (isSep(c)) {
      parts << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts << cur;
  return parts;
}

// The entry of dir whose name equals name without regard to case, or empty.
QString matchInFolder(const QString& dir, const QString& name) {
  // Lists the whole folder for each lookup; if several entries differ only in case, the first one
  // in entryList order wins.
  QDir d(dir);
  const QStringList entries =
      d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
  return {};
}

// Upper-cased base name of a path's name part, without extension.
std::string deviceStem(std::string_view winPath) {
  // "x\nul .txt" gives "nul .txt", which is cut at the first dot to "nul ", trimmed to "nul", and
  // returned as "NUL"; "con.a.b" gives "CON".
  std::string_view name = fileNamePart(winPath);
  std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.remove_suffix(1);
  return toUpper(name);
}

}  // namespace

QString driveRoot(char letter) {
  int i = driveIndex(letter);
  if (i < 0) return {};
  // An override from setDriveRoot takes precedence over the environment or default root.
  if (!driveOverrides()[i].isEmpty()) return driveOverrides()[i];
  return defaultRoots()[i];
}

void setDriveRoot(char letter, const QString& hostDir) {
  int i = driveIndex(letter);
  // An empty hostDir removes the override, so the letter goes back to its default root.
  if (i >= 0) driveOverrides()[i] = hostDir.isEmpty() ? QString() : stripTrailingSlash(QDir::cleanPath(hostDir));
}

void resetDriveRoots() {
  // Clearing defaultRoots too makes the next lookup read FOLVANE_DRIVE_* again, through the empty
  // C: entry.
  for (QString& r : driveOverrides()) r.clear();
  for (QString& r : defaultRoots()) r.clear();
}

void setPublicationDir(const QString& hostDir) {
  pubDirStore() = hostDir.isEmpty() ? QString() : stripTrailingSlash(QDir::cleanPath(hostDir));
}

QString publicationDir() {
  return pubDirStore().isEmpty() ? stripTrailingSlash(QDir::currentPath()) : pubDirStore();
}

QString resolveCase(const QString& hostPath) {
  // An existing path is returned as given, with no folder listing.
  if (hostPath.isEmpty() || QFileInfo::exists(hostPath)) return hostPath;
  const QStringList parts = hostPath.split(u'/', Qt::SkipEmptyParts);
  // A relative path starts from an empty cur, and its first component is looked up in ".".
  QString cur = hostPath.startsWith(u'/') ? QStringLiteral("/") : QString();
  qsizetype i = 0;
  for (; i < parts.size(); ++i) {
    QString next = cur.isEmpty() ? parts[i] : joinHost(cur, {parts[i]});
    if (QFileInfo::exists(next)) {
      cur = next;
      continue;
    }
    QString found = matchInFolder(cur.isEmpty() ? QStringLiteral(".") : cur, parts[i]);
    // Once a component matches nothing, the rest is appended as given. For example,
    // "/Home/u/NEW/f" with /home/u existing gives "/home/u/NEW/f", a path that can then be
    // created.
    if (found.isEmpty()) break;
    cur = cur.isEmpty() ? found : joinHost(cur, {found});
  }
  QStringList rest = parts.mid(i);
  return rest.isEmpty() ? cur : joinHost(cur, rest);
}

QString toHostPath(std::string_view winPath, const QString& baseDir) {
  // An empty path, an embedded NUL byte or a "\\" (UNC) prefix gives an empty result.
  if (winPath.empty() || winPath.find('\0') != std::string_view::npos) return {};
  if (winPath.size() >= 2 && isSepByte(winPath[0]) && isSepByte(winPath[1])) return {};
  const QString text = fromCodePage(winPath);
  QString root;
  QStringList parts;
  // Anything after the colon is taken from the drive's root, so "D:\x\..\y" gives D's root plus
  // "/y", and "D:y" is treated the same as "D:\y".
  if (text.size() >= 2 && text[1] == u':') {
    // A non-ASCII character or a non-letter before the colon is rejected.
    if (text[0].unicode() > 127 || driveIndex(char(text[0].unicode())) < 0) return {};
    root = driveRoot(char(text[0].unicode()));
    parts = splitSeps(QStringView(text).mid(2));
  } else if (isSep(text[0])) {
    const QString base = baseDir.isEmpty() ? publicationDir() : baseDir;
    if (driveOfHost(base, &root) < 0) root = QStringLiteral("/");
    parts = splitSeps(text);
  } else {
    QString base = baseDir.isEmpty() ? publicationDir() : stripTrailingSlash(QDir::cleanPath(baseDir));
    // ".." may climb out of the base but not above the root of its drive.
    if (driveOfHost(base, &root) < 0) root = QStringLiteral("/");
    // With base "/p/q" on C: ("/"), the parts are {"", "p", "q"}; adding "..\..\..\x" then folds
    // down to {"x"}, giving "/x", because ".." stops at the root.
    QString below = base.mid(root == QStringLiteral("/") ? 0 : root.size());
    parts = splitSeps(below);
    parts += splitSeps(text);
  }
  const QString host = resolveCase(joinHost(root, foldDots(parts)));
  // A confined publication names nothing outside its folders (the drives map into them; a base
  // folder given from elsewhere may not).
  return confinedMayRead(host) ? host : QString();
}

std::string toWindowsPath(const QString& hostPath) {
  // A relative host path is made absolute against the current directory before it is cleaned.
  QString host = QDir::cleanPath(QDir::isAbsolutePath(hostPath) ? hostPath
                                                                 : QDir::current().absoluteFilePath(hostPath));
  QString root;
  int drive = driveOfHost(host, &root);
  if (drive < 0) return {};
  // Skips the root and its slash, so "/r/d/a/b" with D: at "/r/d" gives "a\b". A host equal to the
  // root gives an empty rest, so the result is "D:\".
  QString rest = root == QStringLiteral("/") ? host.mid(1) : host.mid(root.size() + 1);
  rest.replace(u'/', u'\\');
  std::string out;
  out += char('A' + drive);
  out += ":\\";
  out += toCodePage(rest);
  return out;
}

std::string specialFolder(SpecialFolder which) {
  // The fallback is used when the host folder is empty or lies under no drive; the result always
  // ends with "\".
  auto folder = [](const QString& host, const char* fallback) {
    std::string w = host.isEmpty() ? std::string(fallback) : toWindowsPath(host);
    if (w.empty()) w = fallback;
    if (w.back() != '\\') w += '\\';
    return w;
  };
  auto env = [](const char* name) { return QString::fromLocal8Bit(qgetenv(name)); };
  switch (which) {
    case SpecialFolder::PubDir:
      return folder(publicationDir(), "C:\\");
    case SpecialFolder::TempDir:
      return folder(QDir::tempPath(), "C:\\tmp\\");
    case SpecialFolder::MyDocuments: {
      QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      return folder(docs, "C:\\My Documents\\");
    }
    case SpecialFolder::ProgramFiles: {
      QString dir = env("FOLVANE_PROGRAMFILES_DIR");
      return folder(dir.isEmpty() ? userDataFolder() + QStringLiteral("/program files") : dir,
                    "C:\\Program Files\\");
    }
    case SpecialFolder::WindowsDir: {
      QString dir = env("FOLVANE_WINDOWS_DIR");
      return folder(dir.isEmpty() ? userDataFolder() + QStringLiteral("/windows") : dir, "C:\\windows\\");
    }
    case SpecialFolder::SystemDir: {
      // SystemDir follows the same windows folder as WindowsDir, with system32 below it.
      QString dir = env("FOLVANE_WINDOWS_DIR");
      dir = dir.isEmpty() ? userDataFolder() + QStringLiteral("/windows") : dir;
      return folder(dir + QStringLiteral("/system32"), "C:\\windows\\system32\\");
    }
  }
  // Reached only for a value outside the enum's cases.
  return {};
}

bool isDeviceName(std::string_view winPath) {
  const std::string stem = deviceStem(winPath);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are not device names.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0))
    return stem[3] >= '1' && stem[3] <= '9';
  return false;
}

std::optional<QString> deviceHostPath(std::string_view winPath) {
  if (!isDeviceName(winPath)) return std::nullopt;
  const std::string stem = deviceStem(winPath);
  // FOLVANE_DEVICE_<stem> (for example FOLVANE_DEVICE_LPT1) maps any device; without it, only NUL
  // has a host file, and the others give nothing.
  QByteArray env = qgetenv(("FOLVANE_DEVICE_" + stem).c_str());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  if (stem == "NUL") return QStringLiteral("/dev/null");
  return std::nullopt;
}

std::string_view fileNamePart(std::string_view winPath) {
  // ":" counts as a separator, so "C:name" gives "name" and "C:\a\b.txt" gives "b.txt".
  std::size_t pos = winPath.find_last_of("\\/:");
  return pos == std::string_view::npos ? winPath : winPath.substr(pos + 1);
}

std::string_view folderPart(std::string_view winPath) {
  std::size_t pos = winPath.find_last_of("\\/:");
  // The folder part keeps its trailing separator, for example "C:\a\b.txt" gives "C:\a\".
  return pos == std::string_view::npos ? std::string_view{} : winPath.substr(0, pos + 1);
}

bool isAbsoluteWinPath(std::string_view winPath) {
  if (winPath.empty()) return false;
  // A leading separator counts as absolute, as does a letter and colon even without a separator
  // after them, as in "C:x".
  if (isSepByte(winPath[0])) return true;
  return winPath.size() >= 2 && winPath[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(winPath[0]));
}

}  // namespace rivaze::platform
