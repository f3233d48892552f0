// Windows metafiles (placeable WMF and EMF) kept as their records and drawn by playing the
// common records (lines, polygons, rectangles, ellipses, arcs, text, pens, brushes, fonts,
// bitmaps, clipping, paths) with QPainter.
#pragma once

#include "imaging/image_decoder.h"

#include <QRectF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace rivaze::imaging {

class Metafile {
 public:
  enum class Kind { Wmf, Emf };

  // One record: its type (WMF function or EMF record type) and its parameter bytes
  // (after the record's size and type fields).
  struct Record {
    std::uint32_t type;
    std::size_t offset;  // of the parameters within data()
    std::size_t length;  // parameter bytes
  };

  // Parses a placeable WMF or an EMF; null when the data is neither, or holds no drawing
  // record. Reading stops at the end-of-file record or where the data ends.
  static std::shared_ptr<Metafile> load(Bytes data);

  Kind kind() const { return kind_; }
  // Size in pixels at the screen's resolution.
  QSize size() const { return size_; }
  // The file bytes, unchanged.
  const std::vector<std::uint8_t>& data() const { return bytes_; }
  const std::vector<Record>& records() const { return records_; }
  Bytes params(const Record& r) const { return Bytes(bytes_.data() + r.offset, r.length); }

  // Plays the records so that the picture's frame fills target.
  void play(QPainter& painter, const QRectF& target) const;

  // The logical rectangle mapped onto the target (WMF: the placeable bounds; EMF: the
  // frame in reference-device pixels).
  QRectF frame() const { return frame_; }
  // EMF: reference device pixels per millimetre.
  double deviceDpmmX() const { return dpmmX_; }
  double deviceDpmmY() const { return dpmmY_; }
  int handleCount() const { return handles_; }

 private:
  bool parseWmf();
  bool parseEmf();

  Kind kind_ = Kind::Wmf;
  std::vector<std::uint8_t> bytes_;
  std::vector<Record> records_;
  QRectF frame_;
  QSize size_;
  double dpmmX_ = 96 / 25.4, dpmmY_ = 96 / 25.4;
  int handles_ = 0;
};

// The reader entry for both metafile kinds.
class MetafileDecoder final : public ImageDecoder {
 public:
  static bool sniff(Bytes data);
  static std::unique_ptr<ImageDecoder> create(Bytes data);

  explicit MetafileDecoder(Bytes data) : data_(data) {}
  ImageFormat format() const override { return ImageFormat::WMF; }
  bool readHeader(TIOParamsVals& params) override;
  void decode(Picture& out) override;

 private:
  Bytes data_;
};

}  // namespace rivaze::imaging
