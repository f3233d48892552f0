// Value types of typed variables and every conversion between texts and those types:
// whole numbers, currency, decimals, Boolean words and dates with their format letters.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivaze::script {

enum class VarType : std::uint8_t { Undefined = 0, String, Integer, Currency, Decimal, Boolean, Date };

// Type by its DefineVar name ("Undefined" ... "Date", without regard to case).
std::optional<VarType> typeFromName(std::string_view name);
// Letter of a type for the debugger link: U, S, I, C, P, B, D.
char typeLetter(VarType type);

// Boolean words, compared without regard to case on the text before a first "+".
bool isTrueWord(std::string_view text);
bool isFalseWord(std::string_view text);

// Outcome of a conversion: the text to store, or the failure message.
struct Conversion {
  bool ok = false;
  std::string text;
};

// Converts a value to a type with its format; numbers use the decimal symbol.
Conversion convertValue(std::string_view value, VarType type, std::string_view format,
                        std::string_view decimalSymbol);
// The value a type has when empty ("0", "0.00", "False", ...).
std::string emptyValue(VarType type, std::string_view format, std::string_view decimalSymbol);
// Number of decimals of a Decimal format (default 2).
int decimalsOfFormat(std::string_view format);

// Whole number (blanks around allowed, optional sign); nothing when not one.
std::optional<long long> parseInteger(std::string_view text);
// Number with the decimal symbol (or "."), optional sign and exponent; nothing when not one.
std::optional<long double> parseNumber(std::string_view text, std::string_view decimalSymbol);
// A number text rounded exactly to that many decimals, halves away from zero.
std::string roundNumberText(std::string_view text, int decimals, std::string_view decimalSymbol);
// Fixed notation with exactly that many decimals, halves away from zero.
std::string formatFixed(long double value, int decimals, std::string_view decimalSymbol);

// The system's date separator: "/", "-" or "." from the locale's short date format, else "/".
char systemDateSeparator();
// The system's short date format, numeric in every locale (the C locale's has month names).
QString systemShortDateFormat();
// A date written in systemShortDateFormat(), as code-page text.
std::string systemShortDate(const QDate& d);
// The locale's AM (false) or PM (true) designator, "AM"/"PM" when it has none in the code page.
std::string amPmText(bool pm);
// Parses a date (and an optional time) in the order the format implies; an empty format or
// "Default" uses the system's short date format.
std::optional<QDateTime> parseDate(std::string_view text, std::string_view format);
// Writes a date with a pattern of date-format letters; empty or "Default" is the system's
// short date format.
std::string formatDate(const QDateTime& when, std::string_view format);

}  // namespace rivaze::script
