// Caret-coded text files (".TXT" articles): 8-bit lines whose "^" codes set bold, italic,
// underline, strike-out, size, colour, alignment, tabs, links and bookmarks, converted to an
// RTF document the reader loads.
#pragma once

#include <string>
#include <string_view>

namespace rivaze::richtext {

// The RTF document of a caret-coded text. With wordWrap, consecutive lines join into one
// paragraph and an empty line ends it; without, every line is a paragraph.
std::string caretTextToRtf(std::string_view text, bool wordWrap);

// Whether a file name asks for the caret-code conversion (extension ".TXT", case ignored).
bool isCaretTextName(std::string_view name);

}  // namespace rivaze::richtext
