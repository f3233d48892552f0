// Arithmetic expressions of the action language: evaluation and number formatting.
#pragma once
#include <string>
#include <string_view>

namespace rivaze::script {

class ScriptRuntime;

struct ExprResult {
  enum Status { Ok, SyntaxError, ComputeError } status = Ok;
  std::string text;  // the formatted value, or "Error"
};

// Evaluates an expression; the value is formatted in general format (18 significant digits).
ExprResult evaluateExpression(std::string_view expr, std::string_view decimalSymbol);

// Evaluates an expression; decimals < 0 selects general format, otherwise fixed with that many decimals.
ExprResult evaluateExpression(std::string_view expr, std::string_view decimalSymbol, int decimals);

// Formats a value: decimals < 0 general format (18 significant digits), otherwise fixed.
std::string formatNumber(long double value, int decimals, std::string_view decimalSymbol);

// True when the whole text reads as a number (with the decimal symbol or ".").
bool looksLikePlainNumber(std::string_view text, std::string_view decimalSymbol);

// Binds the Math command handler into the runtime.
void bindExpressionCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
