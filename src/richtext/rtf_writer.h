// The RTF writer: a document of the model (links, fields, bookmarks included) as an RTF
// document the reader reads back to the same document.
#pragma once

#include <string>

class QTextDocument;

namespace rivaze::richtext {

// With hidden false, what the reader keeps hidden is left out: links become underlined text in
// their colour and fields plain text (a copy for other programs).
std::string writeRtf(const QTextDocument& doc, bool hidden = true);

}  // namespace rivaze::richtext
