// A one-way local message channel over an AF_UNIX stream socket file: a server that collects
// each connection's bytes until the peer closes and hands them over as one message, and a
// sender that connects, writes one message and closes. QtCore only (QSocketNotifier).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace rivaze::platform {

// The socket file's path for a channel called `name`: in the temporary folder unless absolute.
QString localChannelPath(const QString& name);

class LocalChannelServer : public QObject {
  Q_OBJECT
 public:
  explicit LocalChannelServer(QObject* parent = nullptr);
  ~LocalChannelServer() override;

  // Removes whatever file is at `path` (a socket left by a process that ended) and listens
  // there; false when the socket cannot be made.
  bool listen(const QString& path);
  // Stops listening, drops unfinished connections and removes the socket file.
  void close();
  bool isListening() const { return fd_ >= 0; }
  // Called with the whole of each connection's bytes once its sender has closed.
  void onMessage(std::function<void(const QByteArray&)> fn) { receive_ = std::move(fn); }

 private:
  struct Client {
    QByteArray buffer;
    QSocketNotifier* notifier = nullptr;  // a child of the server
  };
  void acceptPending();
  void readClient(int fd);
  void dropClient(int fd);

  int fd_ = -1;
  QString path_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<int, Client> clients_;
  std::function<void(const QByteArray&)> receive_;
};

// Connects to the channel at `path`, writes `message` and closes; true when every byte was
// written within `timeoutMs` (false at once when nobody listens there).
bool sendLocalMessage(const QString& path, const QByteArray& message, int timeoutMs);

}  // namespace rivaze::platform
