// Fuzz target: the TIFF reader on arbitrary bytes: header only, then in full with the image selectors at 0 and at 1.
#include "imaging/image_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rivaze::imaging;
  Bytes bytes(data, size);
  TIOParamsVals sel;
  readPicture(bytes, ImageFormat::TIF, true, &sel);
  readPicture(bytes, ImageFormat::TIF, false, &sel);
  sel.gifImageIndex = sel.tiffPageIndex = 1;
  readPicture(bytes, ImageFormat::TIF, false, &sel);
  return 0;
}
