// A quiet standard error: the libraries the player starts (the web engine, the sound
// libraries) print lines there that no user can act on. They are set up so that they have no
// reason to, and what they print anyway about a missing sound server or graphics stack is kept
// off; every other message passes unchanged.
#pragma once

#include <QString>

namespace rivaze::platform {

// Before the application object exists: the per-user runtime folder when the session names
// none (XDG_RUNTIME_DIR: private, ours, as the libraries would pick it), and the filter of
// library noise on Qt's messages.
void prepareQuietStart();

// Whether a Qt message (of that logging category) is one of the libraries' lines no user can
// act on.
bool isLibraryNoise(const QString& message, const char* category);

// The runtime folder chosen for a session without one: "<temp>/runtime-<user>", made private
// when missing; empty when it exists but is not a private folder of this user (the libraries
// then say so, and that is for the user to fix).
QString privateRuntimeFolder();

}  // namespace rivaze::platform
