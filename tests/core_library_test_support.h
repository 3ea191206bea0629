#pragma once
// The core library as a host program loads it: dlopen of the built lumacore64 (its path comes
// from the test target as LW_CORE_LIBRARY_PATH) and lookups of its exports.
#include <dlfcn.h>

namespace lw::testing_support {

struct CoreLibrary {
  CoreLibrary() { handle = dlopen(LW_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
  ~CoreLibrary() {
    if (handle) dlclose(handle);
  }
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = nullptr;
};

}  // namespace lw::testing_support
