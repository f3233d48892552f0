// The sound library's own error lines (a machine without a sound card or server) kept off
// standard error: playback reports its failures through the player's own channels.
#pragma once

namespace rivaze::media {

// Before any sound is opened.
void quietSoundLibraries();

}  // namespace rivaze::media
