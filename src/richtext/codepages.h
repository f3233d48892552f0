// Code pages of RTF text: the character set of a font as a Windows code page, and bytes in a
// code page as Unicode.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>

class QStringDecoder;

namespace rivaze::richtext {

// The code page of an RTF character set (\fcharset); 0 when the set follows the document's.
int codePageOfCharset(int charset);

// Unicode as Windows-1252 bytes ("?" for characters the page lacks).
std::string encode1252(const QString& text);

// Decodes bytes by code page; converters are made once per page and kept.
class CodePageDecoder {
 public:
  CodePageDecoder();
  ~CodePageDecoder();
  // Bytes in code page cp (unknown pages are read as 1252) appended to out.
  void decode(int cp, std::string_view bytes, QString& out);

 private:
  std::map<int, std::unique_ptr<QStringDecoder>> converters_;
};

}  // namespace rivaze::richtext
