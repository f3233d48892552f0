// The format registry: every picture format with its extensions, its content test and its
// decoder, and the format choice by file extension and by content.
#pragma once

#include "imaging/image_decoder.h"

#include <QString>

#include <memory>
#include <span>

namespace rivaze::imaging {

using SniffFn = bool (*)(Bytes data);
using CreateFn = std::unique_ptr<ImageDecoder> (*)(Bytes data);

struct FormatEntry {
  ImageFormat format;
  const char* extensions;  // lower-case, separated by blanks, without dots
  SniffFn sniff;           // content recognition (never null)
  CreateFn create;         // decoder factory; null while the format has no decoder
};

// Every format, in the order content recognition tries them.
std::span<const FormatEntry> formatTable();

// Format of a file by its extension (case ignored); Unknown when not listed.
ImageFormat formatFromExtension(const QString& fileName);

// Format of data by its content; Unknown when nothing matches.
ImageFormat formatFromContent(Bytes data);

// Decoder for data read as format f, or null when f has none.
std::unique_ptr<ImageDecoder> createDecoder(ImageFormat f, Bytes data);

}  // namespace rivaze::imaging
