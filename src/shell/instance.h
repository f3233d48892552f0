// Single-instance guard and the hand-over of a second start's command line to the running
// instance, over a lock file and a local socket named after the publication.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace rivaze::shell {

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
  void acceptConnection();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void(int, const QByteArray&)> receive_;
};

}  // namespace rivaze::shell
