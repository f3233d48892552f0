// Publication text reader: an inflating thread fills blocks cut after CR LF and queues them;
// the loader, on the calling thread, parses each block in place as it arrives.
#include "publication/publication_reader.h"

#include "publication/container_stream.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace rivaze::shell {
namespace {

// A chunked read of the text stops each 2048-byte chunk at its first NUL byte.
constexpr std::size_t kNulChunk = 2048;

// Drops what a chunked reader would not see: from a NUL byte to the end of its chunk.
class NulFilter {
 public:
  // Filters in place the n bytes at p that follow those already seen; returns how many stay.
  std::size_t filter(char* p, std::size_t n) {
    const std::size_t start = raw_;
    raw_ += n;
    if (dropUntil_ <= start && !std::memchr(p, '\0', n)) return n;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n;) {
      const std::size_t at = start + i;
      if (at < dropUntil_) {
        i += std::min(n - i, dropUntil_ - at);
        continue;
      }
      const std::size_t chunkEnd = (at / kNulChunk + 1) * kNulChunk;
      const std::size_t span = std::min(n - i, chunkEnd - at);
      const void* nul = std::memchr(p + i, '\0', span);
      const std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - (p + i)) : span;
      std::memmove(p + kept, p + i, keep);
      kept += keep;
      if (nul) dropUntil_ = chunkEnd;
      i += span;
    }
    return kept;
  }

 private:
  std::size_t raw_ = 0;        // bytes seen so far
  std::size_t dropUntil_ = 0;  // bytes before this offset are dropped
};

// Length of the part of [p, p + n) that ends right after its last CR LF; 0 when there is none.
std::size_t afterLastCrLf(const char* p, std::size_t n) {
  while (n >= 2) {
    const void* lf = memrchr(p + 1, '\n', n - 1);
    if (!lf) return 0;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    if (p[at - 1] == '\r') return at + 1;
    n = at;
  }
  return 0;
}

// Blocks handed from the inflating thread to the loader, in order.
class BlockQueue {
 public:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };

  // Queues a filled block.
  void push(Block b) {
    {
      std::lock_guard<std::mutex> lock(m_);
      q_.push_back(std::move(b));
    }
    cv_.notify_one();
  }
  // Ends the queue; error is empty when the whole text was read.
  void finish(std::string error) {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
      error_ = std::move(error);
    }
    cv_.notify_one();
  }
  // Waits for the next block; false once the queue has ended and is empty.
  bool pop(Block& out) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return !q_.empty() || done_; });
    if (q_.empty()) return false;
    out = std::move(q_.front());
    q_.pop_front();
    return true;
  }
  // Asks the inflating side to stop early.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  // Why reading failed, once finished; empty when it did not.
  std::string error() {
    std::lock_guard<std::mutex> lock(m_);
    return error_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Block> q_;
  bool done_ = false;
  std::string error_;
  std::atomic<bool> cancelled_{false};
};

// Reads dev to its end into blocks of about blockSize bytes, each cut right after its last CR LF
// (the line begun there moves to the next block), and queues them.
std::string fillBlocks(QIODevice& dev, std::size_t blockSize, BlockQueue& queue) {
  const std::size_t total = static_cast<std::size_t>(std::max<qint64>(dev.size(), 0));
  NulFilter nul;
  std::string tail;  // the line begun in the previous block
  std::size_t rawRead = 0;
  bool end = total == 0;
  while (!queue.cancelled()) {
    const std::size_t cap = std::min(std::max(blockSize, 2 * tail.size()), tail.size() + (total - rawRead));
    BlockQueue::Block block{std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(cap, 1)), tail.size()};
    std::memcpy(block.data.get(), tail.data(), tail.size());
    while (!end && block.size < cap) {
      const qint64 r = dev.read(block.data.get() + block.size, static_cast<qint64>(cap - block.size));
      if (r < 0) return dev.errorString().isEmpty() ? "read error" : dev.errorString().toStdString();
      rawRead += static_cast<std::size_t>(r);
      end = r == 0 || rawRead >= total;
      block.size += nul.filter(block.data.get() + block.size, static_cast<std::size_t>(r));
    }
    const std::size_t cut = end ? block.size : afterLastCrLf(block.data.get(), block.size);
    tail.assign(block.data.get() + cut, block.size - cut);
    block.size = cut;
    if (cut > 0) queue.push(std::move(block));
    if (end) break;
  }
  return rawRead < total && !queue.cancelled() ? "the text ends early" : std::string();
}

// Runs fillBlocks and ends the queue with its outcome, whatever happens.
void produce(QIODevice& dev, std::size_t blockSize, BlockQueue& queue) {
  std::string error;
  try {
    error = fillBlocks(dev, blockSize, queue);
  } catch (const std::bad_alloc&) {
    error = "out of memory while reading the publication";
  }
  queue.finish(std::move(error));
}

}  // namespace

LoadResult readPublication(const Container& c, std::string_view name, PublicationRecord& pub,
                           objects::PageTable& pages, const LoadOptions& options, std::size_t blockSize) {
  std::unique_ptr<QIODevice> dev = openEntryDevice(c, name);
  if (!dev) return {false, "the publication text is missing or unreadable"};
  const std::size_t total = static_cast<std::size_t>(dev->size());
  BlockQueue queue;
  std::thread inflater;
  try {
    inflater = std::thread(produce, std::ref(*dev), std::max<std::size_t>(blockSize, 2), std::ref(queue));
  } catch (const std::system_error&) {
    produce(*dev, std::max<std::size_t>(blockSize, 2), queue);  // no second thread: read first
  }
  BlockSource next = [&]() -> std::string_view {
    BlockQueue::Block b;
    if (!queue.pop(b)) return {};
    pub.textBlocks.push_back(std::move(b.data));
    return {pub.textBlocks.back().get(), b.size};
  };
  LoadResult r = loadPublicationBlocks(pub, pages, next, total, options);
  if (!r.ok) queue.cancel();
  if (inflater.joinable()) inflater.join();
  const std::string error = queue.error();
  if (r.ok && !error.empty()) return {false, "the publication text is unreadable: " + error};
  return r;
}

}  // namespace rivaze::shell
