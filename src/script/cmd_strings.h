// String commands: StrIns, StrDel, StrLen, SubStr, SearchStr, StrUpper, StrLower, StrReplace,
// StrParse. Texts are code-page bytes; positions and lengths count bytes from 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

class ScriptRuntime;

// The text operations behind the commands, with their bounds rules.
std::string subStr(std::string_view text, long long start, long long count);
std::string strDel(std::string_view text, long long start, long long count);
std::string strIns(std::string_view insertion, std::string_view text, long long position);
// 1-based position of needle in text, 0 when absent or needle is empty. foldNeedle/foldText
// fold that side to capitals before comparing.
long long searchStr(std::string_view needle, std::string_view text, bool foldNeedle, bool foldText);
std::string strReplace(std::string_view text, std::string_view search, std::string_view replacement,
                       bool caseSensitive);
// Pieces of text between delimiters; a trailing delimiter gives no empty last piece.
std::vector<std::string> strParse(std::string_view text, std::string_view delimiter);

// Binds the string commands' handlers.
void bindStringCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
