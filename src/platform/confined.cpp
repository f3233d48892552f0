// The confined run's folders, kept for the life of the process.
#include "platform/confined.h"

#include <QDir>

#include <optional>

namespace rivaze::platform {

namespace {

std::optional<ConfinedRun>& store() {
  static std::optional<ConfinedRun> run;
  return run;
}

}  // namespace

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
  return !run || insideFolder(hostPath, run->dataFolder) || insideFolder(hostPath, run->publicationFolder);
}

bool confinedMayWrite(const QString& hostPath) {
  const ConfinedRun* run = confinedRun();
  return !run || insideFolder(hostPath, run->dataFolder);
}

}  // namespace rivaze::platform
