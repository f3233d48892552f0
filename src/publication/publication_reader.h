// Reading the publication text out of the container: one thread inflates the entry into blocks
// cut after a line end while the loader parses the blocks already there.
#pragma once

#include "publication/container.h"
#include "publication/loader.h"

#include <cstddef>
#include <string_view>

namespace rivaze::shell {

// Size of the blocks the text is read in (a longer line gets a block of its own).
inline constexpr std::size_t kTextBlockSize = 256 * 1024;

// Reads the entry `name` of an open container and loads it into pub and its pages, inflating
// and parsing overlapped. The text reaches the loader as a chunked read would give it (the rest of a
// 2048-byte chunk after a NUL byte is dropped) and stays in pub.textBlocks. Fails (ok false,
// with the reason) when the entry is missing or its data is damaged or cut.
LoadResult readPublication(const Container& c, std::string_view name, PublicationRecord& pub,
                           objects::PageTable& pages, const LoadOptions& options = {},
                           std::size_t blockSize = kTextBlockSize);

}  // namespace rivaze::shell
