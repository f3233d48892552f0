// Reading a publication without playing it: a container, a package or a bare publication
// text opened and its publication loaded, for the tools that report on it or preview it.
#pragma once

#include "publication/container.h"
#include "shell/publication.h"

#include <QString>

#include <memory>
#include <string>

namespace rivaze::shell {

struct ReadPublication {
  std::unique_ptr<Container> container;  // open while the publication is read; null for a bare text
  Publication pub;
  std::string source;  // "container", "package" or "publication text"
};

// Opens path and loads its publication into out; false with the reason in error (a file that
// cannot be read, no publication text, a text the loader refuses, neither container nor text).
bool openPublication(const QString& path, ReadPublication& out, std::string& error);

}  // namespace rivaze::shell
