// The list of playing media: everything the runtime started, so that a file, a class of media
// or everything can be stopped, and so that ends replay loops or drop the record.
#pragma once

#include "media/mci/interpreter.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rivaze::media {

// Mode from a play options text: "Loop" 2, else "Wait" 1, else 0.
int playMode(std::string_view options);

// Class of media for stopping.
enum class MediaClass { Wave, Midi, Sound, Video };

struct Medium {
  int deviceId = 0;
  std::string fileName;   // resolved file name, upper case
  std::string alias;
  int mode = 0;           // 0 normal, 1 wait, 2 loop
  int kind = 0;           // 0 MCI device, 2 cartoon, 3 looping wave
  bool video = false;
  int loops = 0;
  QPointer<QWidget> videoWidget;
  std::string tempFile;   // extracted embedded file, removed when the medium ends
  std::function<void()> stopCartoon;  // kind 2: tells the cartoon to stop
  const void* cartoon = nullptr;      // kind 2: the cartoon's player, to find its record
};

// Where a video goes: its owner widget and the rectangle asked for (-1 for natural size or
// centred, as PlayVideoFile takes them).
struct VideoPlacement {
  QWidget* owner = nullptr;
  int x = -1, y = -1, width = -1, height = -1;
};

// One publication's playing media and the MCI devices its scripts opened: made with the
// publication, everything still playing is stopped and closed when it goes.
class MediaList {
 public:
  // A list over its own interpreter of real devices.
  MediaList();
  explicit MediaList(std::unique_ptr<mci::Interpreter> interp);
  ~MediaList();
  MediaList(const MediaList&) = delete;
  MediaList& operator=(const MediaList&) = delete;

  mci::Interpreter& mci() { return *mci_; }

  // The widget of the publication area videos are placed in (null when there is none).
  void setVideoArea(std::function<QWidget*()> area) { videoArea_ = std::move(area); }
  QWidget* videoArea() const { return videoArea_ ? videoArea_() : nullptr; }

  // Expires when this list is destroyed (for work that may end after it, such as a cartoon).
  std::weak_ptr<const void> lifetime() const { return alive_; }

  // Plays a host file; returns the device id (0 when nothing plays, error then holds the
  // [LastError] text, or is empty when the same file already plays).
  int play(const std::string& hostPath, int mode, const VideoPlacement* video, std::string& error,
           const std::string& tempFile = {});
  // Stops by file name (name part compared ignoring case), by class, or everything.
  bool stopByName(std::string_view name);
  void stopClass(MediaClass c);
  void stopAll();
  // Registers a cartoon as a playing medium (kind 2, counts as video), at the head of the list.
  void addCartoon(const std::string& name, std::function<void()> stop, const void* player = nullptr);
  // Drops the record of a cartoon that has ended by itself (nothing is stopped).
  void removeCartoon(const void* player);

  const Medium* find(std::string_view name) const;
  const Medium* findById(int id) const;
  int count() const { return static_cast<int>(list_.size()); }
  // Changes whenever an entry is added or removed.
  unsigned changes() const { return changes_; }

  // Notifications of a device that is not a listed medium go to its listener (the device
  // wrapper's window); removeListener when the device goes. gone is called if the list goes
  // first (the device is closed with it).
  void setListener(int deviceId, std::function<void(int code)> listener, std::function<void()> gone = {});
  void removeListener(int deviceId);

  // A device's notification (as the MCI notify message brings it).
  void notify(int deviceId, int code);
  // Waits until the medium named is no longer listed, pumping events; ends at shutdown or abort
  // (abort() true), or after limitMs.
  bool waitFor(std::string_view name, const std::function<bool()>& abort, int limitMs);

 private:
  void remove(std::size_t index);
  void stopAt(std::size_t index);
  void placeVideo(Medium& m, const VideoPlacement& v);

  std::unique_ptr<mci::Interpreter> mci_;
  std::vector<Medium> list_;  // newest first
  struct Listener {
    std::function<void(int)> notify;
    std::function<void()> gone;
  };
  std::map<int, Listener> listeners_;
  unsigned changes_ = 0;
  unsigned counter_ = 0;
  std::function<QWidget*()> videoArea_;
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

}  // namespace rivaze::media
