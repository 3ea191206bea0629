#pragma once
// Texts the core writes into shell scripts. Paths go into a /bin/sh script only inside single
// quotes, where nothing but the quote itself is special; an embedded quote closes the quoted
// text, adds an escaped quote and opens it again ('\''). The quoting works in a fixed buffer
// without allocation, so a fatal-signal handler may use it.
#include <cstddef>

namespace lw {

// Appends text single-quoted at buffer[*length], keeping a terminator. False (the buffer then
// holds its old text) when it does not fit into capacity bytes.
bool AppendShellQuoted(char* buffer, size_t capacity, size_t* length, const char* text);

// True when a name would leave the double quotes it is written in, or change what a shell does
// inside them: a double quote, '$', a backquote or a backslash.
bool LeavesScriptQuotes(const char* text);

}  // namespace lw
