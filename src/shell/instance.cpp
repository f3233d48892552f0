// Lock file plus local server; the message is a 4-byte little-endian parameter count, then
// the command-line text with a terminating zero.
#include "shell/instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QtEndian>
#include <unistd.h>

namespace rivaze::shell {

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

SingleInstance::~SingleInstance() = default;

// A per-user name so that two users' publications never meet.
QString SingleInstance::serverName(const QString& name) {
  QString safe = name;
  for (QChar& c : safe)
    if (!c.isLetterOrNumber() && c != '-' && c != '_') c = '_';
  return QStringLiteral("rivaze-%1-%2").arg(safe).arg(getuid());
}

bool SingleInstance::acquire() {
  lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(serverName(name_) + ".lock"));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) return false;
  server_ = std::make_unique<QLocalServer>();
  QLocalServer::removeServer(serverName(name_));
  server_->listen(serverName(name_));
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
  return true;
}

bool SingleInstance::sendToRunning(int paramCount, const QByteArray& text, int timeoutMs) {
  QLocalSocket sock;
  sock.connectToServer(serverName(name_));
  if (!sock.waitForConnected(timeoutMs)) return false;
  QByteArray msg(4, '\0');
  qToLittleEndian<qint32>(paramCount, msg.data());
  msg += text;
  msg += '\0';
  sock.write(msg);
  bool ok = sock.waitForBytesWritten(timeoutMs);
  sock.disconnectFromServer();
  return ok;
}

void SingleInstance::acceptConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QLocalSocket::readyRead, s, [s, buffer] { buffer->append(s->readAll()); });
    connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
      buffer->append(s->readAll());
      s->deleteLater();
      if (buffer->size() < 5 || !receive_) return;
      int count = qFromLittleEndian<qint32>(buffer->constData());
      QByteArray text = buffer->mid(4);
      if (text.endsWith('\0')) text.chop(1);
      receive_(count, text);
    });
  }
}

}  // namespace rivaze::shell
