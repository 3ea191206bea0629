/*
 * Loads the core once and publishes its exports as a table of function pointers. LoadCoreLibrary
 * must succeed before anything is called through Core(), and IsCoreLoaded tells whether it has.
 */
#include "desk/shell/core_library.h"

#include <dlfcn.h>

namespace lumadesk {
namespace {

CoreFunctions g_core;
void* g_handle = nullptr;

template <typename F>
bool Resolve(void* handle, const char* name, F* out, std::string* error) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  // Keeps the first missing name; later ones do not overwrite it.
  if (*out == nullptr && error->empty()) *error = std::string("the export ") + name + " is missing";
  return *out != nullptr;
}

}  // namespace

bool LoadCoreLibrary(const std::string& path, std::string* error) {
  error->clear();
  // Once a core is loaded, a different path is ignored.
  if (g_handle != nullptr) return true;
  // Kept loaded until the process ends: the core's drawing libraries keep tables that an
  // unload would strand.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "the library cannot be loaded";
    return false;
  }
  // Filled locally, so a library lacking an export never leaves a half-filled table in g_core.
  CoreFunctions f;
  bool ok = true;
// The macro puts "LW" before the name: Init is looked up as "LWInit".
#define LW_DESK_RESOLVE(name) ok &= Resolve(handle, "LW" #name, &f.name, error);
  LW_DESK_CORE_EXPORTS(LW_DESK_RESOLVE)
#undef LW_DESK_RESOLVE
  if (!ok) {
    dlclose(handle);
    return false;
  }
  g_core = f;
  g_handle = handle;
  return true;
}

bool IsCoreLoaded() {
  return g_handle != nullptr;
}

const CoreFunctions& Core() {
  return g_core;
}

}  // namespace lumadesk
