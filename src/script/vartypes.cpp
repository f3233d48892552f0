// Type conversions of typed variables: numbers, Boolean words and dates.
#include "script/vartypes.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

#include "platform/codepage.h"
#include "script/messages.h"

namespace rivaze::script {

namespace {

using platform::equalsNoCase;

const char* const kTypeNames[] = {"Undefined", "String", "Integer", "Currency", "Decimal", "Boolean", "Date"};
const char kTypeLetters[] = "USICPBD";
const char* const kTrueWords[] = {"True", "T", "Yes", "Checked", "OK", "1"};
const char* const kFalseWords[] = {"False", "F", "No", "UnChecked", "Cancel", "0"};

// Text before a first "+".
std::string_view beforePlus(std::string_view t) {
  auto p = t.find('+');
  return p == std::string_view::npos ? t : t.substr(0, p);
}

// The text without blanks and control characters around it.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// Failure: the message with the value in it.
Conversion failure(int msg, std::string_view value) {
  Conversion c;
  c.text = messageWith(msg, value);
  return c;
}

Conversion success(std::string text) { return Conversion{true, std::move(text)}; }

// Converts a locale text to code-page bytes.
std::string cp(const QString& s) { return platform::toCodePage(s); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Type by name.
std::optional<VarType> typeFromName(std::string_view name) {
  for (int i = 0; i < 7; ++i)
    if (equalsNoCase(name, kTypeNames[i])) return static_cast<VarType>(i);
  return std::nullopt;
}

// Debugger letter of a type.
char typeLetter(VarType type) {
  auto i = static_cast<std::size_t>(type);
  return i < 7 ? kTypeLetters[i] : 'U';
}

// One of the true words.
bool isTrueWord(std::string_view text) {
  std::string_view t = beforePlus(text);
  for (const char* w : kTrueWords)
    if (equalsNoCase(t, w)) return true;
  return false;
}

// One of the false words.
bool isFalseWord(std::string_view text) {
  std::string_view t = beforePlus(text);
  for (const char* w : kFalseWords)
    if (equalsNoCase(t, w)) return true;
  return false;
}

// Whole number with optional sign and surrounding blanks.
std::optional<long long> parseInteger(std::string_view text) {
  std::string_view t = trimmed(text);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned long long v = 0;
  const unsigned long long limit = neg ? 9223372036854775808ull : 9223372036854775807ull;
  for (char c : t) {
    if (!isDigit(c)) return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (neg) return v == 9223372036854775808ull ? INT64_MIN : -static_cast<long long>(v);
  return static_cast<long long>(v);
}

// Number with the decimal symbol or "." as its point, optional exponent.
std::optional<long double> parseNumber(std::string_view text, std::string_view decimalSymbol) {
  std::string_view t = trimmed(text);
  std::string s;
  s.reserve(t.size());
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) s.push_back(t[i++]);
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (isDigit(c)) {
      s.push_back(c);
      digits = true;
    } else if (!point && (c == '.' || (decimalSymbol.size() == 1 && c == decimalSymbol[0]))) {
      s.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    s.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) s.push_back(t[i++]);
    std::size_t expStart = i;
    for (; i < t.size() && isDigit(t[i]) && i - expStart < 5; ++i) s.push_back(t[i]);
    if (i == expStart) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  char* end = nullptr;
  long double v = std::strtold(s.c_str(), &end);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Fixed notation, halves away from zero.
std::string formatFixed(long double value, int decimals, std::string_view decimalSymbol) {
  decimals = decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals);
  long double scale = std::pow(10.0L, decimals);
  long double r = std::round(value * scale) / scale;
  if (r == 0) r = 0;  // no "-0.00"
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals, r);
  std::string out(buf);
  if (std::string_view(out).find('e') != std::string_view::npos) return out;
  auto p = out.find('.');
  if (p != std::string::npos) out.replace(p, 1, decimalSymbol.empty() ? std::string_view(".") : decimalSymbol);
  return out;
}

// Rounds a number text exactly in decimal, halves away from zero ("2.555" gives "2.56",
// which binary floating point would turn into 2.55). The text has passed parseNumber.
std::string roundNumberText(std::string_view text, int decimals, std::string_view decimalSymbol) {
  decimals = decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals);
  std::string_view t = trimmed(text);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  std::string digits;
  long long pointPos = -1;
  std::size_t i = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (isDigit(c)) digits.push_back(c);
    else if (c == 'e' || c == 'E') break;
    else pointPos = static_cast<long long>(digits.size());
  }
  if (pointPos < 0) pointPos = static_cast<long long>(digits.size());
  if (i < t.size()) pointPos += parseInteger(t.substr(i + 1)).value_or(0);
  if (pointPos > 5000 || pointPos < -5000) return formatFixed(parseNumber(text, decimalSymbol).value_or(0), decimals, decimalSymbol);
  if (pointPos < 0) {
    digits.insert(0, static_cast<std::size_t>(-pointPos), '0');
    pointPos = 0;
  }
  auto point = static_cast<std::size_t>(pointPos);
  if (digits.size() < point + static_cast<std::size_t>(decimals) + 1)
    digits.append(point + static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  bool up = digits[point + static_cast<std::size_t>(decimals)] >= '5';
  digits.resize(point + static_cast<std::size_t>(decimals));
  if (up) {
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) {
      digits.insert(digits.begin(), '1');
      ++point;
    } else {
      ++digits[k - 1];
    }
  }
  std::string whole = digits.substr(0, point);
  std::string frac = digits.substr(point);
  std::size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "0" : whole.substr(nz);
  bool zero = whole == "0" && frac.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !zero) ? "-" : "";
  out += whole;
  if (decimals > 0) {
    out.append(decimalSymbol.empty() ? std::string_view(".") : decimalSymbol);
    out += frac;
  }
  return out;
}

// Decimals of a Decimal format: a whole number, default 2.
int decimalsOfFormat(std::string_view format) {
  auto v = parseInteger(format);
  if (!v) return 2;
  return *v < 0 ? 0 : (*v > 18 ? 18 : static_cast<int>(*v));
}

// Empty value of a type.
std::string emptyValue(VarType type, std::string_view format, std::string_view decimalSymbol) {
  switch (type) {
    case VarType::Integer: return "0";
    case VarType::Currency: return formatFixed(0, 2, decimalSymbol);
    case VarType::Decimal: return formatFixed(0, decimalsOfFormat(format), decimalSymbol);
    case VarType::Boolean: return "False";
    default: return {};
  }
}

// Converts a value to a type.
Conversion convertValue(std::string_view value, VarType type, std::string_view format,
                        std::string_view decimalSymbol) {
  switch (type) {
    case VarType::Undefined:
    case VarType::String:
      return success(std::string(value));
    case VarType::Integer: {
      if (value.empty()) return success("0");
      auto v = parseInteger(value);
      if (!v) return failure(324, value);
      return success(std::to_string(*v));
    }
    case VarType::Currency:
    case VarType::Decimal: {
      int decimals = type == VarType::Currency ? 2 : decimalsOfFormat(format);
      if (value.empty()) return success(formatFixed(0, decimals, decimalSymbol));
      auto v = parseNumber(value, decimalSymbol);
      if (!v) return failure(type == VarType::Currency ? 325 : 326, value);
      return success(roundNumberText(value, decimals, decimalSymbol));
    }
    case VarType::Boolean:
      if (isTrueWord(value)) return success("True");
      if (isFalseWord(value)) return success("False");
      return failure(327, value);
    case VarType::Date: {
      auto d = parseDate(value, format);
      if (!d) return failure(328, value);
      return success(formatDate(*d, format));
    }
  }
  return success(std::string(value));
}

// ---------------------------------------------------------------------------------------
// Dates.

namespace {

enum class Order { MDY, DMY, YMD };

bool isDefaultFormat(std::string_view format) {
  std::string_view t = trimmed(format);
  return t.empty() || equalsNoCase(t, "Default");
}

// Order of a date format (position of its d, M and y letters).
Order orderOf(const QString& f) {
  qsizetype d = f.indexOf('d'), m = f.indexOf('M'), y = f.indexOf('y');
  if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m)) return Order::YMD;
  if (d >= 0 && m >= 0 && d < m) return Order::DMY;
  return Order::MDY;
}

// Order of the locale's short date format.
Order systemOrder() { return orderOf(QLocale().dateFormat(QLocale::ShortFormat)); }

// Order from the first of the letters D, E, Y, M in a format.
Order formatOrder(std::string_view format) {
  if (isDefaultFormat(format)) return systemOrder();
  for (char c : format) {
    char u = static_cast<char>(platform::upperByte(static_cast<unsigned char>(c)));
    if (u == 'D') return Order::DMY;
    if (u == 'E' || u == 'Y') return Order::YMD;
    if (u == 'M') return Order::MDY;
  }
  return Order::MDY;
}

// Reads a run of digits (at most 9); false when there is none.
bool readNumber(std::string_view t, std::size_t& i, int& out, int& digits) {
  std::size_t start = i;
  long v = 0;
  while (i < t.size() && isDigit(t[i]) && i - start < 9) v = v * 10 + (t[i++] - '0');
  digits = static_cast<int>(i - start);
  out = static_cast<int>(v);
  return digits > 0;
}

void skipBlanks(std::string_view t, std::size_t& i) {
  while (i < t.size() && t[i] == ' ') ++i;
}

// A two-digit year placed within fifty years of the current one.
int expandYear(int y, int digits) {
  if (digits > 2) return y;
  int current = QDate::currentDate().year();
  int pivot = current - 50;
  y += (pivot / 100) * 100;
  if (y < pivot) y += 100;
  return y;
}

// Reads "h[:n[:s]] [AM|PM]" after a date; false when malformed.
bool parseTime(std::string_view t, std::size_t& i, QTime& time) {
  int part[3] = {0, 0, 0};
  int n = 0, digits = 0;
  while (n < 3) {
    skipBlanks(t, i);
    if (!readNumber(t, i, part[n], digits)) return false;
    ++n;
    skipBlanks(t, i);
    if (i < t.size() && t[i] == ':') ++i; else break;
  }
  skipBlanks(t, i);
  std::string_view rest = t.substr(i);
  auto isWord = [&](bool pm) { return equalsNoCase(rest, amPmText(pm)) || equalsNoCase(rest, pm ? "PM" : "AM"); };
  if (!rest.empty()) {
    if (isWord(false)) {
      if (part[0] == 12) part[0] = 0;
    } else if (isWord(true)) {
      if (part[0] < 12) part[0] += 12;
    } else {
      return false;
    }
    i = t.size();
  }
  time = QTime(part[0], part[1], part[2]);
  return time.isValid();
}

}  // namespace

// The date separator of the locale's short date format: its first character that is not a
// letter when that is "/", "-" or "."; "/" otherwise (the C locale's "d MMM yyyy" has a blank).
char systemDateSeparator() {
  QString f = QLocale().dateFormat(QLocale::ShortFormat);
  for (QChar c : f) {
    if (c.isLetter() || c == '\'') continue;
    return c == '-' || c == '.' || c == '/' ? static_cast<char>(c.unicode()) : '/';
  }
  return '/';
}

// The locale's short date format when it is all digits and separators; otherwise (month names,
// blanks, as in the C locale) a numeric format in the locale's order with its separator.
QString systemShortDateFormat() {
  QString f = QLocale().dateFormat(QLocale::ShortFormat);
  const char sep = systemDateSeparator();
  bool numeric = !f.contains(QStringLiteral("MMM")) && !f.contains(QStringLiteral("ddd"));
  for (QChar c : f)
    if (!c.isLetter() && c != QChar(sep)) numeric = false;
  if (numeric && !f.isEmpty()) return f;
  const QString s = QString(QChar(sep));
  switch (orderOf(f)) {
    case Order::YMD: return "yyyy" + s + "MM" + s + "dd";
    case Order::DMY: return "dd" + s + "MM" + s + "yyyy";
    case Order::MDY: break;
  }
  return "MM" + s + "dd" + s + "yyyy";
}

// A date in the short format of systemShortDateFormat().
std::string systemShortDate(const QDate& d) { return cp(QLocale().toString(d, systemShortDateFormat())); }

// The locale's morning or afternoon designator in the code page; "AM"/"PM" when the locale has
// none or the code page cannot write it.
std::string amPmText(bool pm) {
  QLocale loc;
  QString w = pm ? loc.pmText() : loc.amText();
  std::string t = cp(w);
  bool usable = !w.isEmpty() && t.find('?') == std::string::npos;
  return usable ? t : std::string(pm ? "PM" : "AM");
}

// Parses a date in the format's order; "-", "\" and "/" count as the date separator.
std::optional<QDateTime> parseDate(std::string_view text, std::string_view format) {
  char sep = systemDateSeparator();
  std::string t(trimmed(text));
  for (char& c : t)
    if (c == '-' || c == '\\' || c == '/') c = sep;
  std::string_view v(t);
  int part[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  int n = 0;
  std::size_t i = 0;
  while (n < 3) {
    skipBlanks(v, i);
    if (!readNumber(v, i, part[n], digits[n])) return std::nullopt;
    ++n;
    skipBlanks(v, i);
    if (n < 3 && i < v.size() && v[i] == sep) ++i; else break;
  }
  if (n < 2) return std::nullopt;
  int day = 0, month = 0, year = QDate::currentDate().year(), yearDigits = 4;
  Order order = formatOrder(format);
  if (n == 2) {
    if (order == Order::DMY) { day = part[0]; month = part[1]; }
    else { month = part[0]; day = part[1]; }
  } else if (order == Order::DMY) {
    day = part[0]; month = part[1]; year = part[2]; yearDigits = digits[2];
  } else if (order == Order::YMD) {
    year = part[0]; yearDigits = digits[0]; month = part[1]; day = part[2];
  } else {
    month = part[0]; day = part[1]; year = part[2]; yearDigits = digits[2];
  }
  year = expandYear(year, yearDigits);
  QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  QTime time(0, 0);
  skipBlanks(v, i);
  if (i < v.size() && !parseTime(v, i, time)) return std::nullopt;
  if (i != v.size()) return std::nullopt;
  return QDateTime(date, time);
}

namespace {

// Length of the run of letter c (either case) starting at i.
std::size_t runLength(std::string_view f, std::size_t i, char lower) {
  std::size_t n = 0;
  while (i + n < f.size() && (f[i + n] | 0x20) == lower) ++n;
  return n;
}

std::string twoDigits(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

// Writes a date with the format letters.
std::string formatDate(const QDateTime& when, std::string_view format) {
  QLocale loc;
  QDate d = when.date();
  QTime t = when.time();
  if (isDefaultFormat(format)) return systemShortDate(d);
  std::string out;
  bool lastWasHour = false;
  const bool twelveHour = platform::findNoCase(format, "ampm") != std::string_view::npos ||
                          platform::findNoCase(format, "am/pm") != std::string_view::npos;
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {  // quoted literal text
      std::size_t end = format.find(c, i + 1);
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      i = end < format.size() ? end + 1 : end;
      continue;
    }
    if (equalsNoCase(format.substr(i, 5), "am/pm")) {
      out += t.hour() < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    if (equalsNoCase(format.substr(i, 4), "ampm")) {
      out += amPmText(t.hour() >= 12);
      i += 4;
      continue;
    }
    if (lc == 'd') {
      std::size_t n = runLength(format, i, 'd');
      if (n >= 6) out += cp(loc.toString(d, QLocale::LongFormat));
      else if (n == 5) out += systemShortDate(d);
      else if (n == 4) out += cp(loc.dayName(d.dayOfWeek(), QLocale::LongFormat));
      else if (n == 3) out += cp(loc.dayName(d.dayOfWeek(), QLocale::ShortFormat));
      else if (n == 2) out += twoDigits(d.day());
      else out += std::to_string(d.day());
      i += n;
      lastWasHour = false;
      continue;
    }
    if (lc == 'm') {
      std::size_t n = runLength(format, i, 'm');
      if (lastWasHour && n <= 2) out += n == 2 ? twoDigits(t.minute()) : std::to_string(t.minute());
      else if (n >= 4) out += cp(loc.monthName(d.month(), QLocale::LongFormat));
      else if (n == 3) out += cp(loc.monthName(d.month(), QLocale::ShortFormat));
      else if (n == 2) out += twoDigits(d.month());
      else out += std::to_string(d.month());
      i += n;
      lastWasHour = false;
      continue;
    }
    if (lc == 'y') {
      std::size_t n = runLength(format, i, 'y');
      if (n <= 2) out += twoDigits(d.year() % 100);
      else {
        char b[16];
        std::snprintf(b, sizeof b, "%04d", d.year());
        out += b;
      }
      i += n;
      lastWasHour = false;
      continue;
    }
    if (lc == 'h' || lc == 'n' || lc == 's') {
      std::size_t n = runLength(format, i, lc);
      int v = lc == 'h' ? t.hour() : lc == 'n' ? t.minute() : t.second();
      if (lc == 'h' && twelveHour) v = v % 12 == 0 ? 12 : v % 12;
      out += n >= 2 ? twoDigits(v) : std::to_string(v);
      i += n;
      lastWasHour = lc == 'h';
      continue;
    }
    if (c == '/') out.push_back(systemDateSeparator());
    else out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace rivaze::script
