// The publication loader: reads a publication text line by line into the header settings,
// the menus and the page list.
#pragma once

#include "publication/publication.h"

#include <functional>
#include <string>
#include <string_view>

namespace rivaze::shell {

// Where the loader reads its text from: up to `max` bytes per call, 0 at the end.
using ChunkReader = std::function<std::size_t(char* buf, std::size_t max)>;

// Where the loader reads a text handed over in blocks from: the next block, empty at the end.
// Lines never straddle two blocks, blocks hold no NUL bytes, and each block's bytes must live as
// long as the publication (the objects keep views into them).
using BlockSource = std::function<std::string_view()>;

struct LoadOptions {
  int pageAreaX = 0, pageAreaY = 0;   // origin of the page area, added to top-level X and Y
  int applicationMode = 0;            // 2 reads the tray menu
  int runMode = 0;                    // screen-saver modes override the window keys
  std::function<void(int percent)> progress;  // splash window progress bar
};

struct LoadResult {
  bool ok = false;
  std::string error;  // what went wrong, for the failure display
};

// Reads a whole publication text into `pub` and its pages (pub keeps its settings' defaults for
// keys the text does not set). The text is read in 2048-byte chunks in one pass. The pages must
// live no longer than pub: their objects keep views of its text.
LoadResult loadPublication(PublicationRecord& pub, objects::PageTable& pages, const ChunkReader& read,
                           std::size_t totalSize, const LoadOptions& options = {});

// Convenience for texts held in memory.
LoadResult loadPublicationText(PublicationRecord& pub, objects::PageTable& pages, std::string_view text,
                               const LoadOptions& options = {});

// Reads a text handed over block by block (see BlockSource), in place like a text in memory;
// progress is measured against totalSize.
LoadResult loadPublicationBlocks(PublicationRecord& pub, objects::PageTable& pages, const BlockSource& next,
                                 std::size_t totalSize, const LoadOptions& options = {});

// The same for a publication read with its pages.
inline LoadResult loadPublicationText(ReadPages& pub, std::string_view text, const LoadOptions& options = {}) {
  return loadPublicationText(pub, pub.pages, text, options);
}

// The sorted key table, for inspection: every key with its "=" (markers without).
std::vector<std::string_view> publicationKeys();

}  // namespace rivaze::shell
