// The process list from /proc.
#include "services/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace rivaze::services {

namespace {

// Lower-case copy of an ASCII text.
std::string lowered(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
  // which would be undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name without a final ".exe" (any case).
std::string_view withoutExe(std::string_view s) {
  // The size must be strictly over 4, so a name that is exactly ".exe" is kept whole rather than
  // emptied; "Game.EXE" becomes "Game".
  if (s.size() > 4 && lowered(s.substr(s.size() - 4)) == ".exe") s.remove_suffix(4);
  return s;
}

// The file name part after the last "/" or "\".
std::string_view fileNamePart(std::string_view s) {
  // Both separators cut, so "C:\Apps\tool.exe" and "/opt/tool.exe" both give "tool.exe".
  std::size_t cut = s.find_last_of("/\\");
  return cut == std::string_view::npos ? s : s.substr(cut + 1);
}

// The state letter of /proc/<pid>/stat (after the command in parentheses); 0 when unreadable.
char stateOf(const QString& dir) {
  QFile f(dir + QStringLiteral("/stat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  QByteArray s = f.read(4096);
  // The last ')' is used because the command name inside the parentheses may itself contain ')';
  // the state letter sits two bytes after it, past the space.
  int close = s.lastIndexOf(')');
  return close >= 0 && close + 2 < s.size() ? s.at(close + 2) : 0;
}

}  // namespace

long long cpuTicksOf(pid_t pid, const std::string& procRoot) {
  QFile f(QString::fromStdString(procRoot) + QStringLiteral("/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray s = f.read(4096);
  const int close = s.lastIndexOf(')');
  if (close < 0) return -1;
  // After ") ": state, then fields 4 to 13; utime and stime are fields 14 and 15.
  const QList<QByteArray> fields = s.mid(close + 2).split(' ');
  if (fields.size() < 13 || fields[0] == "Z" || fields[0] == "X") return -1;
  return fields[11].toLongLong() + fields[12].toLongLong();
}

std::vector<ProcessEntry> listProcesses(const std::string& procRoot) {
  std::vector<ProcessEntry> out;
  QDir root(QString::fromStdString(procRoot));
  const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& n : names) {
    bool ok = false;
    const int pid = n.toInt(&ok);
    if (!ok || pid <= 0) continue;
    const QString dir = root.filePath(n);
    const char state = stateOf(dir);
    // A process that vanished after the directory listing reads as state 0 and is dropped here.
    if (state == 0 || state == 'Z' || state == 'X') continue;
    ProcessEntry e;
    e.pid = pid;
    // The target is empty when the link cannot be read, as for kernel threads; comm then gives the
    // name.
    const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
      e.name = QFileInfo(exe).fileName().toStdString();
    } else {
      QFile comm(dir + QStringLiteral("/comm"));
      if (comm.open(QIODevice::ReadOnly)) e.name = comm.readAll().trimmed().toStdString();
    }
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

bool processNameMatches(std::string_view processName, std::string_view wanted) {
  std::string_view w = withoutExe(fileNamePart(wanted));
  // A wanted text that is only a folder, such as "dir/", leaves nothing to compare and matches no
  // process.
  if (w.empty()) return false;
  return lowered(withoutExe(processName)) == lowered(w);
}

ProcessEntry findProcess(const std::vector<ProcessEntry>& list, std::string_view wanted) {
  for (const ProcessEntry& e : list)
    if (processNameMatches(e.name, wanted)) return e;
  // No match gives a default entry, so callers test pid 0.
  return {};
}

}  // namespace rivaze::services
