// Animated GIF decoder: every frame of a GIF composed on its logical screen (disposal 0-3,
// transparency, local and global colour tables, interlace), with its delay, and the loop count
// of the NETSCAPE2.0 extension. Memory is capped: frames past the cap are not kept.
#pragma once

#include "imaging/bitmap.h"

#include <QImage>

#include <cstddef>
#include <vector>

namespace rivaze::imaging {

struct GifFrame {
  QImage image;       // the whole logical screen after this frame, ARGB32 premultiplied
  int delayMs = 100;  // the frame's delay; 0 or 1 hundredth of a second becomes 100 ms
};

struct GifAnimation {
  QSize size;                   // the logical screen
  std::vector<GifFrame> frames;
  int loops = -1;               // NETSCAPE2.0 repeat count (0 endless), -1 without the extension
  bool truncated = false;       // the data ended early or the memory cap stopped the decoding
  bool isNull() const { return frames.empty(); }
};

// The largest logical screen (in pixels) and the default memory for the composed frames.
inline constexpr std::uint64_t kMaxGifScreenPixels = 16u * 1024u * 1024u;
inline constexpr std::size_t kDefaultGifMemoryCap = 256u * 1024u * 1024u;

// Decodes all frames it can; a file that is no GIF or has no frame gives an empty animation.
GifAnimation decodeGifAnimation(Bytes data, std::size_t memoryCap = kDefaultGifMemoryCap);

}  // namespace rivaze::imaging
