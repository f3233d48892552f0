// A read-only device over one entry of a container, with its own file handle so that it can be
// read while the container's shared handle serves other reads: raw data is a random-access window
// on the file; compressed data inflates sequentially.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>
#include <string_view>

#include "publication/container.h"

namespace rivaze::shell {

class EntryDevice : public QIODevice {
 public:
  // Opens the entry's data in the container file at path (or the disk file of a test-run entry).
  EntryDevice(const QString& containerPath, const LibRec& entry);
  ~EntryDevice() override;

  bool open(OpenMode mode) override;
  void close() override;
  bool isSequential() const override;
  qint64 size() const override;
  bool seek(qint64 pos) override;
  bool atEnd() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  struct Inflater;
  qint64 readRaw(char* data, qint64 maxSize);
  qint64 readInflated(char* data, qint64 maxSize);

  QFile file_;
  LibRec entry_;
  qint64 base_ = 0;      // file offset of the data (0 for a disk file)
  qint64 length_ = 0;    // bytes the device yields
  qint64 produced_ = 0;  // compressed: bytes inflated so far
  std::unique_ptr<Inflater> z_;
};

// Opens a device over the entry found by name (lookup rules as find()); nullptr when there is none
// or it cannot be opened.
std::unique_ptr<QIODevice> openEntryDevice(const Container& c, std::string_view name);

}  // namespace rivaze::shell
