// Windows-1252 tables and case rules; other code pages go through Qt's converters.
#include "platform/codepage.h"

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

QString g_codePage = QStringLiteral("windows-1252");
bool g_is1252 = true;

}  // namespace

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

std::string toCodePage(QStringView text) {
  if (!g_is1252) {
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

std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (equalsNoCase(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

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
