// The player's own long options (--help, --version), answered before any window or display
// is needed; the Windows-style switches (/R, /K, /B) belong to the start-up.
#pragma once

#include <optional>
#include <string>

namespace rivaze::shell {

// Handles a first argument that begins with "--": the exit status when the option was
// answered (0) or is unknown (2, with a message on standard error); nothing when the
// arguments are for the player to play.
std::optional<int> handleLongOptions(int argc, char** argv, const std::string& version);

// The text of --help and of --version.
std::string helpText();
std::string versionText(const std::string& version);

}  // namespace rivaze::shell
