// Conversion between the publication's 8-bit code page and Unicode, and the code page's
// own letter case rules. Script texts stay bytes; these functions are the one place where
// they meet Qt, the file system or the network.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace rivaze::platform {

// Selects the process-wide code page by name ("windows-1252" is the default; any name that
// Qt's converters know is accepted). Returns false and keeps the current one if unknown.
bool setCodePage(const QString& name);
QString codePageName();

QString fromCodePage(std::string_view bytes);
std::string toCodePage(QStringView text);

namespace detail {
// Upper-case (first half) and lower-case (second half) partner of every Windows-1252 byte.
constexpr std::array<unsigned char, 512> makeCaseTable() {
  std::array<unsigned char, 512> t{};
  for (int i = 0; i < 256; ++i) t[i] = t[256 + i] = static_cast<unsigned char>(i);
  auto pair = [&t](int lo, int up) {
    t[lo] = static_cast<unsigned char>(up);
    t[256 + up] = static_cast<unsigned char>(lo);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) pair(c, c - 32);
  pair(0x9A, 0x8A);  // s caron
  pair(0x9C, 0x8C);  // oe
  pair(0x9E, 0x8E);  // z caron
  pair(0xFF, 0x9F);  // y diaeresis
  return t;
}
inline constexpr std::array<unsigned char, 512> kCaseTable = makeCaseTable();
}  // namespace detail

// Letter case of single bytes in Windows-1252 (accented letters included).
inline unsigned char upperByte(unsigned char c) { return detail::kCaseTable[c]; }
inline unsigned char lowerByte(unsigned char c) { return detail::kCaseTable[256 + c]; }
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// Case-insensitive comparison of code-page texts, as names are compared everywhere.
bool equalsNoCase(std::string_view a, std::string_view b);
int compareNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// Position of needle in hay ignoring case, or npos.
std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0);
std::size_t hashNoCase(std::string_view s);

// Hash and equality functors for unordered containers keyed by names.
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return hashNoCase(s); }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return equalsNoCase(a, b); }
};

}  // namespace rivaze::platform
