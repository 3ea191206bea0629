#pragma once
// Shared libraries and the paths of loaded modules.
#include <string>

#include "platform/os/types.h"

namespace lwos {

// dlopen with RTLD_NOW | RTLD_LOCAL; null on failure (last error ERROR_MOD_NOT_FOUND).
HMODULE LoadLibrary(const char* path);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
// Last loader message of the calling thread (dlerror), for logs.
std::string GetLoaderErrorText();

// The absolute path of the running program (module null) or of the loaded library; empty on
// failure.
std::string GetModuleFileName(HMODULE module);
// The absolute path of the program or library that holds the address (code or data); empty when
// no module does. Lets a library find its own file.
std::string GetModuleFileNameOfAddress(const void* address);
// The folder of the running program, without a trailing slash.
std::string GetProgramFolder();

}  // namespace lwos
