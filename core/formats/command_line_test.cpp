#include "core/formats/command_line.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> arguments;
};

TEST(SplitCommandLine, SeparatesGroupsAndEscapesAsTheRulesSay) {
  const SplitCase cases[] = {
      {"", {}},
      {" \t ", {}},
      {"-I  --a\t--b", {"-I", "--a", "--b"}},
      {R"(--x="a b" c)", {"--x=a b", "c"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a\\b)", {R"(a\\b)"}},       // backslashes not before a quote are literal
      {R"(a\"b)", {R"(a"b)"}},        // one backslash: a literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},  // two: one backslash, the quote groups
      {R"(a\\\"b)", {R"(a\"b)"}},     // three: one backslash and a literal quote
      {R"("C:\path with\" x)", {R"(C:\path with" x)"}},
      {R"("unclosed group)", {"unclosed group"}},
      {R"(trailing\)", {R"(trailing\)"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> arguments{"left over"};
    SplitCommandLine(c.text, &arguments);
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

}  // namespace
}  // namespace lw
