// The script commands of sound, video and MIDI: PlaySoundFile, PlayVideoFile, StopMedia,
// MCICommand, PlayTone, SoundBuzzer, SystemSound, GetVolume, SetVolume.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::media {

// Binds the family; videoArea gives the widget of the publication area videos are placed in.
void bindMediaCommands(script::ScriptRuntime& rt, std::function<QWidget*()> videoArea);

// Host path of a media file named in a script: a disk file, else an embedded file extracted to
// a temporary file (tempFile then names it). Empty when neither exists.
std::string resolveMediaFile(script::ScriptRuntime& rt, std::string_view name, std::string& tempFile);

}  // namespace rivaze::media
