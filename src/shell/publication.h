// The publication the player shows: the record as read with its page list, whose pages make
// their surfaces with the objects when shown; and the loader's calls for it.
#pragma once

#include "objects/pagelist.h"
#include "publication/loader.h"
#include "publication/publication.h"
#include "publication/publication_reader.h"

namespace rivaze::shell {

// The pages are a member of the derived type: they go before the record whose text their
// objects keep views of.
struct Publication : PublicationRecord {
  objects::TFVPageList pages;
};

// The loader's calls with the publication's own page list (see publication/loader.h).
inline LoadResult loadPublication(Publication& pub, const ChunkReader& read, std::size_t totalSize,
                                  const LoadOptions& options = {}) {
  return loadPublication(pub, pub.pages, read, totalSize, options);
}
inline LoadResult loadPublicationText(Publication& pub, std::string_view text, const LoadOptions& options = {}) {
  return loadPublicationText(pub, pub.pages, text, options);
}
inline LoadResult loadPublicationBlocks(Publication& pub, const BlockSource& next, std::size_t totalSize,
                                        const LoadOptions& options = {}) {
  return loadPublicationBlocks(pub, pub.pages, next, totalSize, options);
}
inline LoadResult readPublication(const Container& c, std::string_view name, Publication& pub,
                                  const LoadOptions& options = {}, std::size_t blockSize = kTextBlockSize) {
  return readPublication(c, name, pub, pub.pages, options, blockSize);
}

}  // namespace rivaze::shell
