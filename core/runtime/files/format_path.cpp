#include "core/runtime/files/format_path.h"

#include <cstring>
#include <string>

namespace lw {

int FormatPath(char (&buffer)[kFormatPathLength], std::string_view format,
               std::initializer_list<lwos::xml::TemplateArg> args) {
  buffer[0] = '\0';
  std::string text;
  // A zero inside the text would cut the path where the file system sees it.
  if (!lwos::xml::AppendTemplate(text, format, args) || text.find('\0') != std::string::npos) {
    return -1;
  }
  if (text.size() >= kFormatPathLength) return 0;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return 1;
}

}  // namespace lw
