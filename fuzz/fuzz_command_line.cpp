// A command line (hostile): the options' extra arguments of the video player are split by the
// command-line rules before the player sees them.
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/command_line.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"left over"};
  lw::SplitCommandLine(text, &arguments);
  // Quotes and backslashes only ever take characters away: no argument holds more than the
  // line gave, and a line without quotes gives no empty argument.
  size_t characters = 0;
  for (const std::string& argument : arguments) {
    characters += argument.size();
    if (argument.empty() && text.find('"') == std::string_view::npos) __builtin_trap();
  }
  if (characters > size) __builtin_trap();
  return 0;
}
