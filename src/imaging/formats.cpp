// The format registry and the format choice by extension and by content.
#include "imaging/formats.h"

#include <QFileInfo>

#include <cstring>

#include "imaging/bmp.h"
#include "imaging/gif_decoder.h"
#include "imaging/ico.h"
#include "imaging/jpeg.h"
#include "imaging/metafile.h"
#include "imaging/png.h"
#include "imaging/pcx_decoder.h"
#include "imaging/tiff_decoder.h"

namespace rivaze::imaging {

namespace {

// True when data starts with the given bytes at offset.
bool hasAt(Bytes data, std::size_t offset, const char* magic, std::size_t n) {
  return data.size() >= offset + n && std::memcmp(data.data() + offset, magic, n) == 0;
}

// Little-endian 32-bit value at offset (0 when short).
std::uint32_t le32(Bytes data, std::size_t offset) {
  if (data.size() < offset + 4) return 0;
  const std::uint8_t* p = data.data() + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// JPEG start-of-image marker, or "JFIF" at offset 6.
bool sniffJpeg(Bytes d) { return hasAt(d, 0, "\xFF\xD8", 2) || hasAt(d, 6, "JFIF", 4); }
// "GIF" signature.
bool sniffGif(Bytes d) { return hasAt(d, 0, "GIF", 3); }
// "BM" signature.
bool sniffBmp(Bytes d) { return hasAt(d, 0, "BM", 2); }
// "TIFF" or a byte-order mark.
bool sniffTiff(Bytes d) { return hasAt(d, 0, "TIFF", 4) || hasAt(d, 0, "II", 2) || hasAt(d, 0, "MM", 2); }
// PNG signature.
bool sniffPng(Bytes d) { return hasAt(d, 0, "\x89PNG\r\n\x1A\n", 8); }
// First byte 10 with version at most 5, or a "PCX" tag.
bool sniffPcx(Bytes d) { return (d.size() >= 2 && d[0] == 10 && d[1] <= 5) || hasAt(d, 0, "PCX", 3); }
// Icon directory: reserved 0, type 1 (cursors, type 2, are not recognised), at least one entry.
bool sniffIco(Bytes d) {
  return d.size() >= 6 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0 && (d[4] | d[5]) != 0;
}
// Enhanced metafile: record type 1 with " EMF" at offset 40.
bool sniffEmf(Bytes d) { return le32(d, 0) == 1 && hasAt(d, 40, " EMF", 4); }
// Placeable metafile key.
bool sniffWmf(Bytes d) { return le32(d, 0) == 0x9AC6CDD7u; }
// Never recognised by content.
bool sniffNone(Bytes) { return false; }

// Content recognition tries the entries in this order.
const FormatEntry kFormats[] = {
    {ImageFormat::JPG, "jpg jpeg jpe", sniffJpeg, &JpegDecoder::create},
    {ImageFormat::GIF, "gif", sniffGif, &GifDecoder::create},
    {ImageFormat::BMP, "bmp", sniffBmp, &BmpDecoder::create},
    {ImageFormat::TIF, "tif tiff", sniffTiff, &TiffDecoder::create},
    {ImageFormat::PNG, "png", sniffPng, &PngDecoder::create},
    {ImageFormat::PCX, "pcx", sniffPcx, &PcxDecoder::create},
    {ImageFormat::ICO, "ico", sniffIco, &IcoDecoder::create},
    {ImageFormat::EMF, "", sniffEmf, &MetafileDecoder::create},
    {ImageFormat::WMF, "wmf emf", sniffWmf, &MetafileDecoder::create},
    {ImageFormat::CUR, "", sniffNone, nullptr},
    {ImageFormat::TGA, "", sniffNone, nullptr},
};

}  // namespace

// Every format entry.
std::span<const FormatEntry> formatTable() { return kFormats; }

// Format by the file's extension.
ImageFormat formatFromExtension(const QString& fileName) {
  QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext.isEmpty()) return ImageFormat::Unknown;
  for (const FormatEntry& e : kFormats) {
    const QStringList words = QString::fromLatin1(e.extensions).split(u' ', Qt::SkipEmptyParts);
    if (words.contains(ext)) return e.format;
  }
  return ImageFormat::Unknown;
}

// Format by content, first match in table order.
ImageFormat formatFromContent(Bytes data) {
  for (const FormatEntry& e : kFormats)
    if (e.sniff(data)) return e.format;
  return ImageFormat::Unknown;
}

// Decoder for format f.
std::unique_ptr<ImageDecoder> createDecoder(ImageFormat f, Bytes data) {
  // Both metafile kinds share one player.
  if (f == ImageFormat::EMF) f = ImageFormat::WMF;
  for (const FormatEntry& e : kFormats)
    if (e.format == f) return e.create ? e.create(data) : nullptr;
  return nullptr;
}

}  // namespace rivaze::imaging
