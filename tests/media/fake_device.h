// A media device whose clock the test moves: length, state and position as the test sets them.
#pragma once

#include "media/device.h"
#include "media/mci/errors.h"

#include <map>
#include <memory>
#include <string>

namespace rivaze::media::test {

// A scripted device: it opens only names registered in lengths(), its position moves only through
// advance(), and the static counters let tests check how many devices were built and how many
// still exist.
class FakeDevice : public MediaDevice {
 public:
  // Length by file name part; files not listed fail to open as damaged.
  static std::map<std::string, long long>& lengths() {
    // Function-local static shared by every instance; tests reassign it before opening, and open()
    // looks up only the part after the last '/', so "/tmp/x/a.wav" matches "a.wav".
    static std::map<std::string, long long> m;
    return m;
  }
  static inline int created = 0;
  static inline int live = 0;

  explicit FakeDevice(DeviceType t) : type_(t) {
    ++created;
    ++live;
  }
  ~FakeDevice() override { --live; }

  bool open(const std::string& path, int& error) override {
    // With no '/' in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole path
    // is used as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    auto it = lengths().find(name);
    // The comma expression stores the error and returns false; length and state stay as they were,
    // so a failed open leaves the device NotReady.
    if (it == lengths().end()) return error = mci::kInvalidFile, false;
    length_ = it->second;
    state_ = PlayState::Stopped;
    return true;
  }
  long long lengthMs() const override { return length_; }
  long long positionMs() const override { return pos_; }
  PlayState state() const override { return state_; }
  bool hasVideo() const override { return type_ == DeviceType::MpegVideo || type_ == DeviceType::AviVideo; }
  double frameRate() const override { return hasVideo() ? 10.0 : 0.0; }
  void play(long long endMs) override {
    // A negative end means play to the full length, e.g. play(-1) on a 2000 ms file stops at 2000.
    end_ = endMs < 0 ? length_ : endMs;
    state_ = PlayState::Playing;
  }
  void pause() override { state_ = PlayState::Paused; }
  void stop() override { state_ = PlayState::Stopped; }
  void seek(long long ms) override {
    // No clamping here; seek(99999) stores 99999, so any limit to the medium is the caller's.
    pos_ = ms;
    state_ = PlayState::Stopped;
  }
  void setMuted(bool m) override { muted = m; }
  void setDestination(const QRect& r) override { destination = r; }

  // Moves the clock on; a playing device that reaches its end stops and reports it.
  void advance(long long ms) {
    // Only a playing device moves; an overshoot is clamped to the end, e.g. position 500, end
    // 2000, advance(2000) gives 2000, Stopped, then finished(true).
    if (state_ != PlayState::Playing) return;
    pos_ += ms;
    if (pos_ >= end_) {
      pos_ = end_;
      state_ = PlayState::Stopped;
      if (finished) finished(true);
    }
  }

  // Public so tests can read what the caller set.
  bool muted = false;
  QRect destination;

 private:
  DeviceType type_;
  long long length_ = 0, pos_ = 0, end_ = 0;
  PlayState state_ = PlayState::NotReady;
};

// Another device passed through, counting the devices alive: what a list closes shows.
class CountedDevice : public MediaDevice {
 public:
  static inline int live = 0;
  explicit CountedDevice(std::unique_ptr<MediaDevice> inner) : inner_(std::move(inner)) {
    ++live;
    // The inner device's end notice is passed to this wrapper's own handler at call time, so a
    // handler assigned after construction still hears it.
    inner_->finished = [this](bool ok) {
      if (finished) finished(ok);
    };
  }
  ~CountedDevice() override { --live; }
  bool open(const std::string& path, int& error) override { return inner_->open(path, error); }
  long long lengthMs() const override { return inner_->lengthMs(); }
  long long positionMs() const override { return inner_->positionMs(); }
  PlayState state() const override { return inner_->state(); }
  bool hasVideo() const override { return inner_->hasVideo(); }
  // FakeDevice does not override naturalSize, so a wrapped fake gives the base class result.
  QSize naturalSize() const override { return inner_->naturalSize(); }
  double frameRate() const override { return inner_->frameRate(); }
  void play(long long endMs) override { inner_->play(endMs); }
  void pause() override { inner_->pause(); }
  void stop() override { inner_->stop(); }
  void seek(long long ms) override { inner_->seek(ms); }
  void setMuted(bool m) override { inner_->setMuted(m); }
  void setDestination(const QRect& r) override { inner_->setDestination(r); }

 private:
  std::unique_ptr<MediaDevice> inner_;
};

}  // namespace rivaze::media::test
