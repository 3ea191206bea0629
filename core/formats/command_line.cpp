/*
 * Splits a command line in one pass over its characters, collecting the current argument until an
 * unquoted blank or the end of the text closes it.
 */
#include "core/formats/command_line.h"

namespace lw {

void SplitCommandLine(std::string_view text, std::vector<std::string>* arguments) {
  arguments->clear();
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) arguments->push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      size_t run = 0;
      while (i < text.size() && text[i] == '\\') {
        ++run;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        // With three backslashes, 3 / 2 gives one, and the odd one makes the quote literal. After
        // an even run the quote stays unread, so the next pass toggles quoted.
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else {
      current.push_back(c);
    }
    ++i;
  }
  if (inArgument) arguments->push_back(std::move(current));
}

}  // namespace lw
