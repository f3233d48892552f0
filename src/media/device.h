// One opened medium behind the MCI interpreter, and the factory that makes one per device type.
// The interpreter keeps every time in milliseconds; devices report and take milliseconds.
#pragma once

#include <QRect>

#include <functional>
#include <memory>
#include <string>

namespace rivaze::media {

// Device types the interpreter opens.
enum class DeviceType { WaveAudio, Sequencer, MpegVideo, AviVideo };

// Play state a device reports.
enum class PlayState { NotReady, Stopped, Playing, Paused };

class MediaDevice {
 public:
  virtual ~MediaDevice() = default;

  // Loads the file (a host path); false with error set to an MCI error number when it cannot.
  virtual bool open(const std::string& path, int& error) = 0;
  virtual long long lengthMs() const = 0;
  virtual long long positionMs() const = 0;
  virtual PlayState state() const = 0;
  virtual bool hasVideo() const = 0;
  // Natural picture size of a video (empty when unknown or not video).
  virtual QSize naturalSize() const { return {}; }
  // Frames per second of a video (0 when unknown or not video).
  virtual double frameRate() const { return 0; }
  // Plays from the current position up to endMs (the length when negative).
  virtual void play(long long endMs) = 0;
  virtual void pause() = 0;
  // Stops keeping the position (state Stopped).
  virtual void stop() = 0;
  virtual void seek(long long ms) = 0;
  virtual void setMuted(bool muted) = 0;
  // Where a video is drawn, in its owner's coordinates; devices without video ignore it.
  virtual void setDestination(const QRect&) {}

  // Called by the device when playing reaches its end (true) or fails (false).
  std::function<void(bool)> finished;
};

// Makes an unopened device for a type.
using DeviceFactory = std::function<std::unique_ptr<MediaDevice>(DeviceType)>;

}  // namespace rivaze::media
