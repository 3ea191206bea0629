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

// Keeping a library's code mapped while a thread runs it. A library may be closed while one of
// its threads goes on (an abandoned thread runs for as long as its kernel call or handler takes,
// and a closed library's code is unmapped under it): such a thread holds a reference to its
// library, and the loader itself drops it once the thread has ended, after its last instruction
// of library code. A library with threads that hold it stays loaded until the last of them ends.
//
// A new reference to the library that holds the address; null for the program itself (it is never
// unloaded) or an address of no library. Taken by the thread that starts the other, so that the
// library cannot go before the new thread holds it.
HMODULE PinModuleOfAddress(const void* address);
// The calling thread keeps the reference until it ends (one at a time: a second replaces the
// first). Null does nothing.
void HoldModuleUntilThreadExit(HMODULE pin);
// Drops a reference that no thread took over (its thread could not be started). Only for a
// caller that does not depend on the reference to keep its own code mapped.
void UnpinModule(HMODULE pin);

}  // namespace lwos
