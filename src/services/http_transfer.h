// TFolHTTP: one HTTP request on a worker thread with its own network access manager, in
// information mode (status and size) or transfer mode (the body to a file or into memory).
// Results are read after the thread has finished; progress comes as a queued signal.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <string>

namespace rivaze::services {

class TFolHTTP : public QThread {
  Q_OBJECT

 public:
  enum Mode { Information = 1, Transfer = 2 };

  // Largest body kept in memory.
  static constexpr qint64 kMaxBody = qint64(512) << 20;

  struct Request {
    Mode mode = Transfer;
    std::string url;
    std::string agent;          // user-agent name
    QString fileName;           // body to this file when not empty
    std::string user, password; // given only when the server asks
    std::string verb = "GET";   // "GET" or "POST"
    std::string postData;
    long long port = -1;        // explicit port, -1 from the URL
    int timeoutMs = 0;          // 0: none
    qint64 maxBody = kMaxBody;  // largest body kept in memory
  };
  // Shortest interval between two progress signals (the last one always goes).
  static constexpr int kProgressIntervalMs = 50;

  explicit TFolHTTP(Request request, QObject* parent = nullptr);
  ~TFolHTTP() override;

  // Asks the transfer to stop (any thread); a stopped transfer fails without an error text.
  void requestStop() { stop_ = true; }
  bool stopRequested() const { return stop_; }

  // Results, valid once the thread has finished.
  bool failed() const { return failed_; }
  const std::string& errorText() const { return errorText_; }
  const std::string& receivedText() const { return received_; }
  long long size() const { return size_; }
  int status() const { return status_; }

 signals:
  // 0-100, or minus the received byte count when the server gave no length.
  void progress(long long value);

 protected:
  void run() override;

 private:
  Request request_;
  std::atomic<bool> stop_{false};
  bool failed_ = true;
  std::string errorText_;
  std::string received_;
  long long size_ = -1;
  int status_ = 0;
};

}  // namespace rivaze::services
