#include "desk/shell/core_library.h"

#include <dlfcn.h>

namespace lumadesk {
namespace {

CoreFunctions g_core;
void* g_handle = nullptr;

template <typename F>
bool Resolve(void* handle, const char* name, F* out, std::string* error) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  if (*out == nullptr && error->empty()) *error = std::string("the export ") + name + " is missing";
  return *out != nullptr;
}

}  // namespace

bool LoadCoreLibrary(const std::string& path, std::string* error) {
  error->clear();
  if (g_handle != nullptr) return true;
  // Kept loaded until the process ends: the core's drawing libraries keep tables that an
  // unload would strand.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "the library cannot be loaded";
    return false;
  }
  CoreFunctions f;
  bool ok = true;
  ok &= Resolve(handle, "LWInit", &f.Init, error);
  ok &= Resolve(handle, "LWTerminate", &f.Terminate, error);
  ok &= Resolve(handle, "LWCreateInitBuffer", &f.CreateInitBuffer, error);
  ok &= Resolve(handle, "LWCreateWorkBuffer", &f.CreateWorkBuffer, error);
  ok &= Resolve(handle, "LWDestroyWorkBuffer", &f.DestroyWorkBuffer, error);
  ok &= Resolve(handle, "LWCopyData", &f.CopyData, error);
  ok &= Resolve(handle, "LWDestroy", &f.Destroy, error);
  ok &= Resolve(handle, "LWFreeMem", &f.FreeMem, error);
  ok &= Resolve(handle, "LWGetInteractData", &f.GetInteractData, error);
  ok &= Resolve(handle, "LWSetInteractData", &f.SetInteractData, error);
  ok &= Resolve(handle, "LWGetInteractionHostAddr", &f.GetInteractionHostAddr, error);
  ok &= Resolve(handle, "LWSetInteractNotify", &f.SetInteractNotify, error);
  ok &= Resolve(handle, "LWBehaviourRequest", &f.BehaviourRequest, error);
  ok &= Resolve(handle, "LWCheckOrCreateDirectory", &f.CheckOrCreateDirectory, error);
  ok &= Resolve(handle, "LWSetDefaultNTHDataExchangePath", &f.SetDefaultNTHDataExchangePath, error);
  ok &= Resolve(handle, "LWExistFile", &f.ExistFile, error);
  ok &= Resolve(handle, "LWSetRegistryPathExtension", &f.SetRegistryPathExtension, error);
  ok &= Resolve(handle, "LWGetCorePlatformTagStringW", &f.GetCorePlatformTagStringW, error);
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
