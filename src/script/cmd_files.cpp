// File commands: data files by line or whole, file and folder tests and changes, listing,
// embedded-file extraction and path name parts. Names are Windows paths mapped through the
// platform's path module; a rewrite goes to a temporary file renamed over the old one.
#include "script/cmd_files.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rivaze::script {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr qint64 kHourglassRewriteBytes = 25600;
// Line numbers beyond this are refused with "not enough memory" rather than padding a file
// with millions of empty lines until memory runs out.
constexpr long long kMaxLineNumber = 10'000'000;

// The publication folder in Windows form (defined below, beside publicationFolder), and a
// number that changes whenever that answer changes.
const std::string& currentPublicationFolder(ScriptRuntime& rt);
std::uint64_t gPublicationFolderChanges = 0;

// Shows the hourglass while alive (only where a GUI application exists).
class WaitCursor {
 public:
  explicit WaitCursor(bool on = true) : on_(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (on_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~WaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_;
};

// A file descriptor closed on every path.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

QByteArray hostBytes(const QString& host) { return QFile::encodeName(host); }

// Sets [LastError] to the text of a file-system code, or clears it for 0.
void reportCode(CommandCall& c, int code) {
  if (code == 0)
    c.rt.clearLastError();
  else
    c.rt.setLastError(fileErrorText(code));
}

void setResult(CommandCall& c, int i, std::string_view value) { c.rt.vars().set(c.param(i), value); }

bool isDriveSpec(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

bool isEmbeddedName(std::string_view name) { return shell::hasEmbeddedPrefix(name); }

// Host path of a Windows name; relative names against the publication folder.
QString hostOf(CommandCall& c, std::string_view win) {
  if (platform::isAbsoluteWinPath(win) && isDriveSpec(win)) return platform::toHostPath(win);
  return platform::toHostPath(win, platform::toHostPath(publicationFolder(c.rt)));
}

// Whether the publication may create, change or remove this host path: in a confined run only
// its data folder (the publication's own folder is read-only). A refusal is the code the
// kernel's rules give, 5 (access denied).
bool mayChange(const QString& host) { return platform::confinedMayWrite(host); }

// Host path of a name used unchanged (relative names against the current folder).
QString hostUnchanged(std::string_view win) { return platform::toHostPath(win, QDir::currentPath()); }

// Reads a whole file; 0 or the file-system code of the failure.
int readWhole(const QString& host, std::string& out) {
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly)) return f.error() == QFileDevice::OpenError && !f.exists() ? 2 : 5;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return 100;
  out.assign(bytes.constData(), std::size_t(bytes.size()));
  return 0;
}

// Writes data over a file atomically (temporary file beside it, then rename); 0 or a code.
int replaceFile(const QString& host, std::string_view data) {
  WaitCursor busy(qint64(data.size()) > kHourglassRewriteBytes);
  QSaveFile f(host);
  if (!f.open(QIODevice::WriteOnly)) return 5;
  if (f.write(data.data(), qint64(data.size())) != qint64(data.size())) {
    f.cancelWriting();
    f.commit();
    return 101;
  }
  if (!f.commit()) return fileErrorCodeFromQt(int(f.error())) == 0 ? 5 : fileErrorCodeFromQt(int(f.error()));
  return 0;
}

// Line reader over an open descriptor with its own buffer (the line cache keeps one).
class LineReader {
 public:
  static std::uint64_t bytesRead;

  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { fd_.reset(); }

  // Next line without its CR LF or LF; false at the end. error is set on a read failure.
  bool next(std::string& line) {
    // The usual case: the whole line lies in the buffer.
    if (pos_ < buf_.size())
      if (const void* lf = std::memchr(buf_.data() + pos_, '\n', buf_.size() - pos_)) {
        const std::size_t end = std::size_t(static_cast<const char*>(lf) - buf_.data());
        std::size_t length = end - pos_;
        if (length > 0 && buf_[end - 1] == '\r') --length;
        line.assign(buf_.data() + pos_, length);
        lineMayHoldBar_ = bar_ < end;
        pos_ = end + 1;
        if (lineMayHoldBar_) bar_ = find('|', pos_);
        return true;
      }
    lineMayHoldBar_ = true;
    line.clear();
    for (;;) {
      std::size_t lf = buf_.find('\n', pos_);
      if (lf != std::string::npos) {
        line.append(buf_, pos_, lf - pos_);
        pos_ = lf + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      line.append(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      if (!fill()) return !line.empty();
    }
  }
  // True when no byte is left.
  bool atEnd() { return pos_ >= buf_.size() && !fill(); }
  bool failed() const { return failed_; }
  // False when the last line read holds no "|" for certain.
  bool lineMayHoldBar() const { return lineMayHoldBar_; }

 private:
  // Reads the next chunk; false at the end or on failure.
  bool fill() {
    buf_.resize(65536);
    pos_ = 0;
    ssize_t n;
    do n = ::read(fd_.fd, buf_.data(), buf_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) failed_ = true;
    buf_.resize(n > 0 ? std::size_t(n) : 0);
    if (n > 0) bytesRead += std::uint64_t(n);
    bar_ = find('|', 0);
    return n > 0;
  }
  // Position of the first c in the buffer from position from on, else the buffer's size.
  std::size_t find(char c, std::size_t from) const {
    const void* at = from < buf_.size() ? std::memchr(buf_.data() + from, c, buf_.size() - from) : nullptr;
    return at ? std::size_t(static_cast<const char*>(at) - buf_.data()) : buf_.size();
  }
  Fd fd_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t bar_ = 0;  // the first "|" at or after pos_ (the buffer's size when none)
  bool lineMayHoldBar_ = true;
  bool failed_ = false;
};
std::uint64_t LineReader::bytesRead = 0;

// Identity of a file's content as far as a stat tells it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

bool stampOf(const QByteArray& path, FileStamp& s) {
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return false;
  s = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

// Set from a signal handler when the change watch has events waiting (see ChangeWatch).
std::atomic<bool> gWatchSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Marks the change watch as having events; the only work done in signal context.
void onWatchSignal(int) { gWatchSignalled.store(true, std::memory_order_release); }

// A number of the calling thread, cheaper to read than its id and never given to another
// thread (a thread's id or storage may be reused once it has ended).
std::uint64_t threadMarker() {
  static std::atomic<std::uint64_t> next{1};
  static thread_local const std::uint64_t marker = next.fetch_add(1, std::memory_order_relaxed);
  return marker;
}

// Tells whether a file may have changed since watching began, through inotify where the
// kernel offers it, else not at all (active() is false and the caller compares stat stamps).
// The kernel signals the thread that set up the watch as soon as an event is queued, so on
// that thread a question costs no system call while nothing happened; on another thread, or
// where the signal cannot be arranged, each question reads the queue (one non-blocking read).
class ChangeWatch {
 public:
  ~ChangeWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Watches the file and its folder (for renames over it); call before opening the file.
  void watch(const QByteArray& path) {
    stop();
    if (fd_ < 0 && !initFailed_) {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      initFailed_ = fd_ < 0;
    }
    if (fd_ < 0) return;
    signalled_ = signalTo(threadMarker());
    gWatchSignalled.store(false, std::memory_order_release);
    drain();
    const int slash = path.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray("/") : path.left(slash);
    name_ = path.mid(slash + 1).toStdString();
    wdFile_ = ::inotify_add_watch(fd_, path.constData(),
                                  IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
    wdDir_ = ::inotify_add_watch(fd_, dir.constData(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
    if (wdFile_ < 0 || wdDir_ < 0) stop();
    changed_ = false;
  }
  void stop() {
    if (fd_ >= 0 && wdFile_ >= 0) ::inotify_rm_watch(fd_, wdFile_);
    if (fd_ >= 0 && wdDir_ >= 0) ::inotify_rm_watch(fd_, wdDir_);
    wdFile_ = wdDir_ = -1;
  }
  bool active() const { return wdFile_ >= 0 && wdDir_ >= 0; }
  // True once an event for the file has arrived.
  bool changed() {
    if (changed_) return true;
    const bool quiet = signalled_ && owner_ == threadMarker() &&
                       !gWatchSignalled.load(std::memory_order_acquire);
    if (quiet) return false;
    gWatchSignalled.store(false, std::memory_order_release);
    drain();
    return changed_;
  }

 private:
  // Has the kernel signal the calling thread whenever an event is queued; false when it cannot.
  bool signalTo(std::uint64_t marker) {
    static const int sig = [] {
      const int s = SIGRTMIN + 6;
      struct sigaction sa {};
      sa.sa_handler = onWatchSignal;
      sa.sa_flags = SA_RESTART;
      sigemptyset(&sa.sa_mask);
      return ::sigaction(s, &sa, nullptr) == 0 ? s : 0;
    }();
    if (sig == 0) return false;
    if (owner_ == marker) return true;
    f_owner_ex owner{F_OWNER_TID, pid_t(::syscall(SYS_gettid))};
    const int flags = ::fcntl(fd_, F_GETFL);
    if (::fcntl(fd_, F_SETSIG, sig) != 0 || ::fcntl(fd_, F_SETOWN_EX, &owner) != 0 || flags < 0 ||
        ::fcntl(fd_, F_SETFL, flags | O_ASYNC) != 0) {
      owner_ = 0;
      return false;
    }
    owner_ = marker;
    return true;
  }
  // Reads every queued event, noting those about the watched file.
  void drain() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_Q_OVERFLOW) changed_ = true;
        if (wdFile_ >= 0 && e->wd == wdFile_) changed_ = true;
        if (wdDir_ >= 0 && e->wd == wdDir_ && e->len > 0 && name_ == e->name) changed_ = true;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }
  int fd_ = -1;
  bool initFailed_ = false;
  bool signalled_ = false;
  std::uint64_t owner_ = 0;
  int wdFile_ = -1;
  int wdDir_ = -1;
  std::string name_;
  bool changed_ = false;
};

// FileRead's cache: one file, the number of its next line and the reader at that point.
struct LineCache {
  std::string name;       // resolved Windows name
  std::string asWritten;  // the name as the script gave it, and the publication folder it was
  std::uint64_t pubFolderChanges = 0;  // resolved against, by gPublicationFolderChanges
                                       // (a repeated read needs no resolving)
  QByteArray host;
  long long nextLine = 0;
  FileStamp stamp;
  ChangeWatch watch;
  std::unique_ptr<LineReader> reader;
  void reset() {
    name.clear();
    asWritten.clear();
    pubFolderChanges = 0;
    host.clear();
    nextLine = 0;
    watch.stop();
    reader.reset();
  }
  // Whether the file is still the one read so far: no change event, or the same stat stamp.
  bool unchanged() {
    if (watch.active()) return !watch.changed();
    FileStamp now;
    return stampOf(host, now) && now == stamp;
  }
};
// Per process: a cache only (a file that changed, or another publication folder, is read
// afresh), so every runtime gets the answers it would get without it.
LineCache& lineCache() {
  static LineCache cache;
  return cache;
}

// Opens a file for rewriting: exclusive, retried as the runtime says while another holder
// keeps it busy; a missing file is created when create is set. 0 or a file-system code.
int openExclusive(const QString& host, bool create, Fd& out, const ScriptRuntime::BusyRetry& retry) {
  const QByteArray path = hostBytes(host);
  std::unique_ptr<WaitCursor> busy;
  for (int attempt = 0; attempt < retry.attempts; ++attempt) {
    if (attempt > 0) {
      if (!busy) busy = std::make_unique<WaitCursor>();
      QThread::msleep(unsigned(retry.intervalMs));
    }
    Fd fd(::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
    if (fd.fd < 0) {
      if (errno == EBUSY || errno == ETXTBSY) continue;
      return (errno == ENOENT && !create) ? 2 : 5;
    }
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;
      return 5;
    }
    out.reset(fd.fd);
    fd.fd = -1;
    return 0;
  }
  return 5;
}

// Whole content of an open descriptor.
bool readFd(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, std::size_t(n));
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += kCrLf;
    out += lines[i];
  }
  return out;
}

// Every "|" of a stored line turned back into CR LF.
std::string pipesToBreaks(std::string_view s) {
  if (s.find('|') == std::string_view::npos) return std::string(s);
  std::string out;
  for (char ch : s) {
    if (ch == '|')
      out += kCrLf;
    else
      out += ch;
  }
  return out;
}

// Line breaks of a text turned into "|" so that it stays one line of the file. A lone LF is
// a line end for the readers too, so it is folded as well.
std::string breaksToPipes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += '|';
      ++i;
    } else if (s[i] == '\n') {
      out += '|';
    } else {
      out += s[i];
    }
  }
  return out;
}

// The names FileWrite sends to a device: LPT1-4 and COM1-4 as always, and the other reserved
// names (CON, NUL, LPT9.txt ...), which are devices wherever they stand and must never be
// created, rewritten or renamed over as files.
bool isWriteDevice(std::string_view name) { return platform::isDeviceName(name); }

// Writes a text and CR LF to a configured device; 0 or code 5.
int writeDevice(std::string_view name, std::string_view text) {
  auto dev = platform::deviceHostPath(name);
  if (!dev) return 5;
  QFile f(*dev);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return 5;
  std::string data = std::string(text) + std::string(kCrLf);
  return f.write(data.data(), qint64(data.size())) == qint64(data.size()) && f.flush() ? 0 : 5;
}

// The kinds of line rewrite FileWrite, FileInsLine and FileDelLine perform.
enum class Rewrite { Replace, Insert, Delete };

// Opens, changes and rewrites a data file by line; 0 or a code.
int rewriteLine(const QString& host, long long n, Rewrite how, std::string_view text, const ScriptRuntime::BusyRetry& retry) {
  Fd fd;
  if (int code = openExclusive(host, how != Rewrite::Delete, fd, retry)) return code;
  std::string content;
  if (!readFd(fd.fd, content)) return 100;
  std::vector<std::string> lines = splitLines(content);
  if (n > kMaxLineNumber && how != Rewrite::Delete) return 8;
  const std::size_t idx = std::size_t(n - 1);
  switch (how) {
    case Rewrite::Replace:
      if (lines.size() < std::size_t(n)) lines.resize(std::size_t(n));
      lines[idx] = std::string(text);
      break;
    case Rewrite::Insert:
      if (lines.size() < std::size_t(n)) lines.resize(std::size_t(n));
      lines.insert(lines.begin() + std::ptrdiff_t(idx), std::string());
      break;
    case Rewrite::Delete:
      if (lines.size() < std::size_t(n)) return 0;
      lines.erase(lines.begin() + std::ptrdiff_t(idx));
      break;
  }
  resetLineCache();
  return replaceFile(host, joinLines(lines));
}

// Appends a text on its own line; a final line break is added first when missing.
int appendLine(const QString& host, std::string_view text, const ScriptRuntime::BusyRetry& retry) {
  Fd fd;
  if (int code = openExclusive(host, true, fd, retry)) return code;
  struct stat st;
  if (::fstat(fd.fd, &st) != 0) return 5;
  std::string data;
  if (st.st_size > 0) {
    char last = 0;
    if (::pread(fd.fd, &last, 1, st.st_size - 1) != 1) return 100;
    if (last != '\n') data += kCrLf;
  }
  data += text;
  if (::lseek(fd.fd, 0, SEEK_END) < 0) return 156;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd.fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno == ENOSPC ? 101 : 5;
    done += std::size_t(n);
  }
  resetLineCache();
  return 0;
}

// Reads line n of a file through the cache; 0 or a code. found is false past the end, and
// mayHoldBar false when the line holds no "|" for certain. The file is named as written and
// by the publication folder it is relative to (given by gPublicationFolderChanges once the
// folder is current); winOf resolves it and hostOfWin maps it, both only when the cache
// cannot answer by the written name.
template <class WinFn, class HostFn>
int readLineCached(std::string_view asWritten, std::uint64_t pubChanges, WinFn winOf, HostFn hostOfWin, long long n,
                   std::string& line, bool& found, bool& mayHoldBar) {
  LineCache& cache = lineCache();
  const bool sameFile = cache.reader && ((cache.pubFolderChanges == pubChanges && cache.asWritten == asWritten) ||
                                         platform::equalsNoCase(cache.name, winOf()));
  const bool reuse = sameFile && cache.nextLine <= n && cache.unchanged();
  if (!reuse) {
    cache.reset();
    const QString host = hostOfWin();
    if (host.isEmpty()) return 3;
    const QByteArray path = hostBytes(host);
    cache.watch.watch(path);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      cache.reset();
      return fileErrorCodeFromErrno(err);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      cache.reset();
      return 5;
    }
    cache.name = winOf();
    cache.asWritten = asWritten;
    cache.pubFolderChanges = pubChanges;
    cache.host = path;
    cache.stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    cache.nextLine = 1;
    cache.reader = std::make_unique<LineReader>(fd);
  }
  found = false;
  while (cache.nextLine <= n) {
    if (!cache.reader->next(line)) break;
    ++cache.nextLine;
    found = cache.nextLine > n;
  }
  mayHoldBar = cache.reader->lineMayHoldBar();
  const bool failed = cache.reader->failed();
  if (!found || failed || cache.reader->atEnd()) cache.reset();
  if (failed) return 100;
  if (!found) line.clear();
  return 0;
}

// Number of text lines of a file, or nothing when it cannot be read.
std::optional<long long> countLines(const QString& host) {
  int fd = ::open(hostBytes(host).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  LineReader reader(fd);
  long long count = 0;
  std::string line;
  while (reader.next(line)) ++count;
  if (reader.failed()) return std::nullopt;
  return count;
}

// Reads an embedded file (mapped to its source in a test run) or a disk file.
int readFileOrEmbedded(CommandCall& c, std::string_view name, const QString& diskHost, std::string& data) {
  if (isEmbeddedName(name)) {
    if (c.rt.host().testRun()) {
      std::string mapped = c.rt.files().testRunSource(name);
      return mapped.empty() ? 2 : readWhole(hostUnchanged(mapped), data);
    }
    return c.rt.files().readEmbedded(name, data) ? 0 : 2;
  }
  return readWhole(diskHost, data);
}

// Copies a file to a host destination with the source's time; 0, a code, or -300 for itself.
int copyFile(const QString& from, const QString& to) {
  QFileInfo src(from);
  if (!src.isFile()) return 2;
  struct stat a, b;
  if (::stat(hostBytes(from).constData(), &a) == 0 && ::stat(hostBytes(to).constData(), &b) == 0 &&
      a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return -300;
  WaitCursor busy;
  std::string data;
  if (readWhole(from, data) != 0) return 5;
  QSaveFile out(to);
  if (!out.open(QIODevice::WriteOnly) || out.write(data.data(), qint64(data.size())) != qint64(data.size()) ||
      !out.commit())
    return 5;
  // The copy keeps the source's time and permissions, but never comes out read-only.
  QFile::setPermissions(to, src.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  const timespec times[2] = {a.st_atim, a.st_mtim};
  ::utimensat(AT_FDCWD, hostBytes(to).constData(), times, 0);
  resetLineCache();
  return 0;
}

// Splits a Windows name into folder (with its final separator) and name.
std::pair<std::string, std::string> splitName(std::string_view s) {
  std::string_view folder = platform::folderPart(s);
  return {std::string(folder), std::string(s.substr(folder.size()))};
}

// The FileCopy completion of source and destination into full Windows names.
void completeCopyNames(CommandCall& c, std::string_view src, std::string_view dst, bool destToPub,
                       std::string& srcWin, std::string& dstWin) {
  auto [sFolder, sName] = splitName(src);
  auto [dFolder, dName] = splitName(dst);
  srcWin = sFolder.empty() ? publicationFolder(c.rt) + sName : std::string(src);
  if (dFolder.empty()) dFolder = destToPub ? publicationFolder(c.rt) : std::string(platform::folderPart(srcWin));
  if (dName.empty()) dName = sName;
  dstWin = dFolder + dName;
}

// ---- handlers ----

// FileCopy source destination
void cmdFileCopy(CommandCall& c) {
  if (c.param(1).empty() || c.param(2).empty()) {
    c.rt.setLastError(message(301));
    return;
  }
  std::string srcWin, dstWin;
  completeCopyNames(c, c.param(1), c.param(2), false, srcWin, dstWin);
  const QString to = hostOf(c, dstWin);
  if (!to.isEmpty() && !mayChange(to)) return reportCode(c, 5);
  int code = copyFile(hostOf(c, srcWin), to);
  if (code == -300)
    c.rt.setLastError(message(300));
  else
    reportCode(c, code);
}

// FileErase file
void cmdFileErase(CommandCall& c) {
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, c.param(1)));
  if (!QFileInfo(host).isFile()) return reportCode(c, 2);
  if (!mayChange(host)) return reportCode(c, 5);
  const QByteArray path = hostBytes(host);
  int err = ::unlink(path.constData()) == 0 ? 0 : errno;
  struct stat before {};
  if ((err == EACCES || err == EPERM) && ::stat(path.constData(), &before) == 0 && !(before.st_mode & S_IWUSR)) {
    // A read-only file: give the owner the write bit, try once more, and put the mode back
    // when the folder still refuses (nobody else ever gains a right).
    ::chmod(path.constData(), (before.st_mode & 07777) | S_IWUSR);
    err = ::unlink(path.constData()) == 0 ? 0 : errno;
    if (err != 0) ::chmod(path.constData(), before.st_mode & 07777);
  }
  resetLineCache();
  reportCode(c, fileErrorCodeFromErrno(err));
}

// FileExists file result
void cmdFileExists(CommandCall& c) {
  const std::string& name = c.param(1);
  bool exists = false;
  if (isEmbeddedName(name) && !c.rt.host().testRun()) {
    exists = c.rt.files().isEmbedded(name);
  } else if (isEmbeddedName(name)) {
    std::string mapped = c.rt.files().testRunSource(name);
    exists = !mapped.empty() && QFileInfo(hostUnchanged(mapped)).isFile();
  } else if (!name.empty()) {
    exists = QFileInfo(hostOf(c, resolveAgainstPublication(c.rt, name))).isFile();
  }
  c.rt.clearLastError();
  setResult(c, 2, exists ? "True" : "False");
}

// FileSize file result
void cmdFileSize(CommandCall& c) {
  const std::string& name = c.param(1);
  long long size = -1;
  if (isEmbeddedName(name)) {
    std::string data;
    if (readFileOrEmbedded(c, name, {}, data) == 0) size = static_cast<long long>(data.size());
  } else if (!name.empty()) {
    QFileInfo info(hostOf(c, resolveAgainstPublication(c.rt, name)));
    if (info.isFile()) size = info.size();
  }
  setResult(c, 2, size < 0 ? std::string() : std::to_string(size));
  reportCode(c, size < 0 ? 2 : 0);
}

// FolderExists folder result
void cmdFolderExists(CommandCall& c) {
  std::string_view name = c.param(1);
  bool exists = false;
  if (name.find_first_not_of(" \t\r\n") != std::string_view::npos)
    exists = QFileInfo(hostOf(c, resolveAgainstPublication(c.rt, name))).isDir();
  c.rt.clearLastError();
  setResult(c, 2, exists ? "True" : "False");
}

// CreateFolder folder: with every missing parent.
void cmdCreateFolder(CommandCall& c) {
  const QString host = c.param(1).empty() ? QString() : hostUnchanged(c.param(1));
  if (host.isEmpty() || !mayChange(host)) return reportCode(c, 3);
  reportCode(c, QDir().mkpath(host) && QFileInfo(host).isDir() ? 0 : 3);
}

// RemoveFolder folder: only an empty one.
void cmdRemoveFolder(CommandCall& c) {
  const QString host = c.param(1).empty() ? QString() : hostUnchanged(c.param(1));
  if (!host.isEmpty() && mayChange(host) && QDir().rmdir(host)) return c.rt.clearLastError();
  c.rt.setLastError("\"" + c.param(1) + "\"||" + message(316));
}

// ExtractFile embedded destination
void cmdExtractFile(CommandCall& c) {
  if (c.rt.host().testRun()) return cmdFileCopy(c);
  const std::string& src = c.param(1);
  if (src.empty()) return reportCode(c, 2);
  std::string data;
  if (!c.rt.files().readEmbedded(src, data)) return reportCode(c, 2);
  std::string srcWin, dstWin;
  std::string srcName(platform::fileNamePart(src));
  completeCopyNames(c, srcName, c.param(2).empty() ? srcName : c.param(2), true, srcWin, dstWin);
  const QString to = hostOf(c, dstWin);
  if (!to.isEmpty() && !mayChange(to)) return reportCode(c, 5);
  reportCode(c, replaceFile(to, data));
  resetLineCache();
}

// FileList mask options result
void cmdFileList(CommandCall& c) {
  const std::string& mask = c.param(1);
  const std::string& opts = c.param(2);
  const bool folders = cmd::hasOption(opts, "FOLDERS");
  const bool files = !folders || cmd::hasOption(opts, "FILES");
  const bool noExt = cmd::hasOption(opts, "NOEXT");
  const std::size_t bar = mask.find('|');
  const std::string folder(platform::folderPart(std::string_view(mask).substr(0, bar)));
  const QString dir = folder.empty() ? QDir::currentPath() : hostUnchanged(folder);
  QFileInfo dirInfo(dir);
  if (dir.isEmpty() || !dirInfo.isDir()) return reportCode(c, 3);
  if (!dirInfo.isReadable()) return reportCode(c, 5);
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  std::string out;
  std::string_view masks = std::string_view(mask).substr(folder.size());
  while (true) {
    const std::size_t cut = masks.find('|');
    const std::string_view one = masks.substr(0, cut);
    for (const QFileInfo& e : entries) {
      if (e.isDir() ? !folders : !files) continue;
      std::string name = platform::toCodePage(e.fileName());
      if (!matchesMask(name, one)) continue;
      if (noExt) name = changeFileExt(name, "");
      if (!out.empty()) out += '\r';
      out += name;
    }
    if (cut == std::string_view::npos) break;
    masks.remove_prefix(cut + 1);
  }
  c.rt.clearLastError();
  setResult(c, 3, out);
}

// Storage for the line FileRead hands to its result variable, kept between calls so that a
// line costs no allocation; a read nested in another (a change notice that runs a script)
// takes storage of its own. Like the line cache, it serves one reader at a time.
class LineScratch {
 public:
  LineScratch() : shared_(!held_) {
    if (shared_) held_ = true;
  }
  ~LineScratch() {
    if (!shared_) return;
    held_ = false;
    // A huge line does not stay held.
    if (kept_.capacity() > 65536) std::string().swap(kept_);
  }
  LineScratch(const LineScratch&) = delete;
  LineScratch& operator=(const LineScratch&) = delete;
  std::string& text() { return shared_ ? kept_ : own_; }

 private:
  // Per process: a buffer lent to one line read at a time, holding nothing between reads.
  static inline std::string kept_;
  static inline bool held_ = false;
  bool shared_;
  std::string own_;
};

// FileRead's line parameter: -1 for "ALL", else the whole number it holds (0 when none).
long long lineParameter(std::string_view text) {
  // The usual text, a few digits, is read here; anything else the general way.
  if (!text.empty() && text.size() <= 18) {
    long long n = 0;
    for (char ch : text) {
      if (ch < '0' || ch > '9') return platform::equalsNoCase(text, "ALL") ? -1 : cmd::wholeNumber(text);
      n = n * 10 + (ch - '0');
    }
    return n;
  }
  return platform::equalsNoCase(text, "ALL") ? -1 : cmd::wholeNumber(text);
}

// FileRead of the whole file.
void fileReadAll(CommandCall& c) {
  std::string data;
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, c.param(1)));
  if (host.isEmpty()) return reportCode(c, 3);
  if (int code = readWhole(host, data)) return reportCode(c, code);
  c.rt.clearLastError();
  setResult(c, 3, data);
}

// FileRead of line n (from 1), through the line cache; "|" in the line reads as a line break.
void fileReadLine(CommandCall& c, long long n) {
  LineScratch scratch;
  std::string& data = scratch.text();
  std::string win;  // resolved on demand
  auto winOf = [&]() -> const std::string& {
    if (win.empty()) win = resolveAgainstPublication(c.rt, c.param(1));
    return win;
  };
  bool found = false, mayHoldBar = true;
  currentPublicationFolder(c.rt);
  if (int code = readLineCached(c.param(1), gPublicationFolderChanges, winOf, [&] { return hostOf(c, winOf()); }, n,
                                data, found, mayHoldBar))
    return reportCode(c, code);
  if (mayHoldBar && std::memchr(data.data(), '|', data.size())) data = pipesToBreaks(data);
  c.rt.clearLastError();
  setResult(c, 3, data);
}

// FileRead file line result: "ALL" or a line below 1 reads the whole file.
void cmdFileRead(CommandCall& c) {
  const long long n = lineParameter(c.param(2));
  if (n < 1) fileReadAll(c);
  else fileReadLine(c, n);
}

// FileWrite file line text: "APPEND" is 0, "ALL" is -1.
void cmdFileWrite(CommandCall& c) {
  const std::string& name = c.param(1);
  const std::string& lineText = c.param(2);
  const long long n = platform::equalsNoCase(lineText, "APPEND") ? 0
                      : platform::equalsNoCase(lineText, "ALL") ? -1
                                                                 : cmd::wholeNumber(lineText);
  const bool convert = !c.isLiteral(3);
  if (isWriteDevice(name)) return reportCode(c, writeDevice(name, c.param(3)));
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, name));
  if (host.isEmpty()) return reportCode(c, 3);
  if (!mayChange(host)) return reportCode(c, 5);
  // A line number below -1 names no line: refuse it instead of guessing.
  if (n < -1) return reportCode(c, 1);
  if (n == -1) {
    Fd fd;
    if (int code = openExclusive(host, true, fd, c.rt.busyRetry())) return reportCode(c, code);
    resetLineCache();
    return reportCode(c, replaceFile(host, convert ? pipesToBreaks(c.param(3)) : c.param(3)));
  }
  const std::string text = convert ? breaksToPipes(c.param(3)) : c.param(3);
  reportCode(c, n == 0 ? appendLine(host, text, c.rt.busyRetry()) : rewriteLine(host, n, Rewrite::Replace, text, c.rt.busyRetry()));
}

// FileInsLine file line: an empty line inserted at position n.
void cmdFileInsLine(CommandCall& c) {
  const long long n = cmd::wholeNumber(c.param(2));
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, c.param(1)));
  if (host.isEmpty()) return reportCode(c, 3);
  if (n < 1) return reportCode(c, 0);
  if (!mayChange(host)) return reportCode(c, 5);
  reportCode(c, rewriteLine(host, n, Rewrite::Insert, {}, c.rt.busyRetry()));
}

// FileDelLine file line: line n removed when the file has it.
void cmdFileDelLine(CommandCall& c) {
  const long long n = cmd::wholeNumber(c.param(2));
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, c.param(1)));
  if (host.isEmpty()) return reportCode(c, 3);
  if (n < 1) return reportCode(c, 0);
  if (!QFileInfo::exists(host)) return reportCode(c, 0);
  if (!mayChange(host)) return reportCode(c, 5);
  reportCode(c, rewriteLine(host, n, Rewrite::Delete, {}, c.rt.busyRetry()));
}

// FileLen file result: 0 when the file cannot be read.
void cmdFileLen(CommandCall& c) {
  const QString host = hostOf(c, resolveAgainstPublication(c.rt, c.param(1)));
  c.rt.clearLastError();
  setResult(c, 2, std::to_string(host.isEmpty() ? 0 : countLines(host).value_or(0)));
}

// FileToVar file result: embedded files from the publication, other names unchanged.
void cmdFileToVar(CommandCall& c) {
  const std::string& name = c.param(1);
  std::string data;
  const QString host = isEmbeddedName(name) || name.empty() ? QString() : hostUnchanged(name);
  int code = (!isEmbeddedName(name) && host.isEmpty()) ? 2 : readFileOrEmbedded(c, name, host, data);
  if (code != 0) data.clear();
  reportCode(c, code);
  setResult(c, 2, data);
}

// The five path-part commands: one pure function each; like every file command they clear
// [LastError], since they cannot fail.
template <std::string (*Fn)(std::string_view)>
void cmdPathPart(CommandCall& c) {
  c.rt.clearLastError();
  setResult(c, 2, Fn(c.param(1)));
}

// ChangeFileExt path extension result
void cmdChangeFileExt(CommandCall& c) {
  c.rt.clearLastError();
  setResult(c, 3, changeFileExt(c.param(1), c.param(2)));
}

constexpr cmd::NamedHandler kHandlers[] = {
    {"FileCopy", cmd::guarded<cmdFileCopy>},
    {"FileErase", cmd::guarded<cmdFileErase>},
    {"FileExists", cmd::guarded<cmdFileExists>},
    {"FileSize", cmd::guarded<cmdFileSize>},
    {"FolderExists", cmd::guarded<cmdFolderExists>},
    {"CreateFolder", cmd::guarded<cmdCreateFolder>},
    {"RemoveFolder", cmd::guarded<cmdRemoveFolder>},
    {"ExtractFile", cmd::guarded<cmdExtractFile>},
    {"FileList", cmd::guarded<cmdFileList>},
    {"FileRead", cmd::guarded<cmdFileRead>},
    {"FileWrite", cmd::guarded<cmdFileWrite>},
    {"FileInsLine", cmd::guarded<cmdFileInsLine>},
    {"FileDelLine", cmd::guarded<cmdFileDelLine>},
    {"FileLen", cmd::guarded<cmdFileLen>},
    {"FileToVar", cmd::guarded<cmdFileToVar>},
    {"ExtractFilePath", cmd::guarded<cmdPathPart<extractFilePath>>},
    {"ExtractFileName", cmd::guarded<cmdPathPart<extractFileName>>},
    {"ExtractFileExt", cmd::guarded<cmdPathPart<extractFileExt>>},
    {"ExtractFileDrive", cmd::guarded<cmdPathPart<extractFileDrive>>},
    {"ChangeFileExt", cmd::guarded<cmdChangeFileExt>},
};

// Position after the last "\" or ":" (0 when none).
std::size_t nameStart(std::string_view path) {
  std::size_t pos = path.find_last_of("\\:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}

// Position of the extension's dot, or npos.
std::size_t extStart(std::string_view path) {
  std::size_t pos = path.find_last_of(".\\:");
  return pos != std::string_view::npos && path[pos] == '.' ? pos : std::string_view::npos;
}

// Glob match of code-page bytes, capitals folded.
bool globMatch(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || platform::upperByte(static_cast<unsigned char>(mask[m])) ==
                                                   platform::upperByte(static_cast<unsigned char>(name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::string extractFilePath(std::string_view path) { return std::string(path.substr(0, nameStart(path))); }

std::string extractFileName(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string extractFileExt(std::string_view path) {
  std::size_t dot = extStart(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string extractFileDrive(std::string_view path) {
  if (isDriveSpec(path)) return std::string(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // "\\server\share": up to the separator after the share.
    std::size_t server = path.find('\\', 2);
    if (server == std::string_view::npos) return std::string(path);
    std::size_t share = path.find('\\', server + 1);
    return std::string(path.substr(0, share));
  }
  return {};
}

std::string changeFileExt(std::string_view path, std::string_view ext) {
  std::size_t dot = extStart(path);
  return std::string(path.substr(0, dot == std::string_view::npos ? path.size() : dot)) + std::string(ext);
}

bool matchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  if (mask == "*.*" || mask == "*") return true;
  if (globMatch(name, mask)) return true;
  // "name.*" also matches "name", and "*." matches names without an extension.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && globMatch(name, mask.substr(0, mask.size() - 2)))
    return true;
  if (mask.back() == '.' && name.find('.') == std::string_view::npos)
    return globMatch(name, mask.substr(0, mask.size() - 1));
  return false;
}

std::vector<std::string> splitLines(std::string_view data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t lf = data.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? data.size() : lf;
    std::string_view line = data.substr(pos, end - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = lf == std::string_view::npos ? data.size() : lf + 1;
  }
  return lines;
}

namespace {

// The publication folder in Windows form, kept between calls; gPublicationFolderChanges
// counts the changes of the answer.
const std::string& currentPublicationFolder(ScriptRuntime& rt) {
  // The last answer is kept: scripts ask for every file they touch. Per process: it is
  // recomputed whenever the publication file or folder asked about differs.
  static std::string lastFile, lastAnswer;
  static QString lastPubDir;
  const std::string pubFile = rt.host().pubInfo(PubInfo::PublicationPath);
  const QString pubDir = pubFile.empty() ? platform::publicationDir() : QString();
  // The folder kept is usually the very text asked for again (shared, not compared).
  const bool samePubDir = (pubDir.size() == lastPubDir.size() && pubDir.constData() == lastPubDir.constData()) ||
                          pubDir == lastPubDir;
  if (!lastAnswer.empty() && pubFile == lastFile && samePubDir) return lastAnswer;
  std::string win;
  // The host names the file in host form; a name in Windows form (drive and folder, as the
  // main window gives it) already holds the folder.
  if (isDriveSpec(pubFile) && pubFile.size() > 2 && pubFile[2] == '\\') win = extractFilePath(pubFile);
  else if (!pubFile.empty()) win = platform::toWindowsPath(QFileInfo(QFile::decodeName(pubFile.c_str())).absolutePath());
  if (win.empty()) win = platform::specialFolder(platform::SpecialFolder::PubDir);
  if (win.back() != '\\') win += '\\';
  lastFile = pubFile;
  lastPubDir = pubDir;
  if (win != lastAnswer) ++gPublicationFolderChanges;
  lastAnswer = win;
  return lastAnswer;
}

}  // namespace

std::string publicationFolder(ScriptRuntime& rt) { return currentPublicationFolder(rt); }

std::string resolveAgainstPublication(ScriptRuntime& rt, std::string_view name) {
  std::string_view folder = platform::folderPart(name);
  if (!folder.empty() && isDriveSpec(name)) return std::string(name);
  const std::string& pub = currentPublicationFolder(rt);
  if (!folder.empty()) {
    std::string out = pub.substr(0, 2);
    if (name.front() != '\\' && name.front() != '/') out += '\\';
    return out + std::string(name);
  }
  return pub + std::string(name);
}

void resetLineCache() { lineCache().reset(); }
std::uint64_t lineReadBytes() { return LineReader::bytesRead; }
void resetLineReadBytes() { LineReader::bytesRead = 0; }

void bindFileCommands(ScriptRuntime& rt) {
  cmd::bindNamed(rt, kHandlers);
  cmd::markObjectFree(rt, kHandlers);
}

}  // namespace rivaze::script
