// folvane-cmd COMMAND [ARGUMENTS...]: one built-in command of the command interpreter, with
// Windows paths mapped to this system's. Output (code-page text, CR LF line ends) goes to
// standard output or to the file named after ">" (">>" appends). Exit status 0, or 1 with a
// message on standard error.
#include "platform/codepage.h"
#include "platform/winpath.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Where the output goes and whether the command failed.
struct Run {
  // Output is gathered and written only once the command has run, to standard output or the
  // redirection file, even when the command failed.
  std::string out;
  bool failed = false;
  // Every line ends in CR LF, as the interpreter's output does.
  void line(const std::string& text) { out += text + "\r\n"; }
  // Failures go to standard error at once and set failed, which main() turns into exit status 1;
  // the command goes on with its other arguments.
  void fail(const std::string& why) {
    std::fprintf(stderr, "folvane-cmd: %s\n", why.c_str());
    failed = true;
  }
};

std::string upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The switches ("/S", "/q", ...) upper-cased, and the other arguments.
void splitSwitches(const Args& in, std::vector<std::string>& switches, Args& rest) {
  for (const std::string& a : in) {
    // Any argument of two or three characters that starts with '/' counts as a switch, so "/s"
    // becomes "/S", while "/tmp" stays an argument.
    if (a.size() >= 2 && a[0] == '/' && a.size() <= 3) switches.push_back(upper(a));
    else rest.push_back(a);
  }
}

bool has(const std::vector<std::string>& switches, const char* s) {
  for (const std::string& w : switches)
    if (w == s) return true;
  return false;
}

// Relative Windows paths are resolved against the current folder.
QString host(const std::string& win) { return rivaze::platform::toHostPath(win, QDir::currentPath()); }
std::string windows(const QString& h) { return rivaze::platform::toWindowsPath(h); }
std::string cp(const QString& s) { return rivaze::platform::toCodePage(s); }

// The files a name with wildcards in its last part stands for (the name itself without any).
QFileInfoList matching(const std::string& win) {
  // Wildcards count only in the last part of the name. Without them, the name stands for itself if
  // it exists, file or folder.
  const QString h = host(win);
  const QFileInfo fi(h);
  const QString pattern = fi.fileName();
  if (!pattern.contains('*') && !pattern.contains('?')) return fi.exists() ? QFileInfoList{fi} : QFileInfoList{};
  QDir dir(fi.absolutePath());
  dir.setNameFilters({pattern});
  // Hidden entries are included, "." and ".." are not, and the matches are sorted by name,
  // ignoring case.
  dir.setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  return dir.entryInfoList();
}

// MD / MKDIR folder...
void makeFolder(const Args& a, Run& r) {
  // mkpath also makes any missing parent folders. A failure is reported and the next folder is
  // still tried.
  if (a.empty()) return r.fail("the syntax of the command is incorrect");
  for (const std::string& f : a)
    if (!QDir().mkpath(host(f))) r.fail("cannot make " + f);
}

// RD / RMDIR [/S] [/Q] folder...
void removeFolder(const Args& in, Run& r) {
  std::vector<std::string> sw;
  Args a;
  splitSwitches(in, sw, a);
  if (a.empty()) return r.fail("the syntax of the command is incorrect");
  for (const std::string& f : a) {
    QDir d(host(f));
    if (!d.exists()) {
      r.fail("cannot find " + f);
      continue;
    }
    // With /S the whole tree is removed; without it, rmdir succeeds only on an empty folder.
    const bool ok = has(sw, "/S") ? d.removeRecursively() : QDir().rmdir(d.absolutePath());
    if (!ok) r.fail("cannot remove " + f + (has(sw, "/S") ? "" : " (is it empty?)"));
  }
}

// DEL / ERASE [/Q] [/F] files...
void deleteFiles(const Args& in, Run& r) {
  std::vector<std::string> sw;
  Args a;
  splitSwitches(in, sw, a);
  if (a.empty()) return r.fail("the syntax of the command is incorrect");
  for (const std::string& f : a) {
    QFileInfoList found = matching(f);
    // A name with no match is an error; matched folders are skipped, not deleted.
    if (found.isEmpty()) r.fail("could not find " + f);
    for (const QFileInfo& fi : found)
      if (fi.isFile() && !QFile::remove(fi.absoluteFilePath())) r.fail("cannot delete " + windows(fi.absoluteFilePath()));
  }
}

// COPY [/Y] source destination
void copyFiles(const Args& in, Run& r) {
  std::vector<std::string> sw;
  Args a;
  splitSwitches(in, sw, a);
  // A copy needs one or two names; with one, the destination is the current folder.
  if (a.empty() || a.size() > 2) return r.fail("the syntax of the command is incorrect");
  const QFileInfoList found = matching(a[0]);
  const QString dest = a.size() == 2 ? host(a[1]) : QDir::currentPath();
  // An existing folder receives each file under its own name; any other destination is taken as
  // the target file name.
  const bool intoFolder = QFileInfo(dest).isDir();
  int copied = 0;
  for (const QFileInfo& fi : found) {
    if (!fi.isFile()) continue;
    const QString target = intoFolder ? QDir(dest).filePath(fi.fileName()) : dest;
    if (QFileInfo(target).absoluteFilePath() == fi.absoluteFilePath()) {
      r.fail("a file cannot be copied onto itself");
      continue;
    }
    // QFile::copy does not overwrite an existing file, so the target is removed first and an
    // existing file is always replaced.
    QFile::remove(target);
    if (QFile::copy(fi.absoluteFilePath(), target)) ++copied;
    else r.fail("cannot copy " + windows(fi.absoluteFilePath()));
  }
  // Even when nothing matched, the count line is still written, saying 0 files were copied.
  if (found.isEmpty()) r.fail("cannot find " + a[0]);
  r.line("        " + std::to_string(copied) + " file(s) copied.");
}

// REN / RENAME file newname (a name in the same folder)
void renameFile(const Args& a, Run& r) {
  // The new name must be a bare name in the same folder, with no '\', '/' or ':'.
  if (a.size() != 2 || a[1].find_first_of("\\/:") != std::string::npos)
    return r.fail("the syntax of the command is incorrect");
  const QFileInfo fi(host(a[0]));
  if (!fi.exists()) return r.fail("cannot find " + a[0]);
  // The new name arrives as code-page bytes and is decoded before it is used as a host name.
  const QString to = QDir(fi.absolutePath()).filePath(rivaze::platform::fromCodePage(a[1]));
  // An existing file is never overwritten by a rename.
  if (QFileInfo::exists(to)) return r.fail("a file of that name exists");
  if (!QFile::rename(fi.absoluteFilePath(), to)) r.fail("cannot rename " + a[0]);
}

// TYPE file...
void typeFiles(const Args& a, Run& r) {
  if (a.empty()) return r.fail("the syntax of the command is incorrect");
  for (const std::string& f : a) {
    QFile file(host(f));
    if (!file.open(QIODevice::ReadOnly)) {
      r.fail("cannot find " + f);
      continue;
    }
    // The bytes are copied exactly as they are, with no code-page or line-end conversion.
    r.out += file.readAll().toStdString();
  }
}

// DIR [/B] [folder or pattern]
void listFolder(const Args& in, Run& r) {
  std::vector<std::string> sw;
  Args a;
  splitSwitches(in, sw, a);
  const std::string what = a.empty() ? std::string(".") : a[0];
  QFileInfoList entries;
  const QFileInfo fi(host(what));
  // A folder lists its contents with subfolders first; anything else is treated as a name or
  // pattern.
  if (fi.isDir()) {
    QDir d(fi.absoluteFilePath());
    d.setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    d.setSorting(QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    entries = d.entryInfoList();
  } else {
    entries = matching(what);
  }
  // An empty folder is reported as "file not found", the same as a pattern with no match.
  if (entries.isEmpty()) return r.fail("file not found");
  const bool bare = has(sw, "/B");
  if (!bare) r.line(" Directory of " + windows(fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath()));
  for (const QFileInfo& e : entries) {
    if (bare) {
      r.line(cp(e.fileName()));
      continue;
    }
    // Each line holds the date, the time, then the size right-aligned in 14 columns: 1234 gets 10
    // leading spaces, and a folder shows <DIR>.
    const std::string when = e.lastModified().toString(QStringLiteral("dd/MM/yyyy  HH:mm")).toStdString();
    std::string size = e.isDir() ? "<DIR>" : std::to_string(e.size());
    if (size.size() < 14) size.insert(0, 14 - size.size(), ' ');
    r.line(when + "    " + size + " " + cp(e.fileName()));
  }
}

// TREE [folder]: the folders below, indented.
void tree(const Args& a, Run& r) {
  const QString root = host(a.empty() ? std::string(".") : a[0]);
  if (!QFileInfo(root).isDir()) return r.fail("invalid path");
  r.line(windows(root));
  std::function<void(const QString&, const std::string&, int)> walk = [&](const QString& dir, const std::string& indent,
                                                                        int depth) {
    // Symbolic links are not followed and the walk stops after 64 levels, so it cannot loop or
    // recurse without end.
    if (depth > 64) return;
    const QFileInfoList subs =
        QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& s : subs) {
      r.line(indent + "+---" + cp(s.fileName()));
      walk(s.absoluteFilePath(), indent + "|   ", depth + 1);
    }
  };
  walk(root, "", 0);
}

// One built-in command.
struct Command {
  // The second name is the alias, or nullptr when the command has none.
  const char* names[2];
  void (*run)(const Args&, Run&);
};

// Commands are found by comparing the upper-cased name with both names of each entry, in order.
const Command kCommands[] = {
    {{"MD", "MKDIR"}, makeFolder},
    {{"RD", "RMDIR"}, removeFolder},
    {{"DEL", "ERASE"}, deleteFiles},
    {{"COPY", nullptr}, copyFiles},
    {{"REN", "RENAME"}, renameFile},
    {{"TYPE", nullptr}, typeFiles},
    {{"DIR", nullptr}, listFolder},
    {{"TREE", nullptr}, tree},
    {{"CD", "CHDIR"}, [](const Args&, Run& r) { r.line(windows(QDir::currentPath())); }},
    {{"VER", nullptr}, [](const Args&, Run& r) {
       r.line(cp(QSysInfo::prettyProductName() + QStringLiteral(" [") + QSysInfo::kernelVersion() + QStringLiteral("]")));
     }},
    {{"VOL", nullptr}, [](const Args&, Run& r) { r.line(" Volume in drive C has no label."); }},
    {{"CHCP", nullptr}, [](const Args&, Run& r) { r.line("Active code page: 1252"); }},
    // The clock is the system's: the commands show it and never set it.
    {{"DATE", nullptr}, [](const Args&, Run& r) { r.line(cp(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))); }},
    {{"TIME", nullptr}, [](const Args&, Run& r) { r.line(cp(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))); }},
};

// Takes "> file" or ">> file" (or ">file") off the arguments: the file and whether it appends.
bool takeRedirection(Args& args, std::string& file, bool& append) {
  // Only the first argument that starts with '>' is taken. ">>" means append, and a bare ">" or
  // ">>" takes the next argument as the file. For {"a", ">", "o.txt"} this gives the file "o.txt"
  // and leaves {"a"}.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '>') continue;
    append = a.size() >= 2 && a[1] == '>';
    std::string rest = a.substr(append ? 2 : 1);
    std::size_t used = 1;
    if (rest.empty() && i + 1 < args.size()) {
      rest = args[i + 1];
      used = 2;
    }
    // A '>' with no file name after it is a syntax error. When there is no '>' at all, the answer
    // is true and file stays empty.
    if (rest.empty()) return false;
    file = rest;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + used));
    return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The Qt application object exists before any path or file work is done.
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: folvane-cmd COMMAND [ARGUMENTS...]\n");
    return 1;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("folvane-cmd %s\n", RIVAZE_VERSION);
    return 0;
  }
  // Command names are matched without regard to case; the arguments are kept as typed.
  const std::string word = upper(argv[1]);
  Args args(argv + 2, argv + argc);
  std::string file;
  bool append = false;
  if (!takeRedirection(args, file, append)) {
    std::fprintf(stderr, "folvane-cmd: the syntax of the command is incorrect\n");
    return 1;
  }
  for (const Command& c : kCommands) {
    if (word != c.names[0] && !(c.names[1] && word == c.names[1])) continue;
    Run r;
    c.run(args, r);
    if (file.empty()) {
      std::fwrite(r.out.data(), 1, r.out.size(), stdout);
    } else {
      QFile out(host(file));
      // With ">" the file is cut to empty before writing; with ">>" the output is added at its
      // end.
      if (!out.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "folvane-cmd: cannot write %s\n", file.c_str());
        return 1;
      }
      out.write(r.out.data(), static_cast<qint64>(r.out.size()));
    }
    // A failure is reported by the exit status even after the command's output has been written.
    return r.failed ? 1 : 0;
  }
  std::fprintf(stderr, "folvane-cmd: %s is not a built-in command\n", argv[1]);
  return 1;
}
