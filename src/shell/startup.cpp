// Process start-up: run mode, the container to play, the main window and its message loop.
#include "shell/startup.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/dialogs.h"
#include "platform/native_probes.h"
#include "platform/quiet_start.h"
#include "platform/stop_signals.h"
#include "media/quiet_sound.h"
#include "script/messages.h"
#include "shell/compat.h"
#include "shell/confine.h"
#include "publication/container.h"
#include "shell/scaling.h"
#include "shell/screensaver.h"
#include "platform/x11_watch.h"
#include "shell/web_glue.h"
#include "shell/workform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace rivaze::shell {

namespace {

// The standalone player's own name, with or without ".exe", in any case.
bool isStandaloneName(const QString& exe) {
  QString n = QFileInfo(exe).fileName();
  return n.compare("RIVaze5", Qt::CaseInsensitive) == 0 ||
         n.compare("RIVaze5.exe", Qt::CaseInsensitive) == 0;
}

// True when the file carries a readable container.
bool carriesContainer(const QString& path) {
  Container probe;
  return probe.open(path) == kResultOk;
}

QString msg(int id) { return platform::fromCodePage(script::message(id)); }

// The file a desktop hands the player (its only argument, no "/R"): a file that exists and is
// not a switch.
bool isFileArgument(const QStringList& args) {
  return args.size() == 1 && QFileInfo(args[0]).isFile() &&
         !(args[0].size() <= 3 && args[0].startsWith(QLatin1Char('/')));
}

// Tells a terminal user which file named on the command line is missing (the dialog says only
// that no program was given).
void reportMissingFile(const QString& file) {
  const QString line = file.isEmpty()
                           ? QStringLiteral("RIVaze: falta el archivo que se debe reproducir (RIVaze5 /R archivo)\n")
                           : QStringLiteral("RIVaze: %1: %2\n").arg(file, msg(204));
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

#ifdef RIVAZE_TEST_HOOKS
// Test builds only: with RIVAZE_TEST_PROBES=<port of a loopback server> the player runs the
// native probes in its own process once the first page shows (confined, after the kernel's
// rules apply), prints one line a probe on standard output and closes the publication.
void runTestProbesOnce(TWorkForm& form, const QString& containerPath) {
  const QByteArray port = qgetenv("RIVAZE_TEST_PROBES");
  if (port.isEmpty()) return;
  std::fputs("RIVaze5: test build: native probes requested\n", stderr);
  QTimer::singleShot(0, &form, [&form, containerPath, port] {
    platform::ProbeTargets t;
    t.home = QFile::encodeName(QDir::homePath()).toStdString();
    t.port = port.toInt();
    const platform::ConfinedRun* confined = platform::confinedRun();
    t.writable = QFile::encodeName(confined ? confined->dataFolder : QDir::tempPath()).toStdString();
    t.readOnly =
        QFile::encodeName(confined ? confined->publicationFolder : QFileInfo(containerPath).absolutePath()).toStdString();
    const std::string report = platform::probeReport(platform::runNativeProbes(t));
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    form.closeBySystem();
  });
}
#endif

}  // namespace

int runPlayer(int argc, char** argv) {
  // "--compat [--json] FILE…" only reports on publications: no window, no display needed.
  if (argc > 1 && std::strcmp(argv[1], "--compat") == 0) {
    QCoreApplication app(argc, argv);
    return runCompat(QCoreApplication::arguments().mid(2), stdout, stderr);
  }
  // The confinement options never reach the publication either.
  const ConfineRequest confine = takeConfineRequest(argc, argv);
  // The zoom is chosen before the application exists; its option never reaches the publication.
  prepareScale(argc, argv);
  // Confined, the process is restricted while it has one thread, before any library starts one
  // and before the publication's first script.
  if (confine.confined) {
    if (const int code = confineProcess(confine, containerOf(argc, argv)); code != 0) {
      QApplication app(argc, argv);
      platform::messageBox(QStringLiteral("RIVaze"),
                           QStringLiteral("Esta publicaci\u00f3n no se puede reproducir aislada en este sistema."),
                           {msg(202)}, 0);
      return code;
    }
  }
  // The libraries are set up before they start, so that they keep standard error for what a
  // user should read.
  platform::prepareQuietStart();
  media::quietSoundLibraries();
  prepareWebBrowsers();
  // Per process: one application for every publication the run plays (replacements included).
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  StartInfo info;
  QStringList args = QApplication::arguments().mid(1);
  info.args = args;
  QString self = QApplication::applicationFilePath();
  bool standaloneName = isStandaloneName(self);
  bool hasR = !args.isEmpty() && (args[0].compare("/R", Qt::CaseInsensitive) == 0 ||
                                  args[0].compare("-R", Qt::CaseInsensitive) == 0);
  if (standaloneName && hasR) {
    if (args.size() < 2 || !QFileInfo(args[1]).isFile()) {
      reportMissingFile(args.size() < 2 ? QString() : args[1]);
      platform::messageBox(QStringLiteral("Folvane 5 Player"), msg(256), {msg(202)}, 0);
      return 2;
    }
    info.standalone = true;
    info.containerPath = QFileInfo(args[1]).absoluteFilePath();
  } else if (standaloneName && isFileArgument(args) && !carriesContainer(self)) {
    // Opened from a desktop: a package, a publication program or a player copy.
    const QString file = QFileInfo(args[0]).absoluteFilePath();
    if (!carriesContainer(file)) {
      platform::messageBox(QStringLiteral("RIVaze"),
                           QStringLiteral("\u00ab%1\u00bb no contiene ninguna publicaci\u00f3n: no es un paquete ni un "
                                          "programa de publicaci\u00f3n.")
                               .arg(QFileInfo(file).fileName()),
                           {msg(202)}, 0);
      return 2;
    }
    info.standalone = true;
    info.containerPath = file;
  } else if (standaloneName && !carriesContainer(self)) {
    // No name, or a single name that is no file (and no switch such as "/B"): say so.
    const bool isSwitch = args.size() == 1 && args[0].size() <= 3 &&
                          (args[0].startsWith(QLatin1Char('/')) || args[0].startsWith(QLatin1Char('-')));
    if (args.isEmpty()) reportMissingFile({});
    else if (args.size() == 1 && !isSwitch && !QFileInfo::exists(args[0])) reportMissingFile(args[0]);
    platform::messageBox(QStringLiteral("Folvane 5 Player"), msg(256), {msg(202)}, 0);
    return 2;
  } else {
    info.containerPath = self;  // a copy of the player plays its own container
  }

  // Confined, names relative to the current folder are the data folder's, as C:\ is.
  if (const platform::ConfinedRun* confined = platform::confinedRun()) QDir::setCurrent(confined->dataFolder);

  // The screen-saver role: from the name we were started under (or the played file's) and the
  // publication's first parameter.
  const QString calledAs = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  const QString saverName = isSaverName(calledAs) ? calledAs : (info.standalone ? info.containerPath : self);
  const SaverStart role = saverRunMode(saverName, info.standalone ? args.mid(2) : args);
  info.runMode = role.runMode;
  if (role.runMode == 5 && role.window) return 0;  // the desktop's locker keeps the password
  if (role.runMode == 4 && role.window) return runPreview(info.containerPath, role.window);
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  const unsigned long foreground = x11 && (role.runMode == 2 || role.runMode == 3) ? platform::x11::activeWindow() : 0;

  TWorkForm form(info);
  bool handedOver = false;
  int code = form.create(handedOver);
  if (handedOver) return 0;
  if (code != 0) return code > 255 ? 1 : code;
  // From here on a termination signal closes the publication the orderly way, so that its
  // shutdown action runs and the files it extracted go.
  platform::StopSignals stopSignals([&form](int) { return form.closeBySystem(); });
  prepareSaverWindow(form, info.runMode, foreground);
  form.showWindow();
#ifdef RIVAZE_TEST_HOOKS
  runTestProbesOnce(form, info.containerPath);
#endif
  code = app.exec();
  restoreForeground(info.runMode, foreground);
  return code;
}

}  // namespace rivaze::shell
