// Font character sets and the Windows code pages they stand for, and text in any of those code
// pages as Unicode.
#pragma once

#include <QString>

#include <string_view>

namespace rivaze::platform {

// The Windows code page a font's character set stands for (an RTF \fcharset, a LOGFONT's
// lfCharSet); 0 when the set follows the text's own code page (ANSI, DEFAULT, unknown sets).
int codePageOfCharset(int charset);
// The converter name of a Windows code page other than 1252; null for pages without one.
const char* codePageConverterName(int codePage);
// Bytes in a Windows code page as Unicode: 0 reads them in the publication's code page, a page
// without a converter in Windows-1252.
QString fromWindowsCodePage(int codePage, std::string_view bytes);

}  // namespace rivaze::platform
