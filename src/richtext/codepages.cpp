// Character sets and code pages of RTF text.
#include "richtext/codepages.h"

#include "platform/codepage.h"
#include "platform/charsets.h"

#include <QStringDecoder>

#include <array>
#include <string>

namespace rivaze::richtext {

namespace {

// Windows-1252 bytes 0x80-0x9F (the rest is Latin-1).
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Appends Windows-1252 bytes as Unicode.
void decode1252(std::string_view bytes, QString& out) {
  // Bytes 0x80-0x9F are looked up in the table (0x80 gives U+20AC); every other byte keeps its
  // value as the UTF-16 unit, as in Latin-1.
  for (unsigned char c : bytes)
    out += QChar(c >= 0x80 && c < 0xA0 ? k1252High[c - 0x80] : char16_t(c));
}

}  // namespace

int codePageOfCharset(int charset) { return platform::codePageOfCharset(charset); }

std::string encode1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    char byte = '?';
    // ASCII and 0xA0-0xFF are their own byte; anything else searches the table and stays "?" if
    // absent (U+0100 gives "?").
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) byte = static_cast<char>(u);
    // The search stops once a byte is found; a real "?" is never searched. Example: U+2013 sits at
    // index 22, giving byte 0x96.
    for (std::size_t i = 0; i < k1252High.size() && byte == '?' && u != '?'; ++i)
      if (k1252High[i] == u) byte = static_cast<char>(0x80 + i);
    out += byte;
  }
  return out;
}

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::decode(int cp, std::string_view bytes, QString& out) {
  if (bytes.empty()) return;
  if (cp == 1252 || cp == 0) return decode1252(bytes, out);
  auto it = converters_.find(cp);
  // A page's first use stores its converter, or null when the page has no name or an invalid
  // decoder, so that look-up is not repeated.
  if (it == converters_.end()) {
    std::unique_ptr<QStringDecoder> d;
    if (const char* name = platform::codePageConverterName(cp))
      d = std::make_unique<QStringDecoder>(name, QStringConverter::Flag::Stateless);
    if (d && !d->isValid()) d.reset();
    it = converters_.emplace(cp, std::move(d)).first;
  }
  if (!it->second) return decode1252(bytes, out);
  // Stateless keeps nothing between calls, so each byte run is decoded on its own.
  out += it->second->decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace rivaze::richtext
