// The confined run: its options, the publication's data folder, the folders the libraries need,
// the environment that keeps their own files inside the data folder, and the restriction.
#include "shell/confine.h"

#include "platform/confined.h"
#include "platform/winpath.h"
#include "publication/container.h"
#include "shell/scaling.h"
#include "shell/web_glue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace rivaze::shell {

namespace {

using platform::PathAccess;

// Folders of the system every confined run may read: libraries, their data (fonts, icons, Qt's,
// GStreamer's and the web engine's files), the system's settings, and the kernel's views of the
// process and the hardware.
struct SystemFolder {
  const char* path;
  PathAccess access;
};
const SystemFolder kSystemFolders[] = {
    {"/usr", PathAccess::Read},
    // Libraries and the helper programs the libraries start (the web engine's process,
    // GStreamer's plug-in scanner); programs in /usr/bin are not among them.
    {"/usr/lib", PathAccess::ReadExecute},
    {"/usr/lib64", PathAccess::ReadExecute},
    {"/usr/lib32", PathAccess::ReadExecute},
    {"/usr/libexec", PathAccess::ReadExecute},
    {"/lib", PathAccess::ReadExecute},
    {"/lib64", PathAccess::ReadExecute},
    {"/lib32", PathAccess::ReadExecute},
    {"/etc", PathAccess::Read},
    {"/opt", PathAccess::Read},
    {"/var/cache/fontconfig", PathAccess::Read},
    {"/var/lib/dbus/machine-id", PathAccess::Read},
    {"/proc", PathAccess::Read},  // other processes' details stay behind the kernel's own checks
    {"/sys", PathAccess::Read},
    {"/dev/null", PathAccess::Device},
    {"/dev/zero", PathAccess::Device},
    {"/dev/full", PathAccess::Device},
    {"/dev/random", PathAccess::Device},
    {"/dev/urandom", PathAccess::Device},
    {"/dev/dri", PathAccess::Device},  // graphics
    {"/dev/snd", PathAccess::Device},  // sound without a sound server
    // Shared memory of the web engine and the sound server: plain files only, so that no link,
    // socket or pipe can be left there for the user's other programs to trip over.
    {"/dev/shm", PathAccess::SharedFiles},
};

// Files and folders in the user's home that only tell the libraries how to draw: fonts and
// their settings.
const char* const kHomeReadable[] = {
    ".fonts", ".local/share/fonts", ".config/fontconfig", ".fonts.conf", ".icons",
};

// The folders a confined run keeps in its data folder, and the variables that name them.
struct OwnFolder {
  const char* variable;  // nullptr: made, named by nothing
  const char* sub;
};
const OwnFolder kOwnFolders[] = {
    {"TMPDIR", "tmp"},
    {"XDG_CACHE_HOME", "xdg/cache"},
    {"XDG_CONFIG_HOME", "xdg/config"},
    {"XDG_DATA_HOME", "xdg/data"},
    {"XDG_STATE_HOME", "xdg/state"},
    {"FOLVANE_REGISTRY_DIR", "registry"},
    {"FOLVANE_WINDOWS_DIR", "windows"},
    {"FOLVANE_PROGRAMFILES_DIR", "Program Files"},
    {nullptr, "files"},
    {nullptr, "drives"},
};

// The letter of the drive that stands for the publication's folder.
constexpr char kPublicationDrive = 'P';

// The option's value for FOLVANE_CONFINED and "--confined=": "" (plain) or "best-effort".
bool readMode(std::string_view value, ConfineRequest& r) {
  if (value.empty() || value == "1" || value == "yes" || value == "strict") r.bestEffort = false;
  else if (value == "best-effort") r.bestEffort = true;
  else return false;
  return true;
}

// Letters, digits, "-" and "_" of a file's name, at most 32 of them.
QString safeName(const QString& name) {
  QString out;
  for (QChar c : name) {
    if (out.size() >= 32) break;
    if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_') out += c;
  }
  return out.isEmpty() ? QStringLiteral("publication") : out;
}

// The title a container's publication text declares; empty when it cannot be read.
QByteArray containerTitle(const QString& path) {
  Container c;
  QByteArray text;
  if (c.open(path) != kResultOk || c.readEntry(kPublicationName, text) != kResultOk) return {};
  const std::optional<std::string_view> title =
      headerValue(std::string_view(text.constData(), std::size_t(text.size())), "TITLE=");
  return title ? QByteArray(title->data(), qsizetype(title->size())) : QByteArray();
}

// A line on standard error for the user at the terminal.
void tell(const QString& text) {
  const QByteArray bytes = (QStringLiteral("RIVaze5: ") + text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

// The drive letters of a confined run: C: is the data folder, the publication's folder its own
// letter, every other letter a folder in the data folder.
void mapDrives(const ConfinePlan& plan) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    QString root;
    if (letter == 'C') root = plan.dataFolder;
    else if (letter == kPublicationDrive) root = plan.publicationFolder;
    else root = plan.dataFolder + QStringLiteral("/drives/") + QChar(u'a' + (letter - 'A'));
    platform::setDriveRoot(letter, root);
  }
}

}  // namespace

ConfineRequest takeConfineRequest(int& argc, char** argv) {
  ConfineRequest r;
  int out = 1;
  bool own = true;  // after "/R FILE" the arguments are the publication's own
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "/R" || a == "/r" || a == "-R" || a == "-r") own = false;
    if (!own) {
      argv[out++] = argv[i];
      continue;
    }
    if (a == "--confined") {
      r.confined = true;
      continue;
    }
    if (a.substr(0, 11) == "--confined=") {
      r.confined = true;
      if (!readMode(a.substr(11), r)) r.error = QStringLiteral("unknown confinement %1").arg(argv[i] + 11);
      continue;
    }
    if (a == "--allow-net") {
      r.allowNet = true;
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
  if (!r.confined) {
    const QByteArray env = qgetenv("FOLVANE_CONFINED");
    if (!env.isEmpty() && env != "0") {
      r.confined = true;
      if (!readMode(std::string_view(env.constData(), std::size_t(env.size())), r))
        r.error = QStringLiteral("unknown confinement FOLVANE_CONFINED=%1").arg(QString::fromLocal8Bit(env));
    }
  }
  return r;
}

QString publicationId(const QString& containerPath, const QByteArray& title) {
  QFileInfo fi(containerPath);
  const QString canonical = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(QFile::encodeName(canonical));
  h.addData(QByteArrayView("\n", 1));
  h.addData(title);
  return safeName(fi.completeBaseName()) + u'-' + QString::fromLatin1(h.result().toHex().left(16));
}

ConfineHost currentConfineHost() {
  ConfineHost host;
  host.home = QDir::homePath();
  host.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  host.xauthority = qEnvironmentVariable("XAUTHORITY");
  if (host.xauthority.isEmpty()) host.xauthority = host.home + QStringLiteral("/.Xauthority");
  host.playerFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  host.webFolders = webReadFolders();
  for (const char* v : {"FOLVANE_TRACE", "FOLVANE_SNAPSHOT"})
    if (const QString f = qEnvironmentVariable(v); !f.isEmpty() && f != QLatin1String("-"))
      host.outputFiles << QFileInfo(f).absoluteFilePath();
  for (const char* v : {"FOLVANE_PRINT_PDF_DIR", "FOLVANE_PREVIEW_DIR"})
    if (const QString d = qEnvironmentVariable(v); !d.isEmpty()) host.outputFolders << QFileInfo(d).absoluteFilePath();
  host.dataRoot = qEnvironmentVariable("FOLVANE_CONFINED_DATA");
  if (!host.dataRoot.isEmpty()) host.dataRoot = QFileInfo(host.dataRoot).absoluteFilePath();
  return host;
}

ConfinePlan planConfinement(const QString& containerPath, const QByteArray& title, const ConfineHost& host,
                            bool allowNet) {
  ConfinePlan plan;
  QFileInfo fi(containerPath);
  plan.publicationFile = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
  plan.publicationFolder = QFileInfo(plan.publicationFile).absolutePath();
  plan.id = publicationId(containerPath, title);
  const QString root = host.dataRoot.isEmpty() ? host.home + QStringLiteral("/.local/share/rivaze/confined") : host.dataRoot;
  plan.dataFolder = root + u'/' + plan.id;
  plan.tempFolder = plan.dataFolder + QStringLiteral("/tmp");
  plan.folders << plan.dataFolder;
  for (const OwnFolder& f : kOwnFolders) {
    const QString path = plan.dataFolder + u'/' + QLatin1String(f.sub);
    plan.folders << path;
    if (f.variable) plan.environment.emplace_back(f.variable, QFile::encodeName(path));
  }
  platform::LandlockRules& rules = plan.rules;
  rules.denyTcp = !allowNet;
  for (const SystemFolder& s : kSystemFolders) rules.paths.push_back({s.path, s.access});
  for (const char* h : kHomeReadable)
    rules.paths.push_back({QFile::encodeName(host.home + u'/' + QLatin1String(h)).toStdString(), PathAccess::Read});
  auto add = [&rules](const QString& path, PathAccess access) {
    if (!path.isEmpty()) rules.paths.push_back({QFile::encodeName(path).toStdString(), access});
  };
  add(host.xauthority, PathAccess::Read);
  // The display's and the sound server's sockets live here; reading is enough to reach them.
  add(host.runtimeDir, PathAccess::Read);
  add(host.playerFolder, PathAccess::Read);
  for (const QString& w : host.webFolders) add(w, PathAccess::Read);
  add(plan.publicationFolder, PathAccess::Read);
  add(plan.dataFolder, PathAccess::ReadWrite);
  for (const QString& f : host.outputFiles) add(f, PathAccess::ReadWrite);
  for (const QString& f : host.outputFolders) add(f, PathAccess::ReadWrite);
  plan.outputFiles = host.outputFiles;
  return plan;
}

platform::LandlockOutcome restrictToPlan(const ConfinePlan& plan) { return platform::Landlock::restrictSelf(plan.rules); }

int confineProcess(const ConfineRequest& request, const QString& containerPath) {
  if (!request.error.isEmpty()) {
    tell(request.error + QStringLiteral(" (--confined or --confined=best-effort)"));
    return 2;
  }
  int abi = platform::Landlock::abiVersion();
#ifdef RIVAZE_TEST_HOOKS
  // Test builds only: RIVAZE_TEST_NO_LANDLOCK=1 plays as on a kernel without Landlock.
  if (qgetenv("RIVAZE_TEST_NO_LANDLOCK") == "1") {
    tell(QStringLiteral("test build: playing as on a kernel without Landlock"));
    abi = 0;
  }
#endif
  if (abi <= 0 && !request.bestEffort) {
    tell(QStringLiteral("cannot play confined: this kernel offers no Landlock (Linux 5.13 or later with Landlock "
                        "turned on); --confined=best-effort plays with the player's own refusals only"));
    return 2;
  }
  const int threads = platform::processThreadCount();
  if (abi > 0 && threads != 1 && !request.bestEffort) {
    tell(QStringLiteral("cannot play confined: the process already runs %1 threads that the rules would not reach")
             .arg(threads));
    return 2;
  }
  const ConfinePlan plan = planConfinement(containerPath, containerTitle(containerPath), currentConfineHost(),
                                           request.allowNet);
  for (const QString& f : plan.folders)
    if (!QDir().mkpath(f)) {
      tell(QStringLiteral("cannot play confined: cannot make the folder %1").arg(f));
      return 2;
    }
  // Private to the user: the temporary folder is also the libraries' runtime folder.
  for (const QString& f : {plan.dataFolder, plan.tempFolder})
    QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A rule names an existing file: the user's output files are made (empty) now.
  for (const QString& f : plan.outputFiles) {
    QFile out(f);
    if (!out.open(QIODevice::Append)) tell(QStringLiteral("%1 cannot be written: %2").arg(f, out.errorString()));
  }
  for (const auto& [name, value] : plan.environment) qputenv(name.constData(), value);
  // The libraries keep their runtime files in the data folder unless the session has a folder.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(plan.tempFolder));
  mapDrives(plan);
  platform::ConfinedRun run;
  run.dataFolder = plan.dataFolder;
  run.publicationFolder = plan.publicationFolder;
  if (abi > 0) {
    const platform::LandlockOutcome out = restrictToPlan(plan);
    if (!out.restricted && !request.bestEffort) {
      tell(QStringLiteral("cannot play confined: %1").arg(QString::fromStdString(out.error)));
      return 2;
    }
    run.enforced = out.restricted;
    if (out.restricted) {
      const char* net = request.allowNet ? "network open (--allow-net)"
                        : out.tcpDenied  ? "no TCP connections"
                                         : "network open (this kernel's Landlock cannot close it)";
      tell(QStringLiteral("playing confined (Landlock %1, %2); its files are in %3")
               .arg(out.abi)
               .arg(QLatin1String(net), plan.dataFolder));
    } else {
      tell(QStringLiteral("Landlock did not take (%1): playing with the player's own refusals only")
               .arg(QString::fromStdString(out.error)));
    }
  } else {
    tell(QStringLiteral("this kernel offers no Landlock: playing with the player's own refusals only; its files are "
                        "in %1")
             .arg(plan.dataFolder));
  }
  platform::setConfinedRun(run);
  return 0;
}

}  // namespace rivaze::shell
