#pragma once
// A GL program of one vertex and one fragment stage compiled from source on the current context.
#include <cstdint>

namespace lwos::gfx {

// Compiles and links the two stages; the program's name, or 0 when a stage is missing or does
// not compile or the program does not link (nothing is left behind then).
uint32_t LinkGlProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace lwos::gfx
