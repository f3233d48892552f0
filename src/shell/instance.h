// Single-instance guard and the hand-over of a second start's command line to the running
// instance, over a lock file and a local socket named after the publication.
#pragma once

#include "platform/local_channel.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace rivaze::shell {

// A command line as sent to the running instance: a 4-byte little-endian parameter count, then
// the text and a terminating zero.
QByteArray encodeCommandLine(int paramCount, const QByteArray& text);
// Reads a message made by encodeCommandLine (the terminating zero may be missing); false when
// it holds no byte after the count.
bool decodeCommandLine(const QByteArray& message, int& paramCount, QByteArray& text);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `name` identifies the publication (the file name without extension).
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first instance (it then serves hand-overs).
  bool acquire();
  // Sends a command line (parameter count and text) to the running instance; true when delivered.
  bool sendToRunning(int paramCount, const QByteArray& text, int timeoutMs = 3000);
  // Called with each command line received from a later start.
  void onCommandLine(std::function<void(int, const QByteArray&)> fn) { receive_ = std::move(fn); }

  static QString serverName(const QString& name);

 private:
  void receiveMessage(const QByteArray& message);

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<platform::LocalChannelServer> server_;
  std::function<void(int, const QByteArray&)> receive_;
};

}  // namespace rivaze::shell
