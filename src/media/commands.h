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

class MediaList;

// Binds the family over a publication's media list (videos go into its video area); the list
// must outlive the binding.
void bindMediaCommands(script::ScriptRuntime& rt, MediaList& list);

// Host path of a media file named in a script: a disk file, else an embedded file extracted to
// a temporary file (tempFile then names it). Empty when neither exists.
std::string resolveMediaFile(script::ScriptRuntime& rt, std::string_view name, std::string& tempFile);

}  // namespace rivaze::media
