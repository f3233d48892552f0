// The launcher's rules: built-in commands, documents by their type's default application,
// folders, programs by path, by the publication's folders or by PATH.
#include "services/launcher.h"
#include "services/shell_link.h"

#include "services/argv.h"
#include "services/desktop_apps.h"

#include "platform/winpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <cctype>

namespace rivaze::services {

namespace {

// Built-in commands of the command interpreter.
const char* const kInterpreterCommands[] = {"DIR",   "COPY", "DEL",  "TYPE", "VER",   "ERASE", "TREE",
                                            "CHCP",  "CHDIR", "CD",  "DATE", "MKDIR", "MD",    "RENAME",
                                            "REN",   "RMDIR", "RD",  "TIME", "VOL"};

// Extensions that name programs rather than documents.
const char* const kProgramExtensions[] = {"EXE", "COM", "BAT", "LNK", "PIF", "URL", "SCR", "MSI", "HLP", "CHM"};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Blanks at both ends removed.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The upper-case extension of a Windows or host name ("" when none).
std::string extensionOf(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return upper(name.substr(dot + 1));
}

bool isProgramExtension(const std::string& ext) {
  for (const char* e : kProgramExtensions)
    if (ext == e) return true;
  return false;
}

bool hasPathPart(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

// Whether a name begins with a drive ("C:").
bool hasDrive(const std::string& name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Whether an argument is an absolute path on a drive ("C:\...", "c:/...").
bool isDrivePath(const std::string& a) {
  return a.size() >= 3 && std::isalpha(static_cast<unsigned char>(a[0])) && a[1] == ':' && (a[2] == '\\' || a[2] == '/');
}

// Appends the parameters split the Windows way; an argument that is a path on a drive reaches
// the program as the host path that drive maps to, as the program's own path does.
void appendParameters(LaunchPlan& plan, const std::string& params, const LaunchContext& ctx) {
  for (std::string& a : splitWindowsCommandLine(params)) {
    if (ctx.hostPath && isDrivePath(a)) {
      const QString host = ctx.hostPath(a);
      if (!host.isEmpty()) a = QFile::encodeName(host).toStdString();
    }
    plan.argv.push_back(std::move(a));
  }
}

// A document or folder opened with the default application of its type; 314 when none.
LaunchPlan planOpenWith(const QString& host, const std::string& params, bool asUrl, const LaunchContext& ctx) {
  LaunchPlan plan;
  QMimeDatabase db;
  const QString mime = QFileInfo(host).isDir() ? QStringLiteral("inode/directory") : db.mimeTypeForFile(host).name();
  auto app = defaultAppFor(mime.toStdString());
  if (!app) {
    plan.message = 314;
    return plan;
  }
  const std::string path = QFile::encodeName(host).toStdString();
  const std::string url = asUrl ? QUrl::fromLocalFile(host).toString(QUrl::FullyEncoded).toStdString() : path;
  if (!expandExec(app->exec, path, url, plan.argv)) {
    plan.message = 314;
    return plan;
  }
  appendParameters(plan, params, ctx);
  return plan;
}

// A program without a folder: the container's folder, the folder the publication chose as
// current (when it chose one), then PATH, then the extracted files; a name ending in ".exe" is
// also tried without it.
QString findBareProgram(const QString& name, const LaunchContext& ctx) {
  QStringList names = {name};
  if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) names << name.left(name.size() - 4);
  for (const QString& n : names) {
    for (const QString& folder : {ctx.containerFolder, ctx.currentDir}) {
      if (folder.isEmpty()) continue;
      QString path = QDir(folder).filePath(n);
      // A name not there as written is looked for in any letter case, as every path is.
      if (!QFileInfo(path).isFile() && ctx.hostPath) path = ctx.hostPath(platform::toWindowsPath(path));
      if (!path.isEmpty() && QFileInfo(path).isFile()) return path;
    }
    const QString onPath = QStandardPaths::findExecutable(n);
    if (!onPath.isEmpty()) return onPath;
    if (!ctx.extractFolder.isEmpty() && QFileInfo(QDir(ctx.extractFolder).filePath(n)).isFile())
      return QDir(ctx.extractFolder).filePath(n);
  }
  return {};
}

// The host path of a program named with a folder; ".exe" dropped when only that exists.
QString programWithPath(const std::string& program, const LaunchContext& ctx) {
  QString host = ctx.hostPath ? ctx.hostPath(program) : QString::fromStdString(program);
  if (host.isEmpty()) return {};
  if (!QFileInfo(host).exists() && host.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
    const QString bare = host.left(host.size() - 4);
    if (QFileInfo(bare).isFile()) return bare;
  }
  return host;
}

}  // namespace

bool isInterpreterCommand(const std::string& program) {
  const std::string p = upper(trimmed(program));
  for (const char* c : kInterpreterCommands)
    if (p == c) return true;
  return false;
}

bool isWindowsExecutable(const QString& hostPath) {
  QFile f(hostPath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(2) == "MZ";
}

// A shortcut starts its local target with the shortcut's arguments before the given ones, in
// its working folder unless the publication chose one. A shortcut to a shortcut is not followed.
static LaunchPlan planShortcut(const QString& host, const std::string& parameters, const LaunchContext& ctx) {
  LaunchPlan plan;
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20)) {
    plan.message = 303;
    return plan;
  }
  const QByteArray bytes = f.readAll();
  const std::optional<ShellLink> link = readShellLink(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (!link || extensionOf(link->target) == "LNK") {
    plan.message = 303;
    return plan;
  }
  std::string args = trimmed(link->arguments);
  if (!parameters.empty()) args += (args.empty() ? "" : " ") + parameters;
  plan = planLaunch(link->target, args, ctx);
  if (plan.ok() && ctx.currentDir.isEmpty() && !link->workingDir.empty() && ctx.hostPath) {
    const QString dir = ctx.hostPath(link->workingDir);
    if (QFileInfo(dir).isDir()) plan.workDir = dir;
  }
  return plan;
}

LaunchPlan planLaunch(std::string program, std::string parameters, const LaunchContext& ctx) {
  program = trimmed(program);
  parameters = trimmed(parameters);
  std::string unquoted;
  for (char c : program)
    if (c != '"') unquoted.push_back(c);
  LaunchPlan plan;
  if (unquoted.empty()) {
    plan.message = 303;
    return plan;
  }
  if (isInterpreterCommand(unquoted)) {
    plan.interpreterCommand = true;
    if (ctx.interpreter.isEmpty() || !QFileInfo(ctx.interpreter).isExecutable()) {
      plan.error = "the command interpreter helper (folvane-cmd) is not installed";
      return plan;
    }
    plan.argv = {QFile::encodeName(ctx.interpreter).toStdString(), upper(unquoted)};
    // The interpreter helper maps the paths it is given itself.
    for (std::string& a : splitWindowsCommandLine(parameters)) plan.argv.push_back(std::move(a));
    plan.workDir = ctx.currentDir;
    return plan;
  }
  const std::string ext = extensionOf(unquoted);
  if (ext == "CPL") {
    plan.error = "control panel items do not exist on Linux";
    return plan;
  }
  const bool bare = !hasPathPart(unquoted);
  // A folder without a drive ("tools\run") lies on the publication's drive, from its root;
  // only where the publication chose a current folder is it taken relative to that.
  if (!bare && ctx.currentDir.isEmpty() && !hasDrive(unquoted) && unquoted.front() != '\\' && unquoted.front() != '/')
    unquoted.insert(unquoted.begin(), '\\');
  QString host = bare ? findBareProgram(QString::fromLocal8Bit(unquoted.c_str()), ctx) : programWithPath(unquoted, ctx);
  const bool folder = !bare && (unquoted.back() == '\\' || unquoted.back() == '/' || QFileInfo(host).isDir());
  if (folder) {
    if (!QFileInfo(host).isDir()) {
      plan.message = 304;
      return plan;
    }
    return planOpenWith(QDir::cleanPath(host), parameters, false, ctx);
  }
  if (host.isEmpty() || !QFileInfo(host).isFile()) {
    plan.message = 303;
    return plan;
  }
  if (ext == "LNK") return planShortcut(host, parameters, ctx);
  const bool executable = QFileInfo(host).isExecutable();
  if (!isProgramExtension(ext) && !executable) {
    plan = planOpenWith(host, parameters, ext == "HTML" || ext == "HTM", ctx);
  } else {
    if (isWindowsExecutable(host)) {
      plan.message = 308;
      return plan;
    }
    if (!executable) {
      plan.message = 315;
      return plan;
    }
    plan.argv = {QFile::encodeName(host).toStdString()};
    appendParameters(plan, parameters, ctx);
  }
  plan.workDir = !ctx.currentDir.isEmpty() ? ctx.currentDir : QFileInfo(host).absolutePath();
  return plan;
}

}  // namespace rivaze::services
