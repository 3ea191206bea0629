#pragma once
// Splitting a command line into arguments by the rules programs of the original platform parse
// their command lines with, so that option texts written for it keep their meaning.
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// Blanks and tabs separate arguments; double quotes group (a quoted empty text is an argument);
// 2n backslashes before a double quote give n backslashes and the quote groups, 2n+1 give n
// backslashes and a literal quote; every other backslash is literal. The arguments replace the
// contents of *arguments.
void SplitCommandLine(std::string_view text, std::vector<std::string>* arguments);

}  // namespace lw
