// The RTF reader: an RTF document into a QTextDocument, with links, fields and bookmarks as
// the document model keeps them. Any input is read as far as it makes sense; none crashes.
#pragma once

#include "richtext/document.h"

#include <string_view>

class QTextDocument;

namespace rivaze::richtext {

// Groups nested deeper than this are skipped whole.
inline constexpr int kMaxRtfDepth = 200;

// Appends the RTF document in bytes to doc at its end.
void readRtf(QTextDocument& doc, std::string_view bytes, const Defaults& defaults);

}  // namespace rivaze::richtext
