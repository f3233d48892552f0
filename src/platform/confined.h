// The confined run of this process: set once at start-up, before the process is restricted,
// and asked by the commands that refuse what a confined publication may not do (starting
// programs, other programs' windows, native plug-ins, files outside its folders).
#pragma once

#include <QString>

namespace rivaze::platform {

struct ConfinedRun {
  QString dataFolder;         // the publication's own folder, read-write
  QString publicationFolder;  // the folder of the publication's file, read-only
  bool enforced = false;      // the kernel enforces the rules (false: refusals of the player only)
};

// The confined run, or nullptr when the process plays unconfined.
const ConfinedRun* confinedRun();
// Marks the process as confined; it stays so for its life.
void setConfinedRun(const ConfinedRun& run);

// Whether a host path (absolute, cleaned) is the folder or lies beneath it.
bool insideFolder(const QString& path, const QString& folder);

// An absolute host path with every symbolic link along it followed, also a last one that
// points nowhere ("." and ".." taken as the kernel takes them); empty for a relative path or a
// loop of links.
QString followLinks(const QString& path);

// Whether a confined publication may name this host path: inside its data folder or, for
// reading, its publication's folder, both as written and with its links followed (a link in
// the publication's folder leads nowhere else). True for every path when the process is not
// confined.
bool confinedMayRead(const QString& hostPath);
bool confinedMayWrite(const QString& hostPath);

}  // namespace rivaze::platform
