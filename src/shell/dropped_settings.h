// Header settings this player reads but does not carry out, so that a trace (and anything
// that reports on a publication) can name them instead of losing them silently.
#pragma once

#include "shell/publication.h"

#include <string>
#include <vector>

namespace rivaze::shell {

// "Key=value" of every such setting the publication gives a value other than the default.
std::vector<std::string> droppedSettings(const PublicationSettings& s);

}  // namespace rivaze::shell
