// The MCI device wrapper the media player object uses: one device opened from a file through
// our interpreter, with operations that raise DeviceError, and the notification result of the
// last request.
#pragma once

#include "media/mci/interpreter.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

namespace rivaze::media {

class MediaList;
class VideoView;

// A failure of the device: its MCI error number (0 when none applies) and its text.
class DeviceError : public std::runtime_error {
 public:
  DeviceError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class MciDevice {
 public:
  // Device modes as numbers.
  enum Mode { NotReady = 0, Stopped = 1, Playing = 2, Recording = 3, Seeking = 4, Paused = 5, Open = 6 };
  // Results of the last notified request.
  enum class NotifyValue { Successful, Superseded, Aborted, Failure };

  // Over a publication's media list: its interpreter, with notifications through the list.
  // When the list goes first the device counts as closed.
  explicit MciDevice(MediaList& list);
  // Over an interpreter of its own (which must outlive the device).
  explicit MciDevice(mci::Interpreter& interp);
  ~MciDevice();
  MciDevice(const MciDevice&) = delete;
  MciDevice& operator=(const MciDevice&) = delete;

  // ---- settings read by the operations ----
  std::string fileName;   // host path
  std::string deviceType; // empty: chosen from the extension
  bool shareable = false;
  bool autoRewind = true;
  bool notify = true;     // play with end notification
  bool wait = false;      // play waiting for the end
  long long from = -1, to = -1;  // play range (negative: not set)

  void open();
  void close();
  void play();
  void stop();
  // Pauses a playing device; resumes (or plays) a paused one.
  void pause();
  // Steps back by the step size (a tenth of the length unless set), in frames; video only.
  void stepBack();
  void seek(long long position);
  // Seeks to the start and waits.
  void rewind();
  // The widget video is drawn into (null detaches); the destination rectangle in it (an empty
  // rectangle: the picture's default size at the top left).
  void setDisplay(QWidget* display);
  void setDisplayRect(const QRect& r);
  void setStep(long long frames) { step_ = frames; }

  bool isOpen() const { return id_ != 0; }
  long long length() const;
  long long position() const;
  int mode() const;
  bool hasVideo() const { return hasVideo_; }
  bool canPlay() const { return isOpen(); }
  bool canStep() const { return hasVideo_; }
  // The video's natural size (empty before the first frame when the device cannot tell).
  QSize defaultSize() const;
  QWidget* display() const { return display_; }
  // The still frame: the last video frame shown (null when none).
  QImage stillFrame() const;

  // Error of the last operation (0 none) and its text ("Unknown error code" without one).
  int error() const { return error_; }
  std::string errorMessage() const;
  NotifyValue notifyValue() const { return notifyValue_; }

  // Called when a notified request completes, with its result.
  std::function<void(NotifyValue)> onNotify;
  // Called when the first video frame tells the picture's size (defaultSize() then has it).
  std::function<void()> onVideoSize;
  // Called after every change of the device state (the player's buttons follow it).
  std::function<void()> onStateChanged;

 private:
  // Sends a command for this device; raises DeviceError on a failure.
  mci::Reply send(const std::string& command);
  void requireOpen() const;
  void notified(int code);
  void changed();
  // The list went: its interpreter closed the device.
  void listGone();

  mci::Interpreter* mci_;    // null once the list it came from has gone
  MediaList* list_ = nullptr;
  std::string alias_;
  int id_ = 0;
  int error_ = 0;
  bool hasVideo_ = false;
  long long step_ = 0;
  NotifyValue notifyValue_ = NotifyValue::Successful;
  QPointer<QWidget> display_;
  QPointer<VideoView> view_;
  QRect displayRect_;
};

}  // namespace rivaze::media
