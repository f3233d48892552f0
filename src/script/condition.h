// Comparisons of If/While and the condition language of IfEx/WhileEx.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace rivaze::script {

// Comparison operators; the value is the operator's code.
enum CompareOp { OpNone = 0, OpEqual = 1, OpNotEqual, OpLess, OpGreater, OpLessEqual, OpGreaterEqual };

// Code of an operator text ("=", "<>", "<", ">", "<=", ">="), OpNone for anything else.
int operatorCode(std::string_view text);

// Reads a whole text as a number the way comparisons do ("." and the decimal symbol both
// act as the decimal point, blanks around it and an exponent allowed); false when it is not one.
bool readComparableNumber(std::string_view text, std::string_view decimalSymbol, double& out);

// Compares two texts with an operator code: numerically when allowed and both read as
// numbers, otherwise byte by byte.
bool compareTexts(std::string_view left, std::string_view right, int op, bool numericAllowed,
                  std::string_view decimalSymbol);

// Outcome of a condition: its value, or an error that stops the script.
struct ConditionResult {
  bool value = false;
  int error = 0;          // 0, or -15 (338, bad operator), -16 (339, no operator), -17 (340)
  std::string errorArg;   // the offending text for -15
};

// If/While: operands as prepared by kind, with their literal marks.
ConditionResult evaluateComparison(std::string_view left, bool leftLiteral, std::string_view op,
                                   std::string_view right, bool rightLiteral,
                                   std::string_view decimalSymbol);

// Prepares one IfEx operand as a Mixed parameter with evaluation on; sets literal when a
// leading "!" marked it.
using OperandPreparer = std::function<std::string(std::string_view raw, bool& literal)>;

// IfEx/WhileEx: evaluates the raw condition text ("[#34]" already counts as a double quote).
ConditionResult evaluateCondition(std::string_view raw, const OperandPreparer& prepare,
                                  std::string_view decimalSymbol);

}  // namespace rivaze::script
