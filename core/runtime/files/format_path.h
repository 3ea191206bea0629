#pragma once
// Paths built from a template ("%s\\%s_%.2i.bmp") for the debug and cache files that the agents
// write below the default save folder. The template goes through the text-template helper, so
// stored templates in their own printf dialect come out the same on every machine.
#include <initializer_list>
#include <string_view>

#include "platform/xml/text_template.h"

namespace lw {

inline constexpr int kFormatPathLength = 260;

// Formats into the 260-character buffer, always terminated. 1 when the whole path fits. A path
// that does not fit (259 characters at most) gives 0 and an empty buffer, so that no caller
// opens a file under a cut name; a template the helper refuses (an unknown conversion, arguments
// that do not match it) or a text with a zero character in it gives -1 and an empty buffer. The
// template and the text arguments are read only within their views: they need no terminating zero.
int FormatPath(char (&buffer)[kFormatPathLength], std::string_view format,
               std::initializer_list<lwos::xml::TemplateArg> args);

}  // namespace lw
