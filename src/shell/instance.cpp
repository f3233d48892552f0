// Lock file plus local channel; the message is a 4-byte little-endian parameter count, then
// the command-line text with a terminating zero.
#include "shell/instance.h"

#include <QDir>
#include <QtEndian>
#include <unistd.h>

namespace rivaze::shell {

QByteArray encodeCommandLine(int paramCount, const QByteArray& text) {
  QByteArray msg(4, '\0');
  qToLittleEndian<qint32>(paramCount, msg.data());
  msg += text;
  msg += '\0';
  return msg;
}

bool decodeCommandLine(const QByteArray& message, int& paramCount, QByteArray& text) {
  if (message.size() < 5) return false;
  paramCount = qFromLittleEndian<qint32>(message.constData());
  text = message.mid(4);
  if (text.endsWith('\0')) text.chop(1);
  return true;
}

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
  // Holding the lock, any socket file already there was left by an instance that ended.
  server_ = std::make_unique<platform::LocalChannelServer>();
  server_->listen(platform::localChannelPath(serverName(name_)));
  server_->onMessage([this](const QByteArray& m) { receiveMessage(m); });
  return true;
}

bool SingleInstance::sendToRunning(int paramCount, const QByteArray& text, int timeoutMs) {
  return platform::sendLocalMessage(platform::localChannelPath(serverName(name_)),
                                    encodeCommandLine(paramCount, text), timeoutMs);
}

// Hands a later start's command line to the receiver; short or empty messages are ignored.
void SingleInstance::receiveMessage(const QByteArray& message) {
  int count = 0;
  QByteArray text;
  if (receive_ && decodeCommandLine(message, count, text)) receive_(count, text);
}

}  // namespace rivaze::shell
