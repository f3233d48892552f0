// Fuzz target: the BMP reader on arbitrary bytes: header only, then in full (twice with other selectors).
#include "imaging/image_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::imaging;
  Bytes bytes(data, size);
  TIOParamsVals sel;
  readPicture(bytes, ImageFormat::BMP, true, &sel);
  Picture pic = readPicture(bytes, ImageFormat::BMP, false, &sel);
  if (!pic.bitmap.isEmpty()) pic.toQImage();
  sel.iconIndex = 1;
  sel.iconBackground = Rgb{0, 0, 255};
  readPicture(bytes, ImageFormat::BMP, false, &sel);
  return 0;
}
