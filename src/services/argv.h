// Command lines written the Windows way, split into the arguments a program receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

// Splits a parameter text by the rules Windows programs parse their command line with: blanks
// and tabs separate arguments; double quotes group (a doubled quote inside quotes is one
// quote); 2n backslashes before a quote give n backslashes and the quote acts, 2n + 1 give n
// backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitWindowsCommandLine(std::string_view text);

}  // namespace rivaze::services
