// Windows bitmap (BMP) reader: core and info headers of every length, 1/4/8/16/24/32 bits,
// RLE4/RLE8 and bit fields.
#pragma once

#include "imaging/image_decoder.h"

#include <memory>
#include <cstring>
#include <vector>

namespace rivaze::imaging {

// Header facts of a device-independent bitmap, as the BMP and icon readers use them.
struct DibHeader {
  int headerSize = 0;
  int width = 0, height = 0;  // height as stored (negative: rows top-down)
  int bits = 0;
  int compression = 0;
  int colorsUsed = 0;
  int ppmX = 0, ppmY = 0;
  std::uint32_t masks[3] = {0, 0, 0};
  std::size_t paletteOffset = 0;  // within the data handed to parseDibHeader
  int paletteEntrySize = 4;
  std::vector<Rgb> palette;
};

// Reads an info header at offset off of d (palette included). False when the header
// length is not one we know or the data is too short for it.
bool parseDibHeader(Bytes d, std::size_t off, DibHeader& h);

// A palette as 256 entries of blue, green, red in the low three bytes, so that a pixel is
// stored with one 4-byte write (entries past the palette are black).
struct PaletteLut {
  std::uint32_t bgr[256] = {};
  explicit PaletteLut(const std::vector<Rgb>& palette);
  // Stores the colour of idx at dst; `room` says 4 bytes may be written (the fourth is
  // overwritten by the next pixel).
  void store(std::uint8_t* dst, unsigned idx, bool room) const { std::memcpy(dst, &bgr[idx & 255], room ? 4 : 3); }
};

// Expands one row of 1, 4 or 8-bit palette indices into blue-green-red bytes
// (indices past the palette give black).
void expandIndexedRow(const std::uint8_t* src, std::size_t srcLen, int bits,
                      const PaletteLut& lut, std::uint8_t* dst, int width);
void expandIndexedRow(const std::uint8_t* src, std::size_t srcLen, int bits,
                      const std::vector<Rgb>& palette, std::uint8_t* dst, int width);

// Bytes of one stored row of width pixels at bits per pixel, padded to 4 bytes.
std::size_t dibStride(int width, int bits);

class BmpDecoder final : public ImageDecoder {
 public:
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  explicit BmpDecoder(Bytes data) : data_(data) {}
  ImageFormat format() const override { return ImageFormat::BMP; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  bool parse();
  void fillParams(TIOParamsVals& p) const;

  Bytes data_;
  DibHeader hdr_;
  std::size_t pixelOffset_ = 0;
  std::size_t dataEnd_ = 0;
  bool parsed_ = false, ok_ = false;
};

}  // namespace rivaze::imaging
