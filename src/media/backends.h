// The real devices behind the MCI interpreter: Qt Multimedia (GStreamer) for wave, MP3 and
// video, FluidSynth for MIDI, and generated tones.
#pragma once

#include "media/device.h"

#include <QImage>

#include <functional>

namespace rivaze::media {

// Selects Qt's GStreamer media back end unless the environment already chose one; call before
// the first media object is made.
void selectMediaBackend();

// Makes the device that plays a type.
std::unique_ptr<MediaDevice> makeDevice(DeviceType type);

// The latest video frame of a device, as an image (null when it shows none); devices without
// video answer null.
QImage videoFrame(MediaDevice* device);
// Called whenever a device has a new video frame.
void setFrameListener(MediaDevice* device, std::function<void()> listener);

// The sound font FluidSynth loads (the environment's RIVAZE_SOUNDFONT, else TimGM6mb).
std::string soundFontPath();

// Plays a generated sine tone (frequency in Hz, length in ms) and returns after its length, the
// interface kept alive; the output finishes on its own. Volume 0..1.
void playTone(int hz, int ms, double volume = 1.0);
// The PCM of a tone: interleaved 16-bit stereo frames at the output's rate.
std::vector<short> tonePcm(int hz, int ms, double volume);

}  // namespace rivaze::media
