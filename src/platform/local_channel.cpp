// The channel over plain sockets: a non-blocking listening socket and one non-blocking socket
// per sender, each watched by a QSocketNotifier; the sender blocks, bounded by send timeouts.
#include "platform/local_channel.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace rivaze::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Connections a burst of senders may queue before the server has accepted them.
constexpr int kBacklog = 50;
// Bytes read from a sender per call.
constexpr int kReadChunk = 64 * 1024;

// Fills `addr` with the socket file `path`; false when the path does not fit.
bool socketAddress(const QString& path, sockaddr_un& addr) {
  const QByteArray native = QFile::encodeName(path);
  std::memset(&addr, 0, sizeof addr);
  if (native.isEmpty() || static_cast<size_t>(native.size()) >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
  return true;
}

// Sets the socket's send (and connect) timeout to what is left before `deadline`; false when
// nothing is left.
bool limitTo(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Connects `fd` to `addr`, retrying when interrupted; false on refusal or timeout.
bool connectBefore(int fd, const sockaddr_un& addr, Clock::time_point deadline) {
  while (limitTo(fd, deadline)) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINTR) return false;
  }
  return false;
}

// Writes all of `data` to `fd`; false on error or timeout (a vanished peer raises no signal).
bool writeAllBefore(int fd, const QByteArray& data, Clock::time_point deadline) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    if (!limitTo(fd, deadline)) return false;
    const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

QString localChannelPath(const QString& name) {
  return QDir::isAbsolutePath(name) ? name : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

LocalChannelServer::LocalChannelServer(QObject* parent) : QObject(parent) {}

LocalChannelServer::~LocalChannelServer() { close(); }

bool LocalChannelServer::listen(const QString& path) {
  close();
  sockaddr_un addr;
  if (!socketAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(addr.sun_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &LocalChannelServer::acceptPending);
  return true;
}

void LocalChannelServer::close() {
  while (!clients_.empty()) dropClient(clients_.begin()->first);
  if (fd_ < 0) return;
  notifier_.reset();
  ::close(fd_);
  fd_ = -1;
  QFile::remove(path_);
  path_.clear();
}

// Takes every connection waiting on the listening socket and watches it for data.
void LocalChannelServer::acceptPending() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Client& c = clients_[fd];
    c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(c.notifier, &QSocketNotifier::activated, this, [this, fd] { readClient(fd); });
  }
}

// Reads what a sender has written; at its end (or a broken connection) the collected bytes go
// to the receiver, last of all, since the receiver may end this server.
void LocalChannelServer::readClient(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      it->second.buffer.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;
  }
  const QByteArray message = std::move(it->second.buffer);
  dropClient(fd);
  if (receive_) receive_(message);
}

// Closes a sender's connection; its notifier goes later, as it may be the one now signalling.
void LocalChannelServer::dropClient(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  it->second.notifier->setEnabled(false);
  it->second.notifier->deleteLater();
  ::close(fd);
  clients_.erase(it);
}

bool sendLocalMessage(const QString& path, const QByteArray& message, int timeoutMs) {
  sockaddr_un addr;
  if (!socketAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 1));
  const bool ok = connectBefore(fd, addr, deadline) && writeAllBefore(fd, message, deadline);
  ::close(fd);
  return ok;
}

}  // namespace rivaze::platform
