// The runtime folder and the filter of library noise.
#include "platform/quiet_start.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <array>
#include <cstdio>
#include <string_view>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rivaze::platform {

namespace {

// Lines the libraries print that tell nothing a user can act on: the web engine's sandbox is
// off for the superuser because the engine needs that, a machine without a graphics stack
// renders pages in software, a session without a sound server plays no sound.
struct Noise {
  const char* category;  // null: any
  const char* text;      // the whole message, blanks around it aside
};
constexpr std::array<Noise, 5> kNoise = {{
    {nullptr, "Sandboxing disabled by user."},
    {nullptr, "No suitable graphics backend found"},
    {nullptr, "WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."},
    {nullptr, "PulseAudioService: pa_context_connect() failed"},
    // The media player's sound sink finds no sound server.
    {"qt.multimedia.player", "Warning: \"Failed to connect: Connection refused\""},
}};

QtMessageHandler& previousHandler() {
  static QtMessageHandler previous = nullptr;  // per process: Qt has one message handler
  return previous;
}

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg && isLibraryNoise(message, context.category)) return;
  if (QtMessageHandler previous = previousHandler()) previous(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

bool isLibraryNoise(const QString& message, const char* category) {
  const QString line = message.trimmed();
  for (const Noise& noise : kNoise)
    if (line == QLatin1String(noise.text) &&
        (!noise.category || (category && std::string_view(category) == noise.category)))
      return true;
  return false;
}

QString privateRuntimeFolder() {
  const passwd* pw = ::getpwuid(::geteuid());
  const QString user = pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
  const QString path = QDir::tempPath() + QStringLiteral("/runtime-") + user;
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &st) != 0) return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
  return path;
}

void prepareQuietStart() {
  // OpenAL (one of the sound sinks the media back end tries) reports every device it cannot
  // open unless told otherwise.
  if (!qEnvironmentVariableIsSet("ALSOFT_LOGLEVEL")) qputenv("ALSOFT_LOGLEVEL", "0");
  // Without a session's runtime folder the libraries each pick one and warn about it.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString folder = privateRuntimeFolder();
    if (!folder.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  }
  static bool installed = false;
  if (!installed) {
    installed = true;
    previousHandler() = qInstallMessageHandler(filterMessages);
  }
}

}  // namespace rivaze::platform
