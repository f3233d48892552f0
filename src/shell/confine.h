// Playing an untrusted publication confined: "--confined" (or FOLVANE_CONFINED=1) restricts the
// process with the kernel's Landlock before any library starts a thread and before the first
// script runs. The publication then reads only its own folder and what the system's libraries
// need, writes only a data folder of its own, and opens no TCP connection unless "--allow-net".
#pragma once

#include "platform/landlock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace rivaze::shell {

struct ConfineRequest {
  bool confined = false;
  bool bestEffort = false;  // without Landlock, play with the player's own refusals only
  bool allowNet = false;
  QString error;  // a confinement option that could not be read
};

// Takes "--confined", "--confined=best-effort" and "--allow-net" out of the arguments (the
// publication never sees them); else reads FOLVANE_CONFINED ("1" or "best-effort").
ConfineRequest takeConfineRequest(int& argc, char** argv);

// The name of a publication's data folder: the container file's name (letters, digits, "-"
// and "_" kept, at most 32) and 16 hexadecimal digits of the SHA-256 of its canonical path and
// its title. The same file at the same place keeps its data; a copy elsewhere starts afresh.
QString publicationId(const QString& containerPath, const QByteArray& title);

// Where a confined publication's files go and what the process may reach.
struct ConfinePlan {
  QString id;
  QString publicationFile;    // canonical
  QString publicationFolder;  // read-only
  QString dataFolder;         // ~/.local/share/rivaze/confined/<id>, read-write
  QString tempFolder;         // <data>/tmp: TMPDIR
  QStringList folders;        // made before the restriction
  QStringList outputFiles;    // made (empty) before the restriction
  std::vector<std::pair<QByteArray, QByteArray>> environment;  // set before the libraries start
  platform::LandlockRules rules;
};

// The facts a plan is made from: the user's home and the environment variables it reads.
struct ConfineHost {
  QString home;
  QString runtimeDir;      // XDG_RUNTIME_DIR ("" when unset)
  QString xauthority;      // XAUTHORITY
  QString playerFolder;    // the folder of the player's own program
  QStringList webFolders;  // what the web engine reads (Ruffle's files)
  // What the user, not the publication, asked the player to write: the trace and the closing
  // snapshot (files), the PDF files of print jobs (a folder).
  QStringList outputFiles;
  QStringList outputFolders;
};
ConfineHost currentConfineHost();

// The plan for a container with a title (pure: nothing is made or changed).
ConfinePlan planConfinement(const QString& containerPath, const QByteArray& title, const ConfineHost& host,
                            bool allowNet);

// Confines this process for the container it is about to play: folders made, environment set,
// drive letters mapped into the data folder, then the Landlock restriction (the start-up enters
// the data folder once it has read the command line's file names). 0 when playing may go on; 2 (with the reason on standard error) when it must
// not start. Call it before the application object exists.
int confineProcess(const ConfineRequest& request, const QString& containerPath);

// The same restriction applied to the calling thread only, with a plan made elsewhere (the
// player's start-up uses it; so do the tests of what the rules keep out).
platform::LandlockOutcome restrictToPlan(const ConfinePlan& plan);

}  // namespace rivaze::shell
