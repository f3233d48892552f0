// The confined run's folders, kept for the life of the process.
#include "platform/confined.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace rivaze::platform {

namespace {

std::optional<ConfinedRun>& store() {
  static std::optional<ConfinedRun> run;
  return run;
}

// The target of a symbolic link, as written in it: nothing when path is no link, an empty
// text when it is one whose target cannot be read whole.
std::optional<QString> linkTarget(const QString& path) {
  const QByteArray enc = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(enc.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(enc.constData(), buf, sizeof buf);
  return n > 0 && n < ssize_t(sizeof buf) ? QFile::decodeName(QByteArray(buf, qsizetype(n))) : QString();
}

// Whether a path, with its links followed, lies inside one of the folders (theirs followed too).
bool resolvedInside(const QString& path, std::initializer_list<const QString*> folders) {
  const QString real = followLinks(path);
  if (real.isEmpty()) return false;
  for (const QString* f : folders)
    if (insideFolder(real, followLinks(*f))) return true;
  return false;
}

}  // namespace

QString followLinks(const QString& path) {
  if (!path.startsWith(u'/')) return {};
  QStringList rest = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
  QString at = QStringLiteral("/");
  int links = 0;
  while (!rest.isEmpty()) {
    const QString part = rest.takeFirst();
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      at = QFileInfo(at).path();  // at has its links followed already
      continue;
    }
    const QString next = at == QLatin1String("/") ? at + part : at + u'/' + part;
    const std::optional<QString> target = linkTarget(next);
    if (!target) {
      at = next;
      continue;
    }
    if (target->isEmpty() || ++links > 40) return {};  // unreadable, or a loop of links
    rest = target->split(u'/', Qt::SkipEmptyParts) + rest;
    if (target->startsWith(u'/')) at = QStringLiteral("/");
  }
  return at;
}

const ConfinedRun* confinedRun() { return store() ? &*store() : nullptr; }

void setConfinedRun(const ConfinedRun& run) { store() = run; }

bool insideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QString p = QDir::cleanPath(path);
  const QString f = QDir::cleanPath(folder);
  if (f == QLatin1String("/")) return p.startsWith(QLatin1Char('/'));
  return p == f || p.startsWith(f + QLatin1Char('/'));
}

bool confinedMayRead(const QString& hostPath) {
  const ConfinedRun* run = confinedRun();
  if (!run) return true;
  return (insideFolder(hostPath, run->dataFolder) || insideFolder(hostPath, run->publicationFolder)) &&
         resolvedInside(hostPath, {&run->dataFolder, &run->publicationFolder});
}

bool confinedMayWrite(const QString& hostPath) {
  const ConfinedRun* run = confinedRun();
  if (!run) return true;
  return insideFolder(hostPath, run->dataFolder) && resolvedInside(hostPath, {&run->dataFolder});
}

}  // namespace rivaze::platform
