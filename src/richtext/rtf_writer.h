// The RTF writer: a document of the model (links, fields, bookmarks included) as an RTF
// document the reader reads back to the same document.
#pragma once

#include <string>

class QTextDocument;

namespace rivaze::richtext {

std::string writeRtf(const QTextDocument& doc);

}  // namespace rivaze::richtext
