// Windows-1252 tables and case rules; other code pages go through Qt's converters.
#include "platform/codepage.h"
#include "platform/charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace rivaze::platform {
namespace {

// Unicode of bytes 0x80..0x9F in Windows-1252; the five unassigned bytes map to the C1
// control of the same value so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Character sets with their Windows code pages.
struct CharsetPage {
  int charset, codePage;
};
// codePageOfCharset searches this table in order. A page of 0 means the set has no page of its
// own, and a set missing from the table gets 0 as well.
constexpr CharsetPage kCharsets[] = {
    {0, 0},       {1, 0},      {2, 1252},   {77, 10000}, {128, 932}, {129, 949},
    {130, 1361},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
    {177, 1255},  {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
    {255, 437},
};

// Converter names of the code pages other than 1252.
struct PageName {
  int codePage;
  const char* name;
};
// There is no entry for 1252, so codePageConverterName(1252) is null and that page is decoded with
// kHigh1252 instead.
constexpr PageName kPageNames[] = {
    {437, "IBM437"},      {850, "IBM850"},      {874, "windows-874"},  {932, "windows-31j"},
    {936, "GBK"},         {949, "windows-949"}, {950, "windows-950"},  {1250, "windows-1250"},
    {1251, "windows-1251"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"}, {1361, "Johab"},
    {10000, "macintosh"},
};

// Per process: the code page the process converts script texts with, chosen at start.
QString g_codePage = QStringLiteral("windows-1252");
// Kept in step with g_codePage so that conversions can choose the table path without comparing
// names on every call.
bool g_is1252 = true;

}  // namespace

// Every spelling of 1252 is stored as the one canonical name. Any other name is stored trimmed and
// lower-cased, but only once a Qt decoder built from it is valid, so an unknown name leaves both
// globals untouched. Example: " CP1252 " becomes "windows-1252" with g_is1252 true.
bool setCodePage(const QString& name) {
  QString n = name.trimmed().toLower();
  if (n == "windows-1252" || n == "cp1252" || n == "1252") {
    g_codePage = QStringLiteral("windows-1252");
    g_is1252 = true;
    return true;
  }
  QStringDecoder probe(n.toUtf8().constData());
  if (!probe.isValid()) return false;
  g_codePage = n;
  g_is1252 = false;
  return true;
}

QString codePageName() { return g_codePage; }

// A fresh decoder is built on each call, so nothing carries over from one call to the next. In
// 1252 each byte gives exactly one UTF-16 unit: bytes 0x80..0x9F go through kHigh1252, and all
// other bytes keep their value. The result therefore has the same length as the input.
QString fromCodePage(std::string_view bytes) {
  if (!g_is1252) {
    QStringDecoder dec(g_codePage.toUtf8().constData());
    return dec(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (unsigned char c : bytes)
    *d++ = QChar(c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : char16_t(c));
  return out;
}

// Example: charset 204 returns 1251 from the table, and charset 1 or any unlisted value returns 0.
int codePageOfCharset(int charset) {
  for (auto [set, page] : kCharsets)
    if (set == charset) return page;
  return 0;
}

const char* codePageConverterName(int codePage) {
  for (auto [page, name] : kPageNames)
    if (page == codePage) return name;
  return nullptr;
}

// Page 0 defers to the process-wide page. Page 1252, pages without a name in kPageNames, and names
// for which Qt cannot build a decoder all fall through to the Windows-1252 table below. Example:
// 10000 decodes through "macintosh" when Qt knows that converter, and as 1252 otherwise.
QString fromWindowsCodePage(int codePage, std::string_view bytes) {
  if (codePage == 0) return fromCodePage(bytes);
  const char* name = codePage == 1252 ? nullptr : codePageConverterName(codePage);
  if (name) {
    // Stateless fits here because each call decodes one whole text and nothing is kept for a
    // following call.
    QStringDecoder dec(name, QStringConverter::Flag::Stateless);
    if (dec.isValid()) return dec(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (unsigned char c : bytes) *d++ = QChar(c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : char16_t(c));
  return out;
}

// In 1252, U+0000..U+007F and U+00A0..U+00FF become the byte of the same value. A character found
// in kHigh1252 becomes 0x80 plus its index, and anything else, such as U+4E00, becomes '?'.
std::string toCodePage(QStringView text) {
  if (!g_is1252) {
    // Here characters the page cannot encode are handled as Qt's encoder does by default, not by
    // the '?' rule below.
    QStringEncoder enc(g_codePage.toUtf8().constData());
    QByteArray b = enc(text);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar qc : text) {
    char16_t u = qc.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char mapped = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh1252[i] == u) mapped = static_cast<char>(0x80 + i);
    out.push_back(mapped);
  }
  return out;
}


std::string toUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
  return out;
}

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperByte(static_cast<unsigned char>(a[i])) != upperByte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Upper-cased bytes are compared as unsigned values, so bytes from 0x80 up sort after ASCII. When
// one text is a prefix of the other, the shorter sorts first. Example: "Ab" against "abc" gives
// -1.
int compareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int x = upperByte(static_cast<unsigned char>(a[i])), y = upperByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// An empty needle matches at from itself, even when from equals hay.size(). A from past the last
// possible start returns npos because the loop never runs. Example: hay "Hello", needle "LL"
// returns 2.
std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (equalsNoCase(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Upper-casing each byte before mixing gives equal hashes to texts that equalsNoCase treats as
// equal, which NoCaseHash and NoCaseEqual need in order to agree.
std::size_t hashNoCase(std::string_view s) {
  // FNV-1a over the upper-cased bytes.
  std::size_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= upperByte(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace rivaze::platform
