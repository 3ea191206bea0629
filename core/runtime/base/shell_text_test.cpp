/*
 * Checks the quoting against a real /bin/sh: ShellEcho passes the quoted text to the shell's
 * printf and returns what comes out, which must equal the text before quoting. The other tests
 * cover a buffer that is too small and the characters that matter inside double quotes.
 */
#include "core/runtime/base/shell_text.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace lw {
namespace {

// What /bin/sh makes of the quoted text as one printf argument.
std::string ShellEcho(const std::string& quoted) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const std::string command = "printf '%s' " + quoted;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent's write end has to be closed by now; while it stayed open, read would never report
  // end of file and the loop would hang.
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return text;
}

TEST(ShellText, QuotedTextReachesTheProgramUnchanged) {
  const char* texts[] = {
      "/plain/path.lws",
      "/with space/set.lws",
      "/it's/here.lws",
      "''",
      "$HOME `id` \\ \"x\"",
      "/L:/a;b|c&d>e",
      "",
  };
  for (const char* text : texts) {
    char buffer[256];
    // Starting with two characters in place shows that quoting appends at *length and leaves
    // earlier text alone.
    std::strcpy(buffer, "x ");
    size_t length = 2;
    ASSERT_TRUE(AppendShellQuoted(buffer, sizeof buffer, &length, text)) << text;
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(ShellEcho(buffer + 2), text);
  }
}

TEST(ShellText, QuotingThatDoesNotFitLeavesTheBufferAsItWas) {
  char buffer[8];
  std::strcpy(buffer, "ab");
  size_t length = 2;
  EXPECT_FALSE(AppendShellQuoted(buffer, sizeof buffer, &length, "it's"));  // 'it'\''s' = 9
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(length, 2u);
  // Two old characters, five new ones and the terminator use exactly 8 bytes.
  EXPECT_TRUE(AppendShellQuoted(buffer, sizeof buffer, &length, "abc"));  // 'abc' fills 7
  EXPECT_STREQ(buffer, "ab'abc'");
}

TEST(ShellText, NamesThatWouldLeaveTheirQuotes) {
  struct Case {
    const char* text;
    bool leaves;
  };
  // A single quote or a space is ordinary text inside double quotes, so the second name stays
  // false.
  const Case cases[] = {{"set.lws", false}, {"my set's copy.lws", false},
                        {"a\"b", true},     {"$HOME", true},
                        {"`id`", true},     {"a\\b", true},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(LeavesScriptQuotes(c.text), c.leaves) << c.text;
  EXPECT_FALSE(LeavesScriptQuotes(nullptr));
}

}  // namespace
}  // namespace lw
