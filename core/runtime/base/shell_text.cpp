/*
 * Quotes text for /bin/sh by writing straight into the caller's buffer, and moves the caller's
 * length only once the closing quote and the terminator are in.
 */
#include "core/runtime/base/shell_text.h"

namespace lw {

bool AppendShellQuoted(char* buffer, size_t capacity, size_t* length, const char* text) {
  if (!buffer || !length || !text || *length >= capacity) return false;
  size_t at = *length;
  auto put = [&](char c) {
    // One byte stays free for the terminator: with capacity 8 the last character can land at index
    // 6.
    if (at + 1 >= capacity) return false;
    buffer[at++] = c;
    return true;
  };
  bool ok = put('\'');
  for (const char* c = text; ok && *c != '\0'; ++c) {
    if (*c == '\'') {
      ok = put('\'') && put('\\') && put('\'') && put('\'');
    } else {
      ok = put(*c);
    }
  }
  ok = ok && put('\'');
  if (!ok) {
    buffer[*length] = '\0';
    return false;
  }
  buffer[at] = '\0';
  *length = at;
  return true;
}

bool LeavesScriptQuotes(const char* text) {
  if (!text) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '$' || *c == '`' || *c == '\\') return true;
  }
  return false;
}

}  // namespace lw
