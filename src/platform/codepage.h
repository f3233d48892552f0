// Conversion between the publication's 8-bit code page and Unicode, and the code page's
// own letter case rules. Script texts stay bytes; these functions are the one place where
// they meet Qt, the file system or the network.
#pragma once

#include <QString>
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

// Letter case of single bytes in Windows-1252 (accented letters included).
unsigned char upperByte(unsigned char c);
unsigned char lowerByte(unsigned char c);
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
