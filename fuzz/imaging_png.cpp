// Fuzz target: the PNG reader on arbitrary bytes: header only, then in full (twice with other selectors).
#include "imaging/image_decoder.h"
#include "imaging/png.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::imaging;
  Bytes bytes(data, size);
  TIOParamsVals sel;
  readPicture(bytes, ImageFormat::PNG, true, &sel);
  Picture pic = readPicture(bytes, ImageFormat::PNG, false, &sel);
  // What was decoded goes back through the writer.
  if (!pic.bitmap.isEmpty() && pic.bitmap.width() * pic.bitmap.height() < (1 << 20))
    try {
      writePng(pic.bitmap, pic.params, pic.alpha ? &*pic.alpha : nullptr);
    } catch (const PngWriteError&) {
    }
  sel.iconIndex = 1;
  sel.iconBackground = Rgb{0, 0, 255};
  readPicture(bytes, ImageFormat::PNG, false, &sel);
  return 0;
}
