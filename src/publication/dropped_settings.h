// Header settings this player reads but does not carry out, so that a trace (and anything
// that reports on a publication) can name them instead of losing them silently.
#pragma once

#include "publication/container.h"
#include "publication/publication.h"

#include <string>
#include <vector>

namespace rivaze::shell {

// One setting read and not carried out: "Key=value" and one line on why.
struct DroppedSetting {
  std::string setting;
  std::string why;
};

// Every such setting the publication gives a value other than the default, with its reason.
std::vector<DroppedSetting> droppedSettingReasons(const PublicationSettings& s);
// "Key=value" of every such setting the publication gives a value other than the default.
std::vector<std::string> droppedSettings(const PublicationSettings& s);
// The container's own settings this player reads and does not carry out (the display mode).
std::vector<DroppedSetting> droppedContainerSettings(const ContainerHeader& h);

}  // namespace rivaze::shell
