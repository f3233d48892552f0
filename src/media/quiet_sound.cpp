// ALSA's error handler replaced by a silent one.
#include "media/quiet_sound.h"

#ifdef RIVAZE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace rivaze::media {

#ifdef RIVAZE_HAVE_ALSA
namespace {
// ALSA prints every failed probe of a missing card ("cannot find card '0'", "Unknown PCM
// default"); the sound back ends then fall back or report the failure themselves.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace
#endif

void quietSoundLibraries() {
#ifdef RIVAZE_HAVE_ALSA
  snd_lib_error_set_handler(silentAlsaError);
#endif
}

}  // namespace rivaze::media
