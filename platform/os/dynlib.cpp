#include "platform/os/dynlib.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

// The process module's handle: any fixed, non-null address that no library handle can be.
char processModuleToken;

HMODULE ProcessModule() {
  return reinterpret_cast<HMODULE>(&processModuleToken);
}

bool IsProcessModule(HMODULE module) {
  return !module || module == ProcessModule();
}

thread_local std::string tlsLoaderError;

void NoteLoaderError(uint32_t error) {
  const char* text = dlerror();
  tlsLoaderError = text ? text : "";
  SetLastError(error);
}

// Libraries loaded through LoadLibrary, for GetModuleHandle by name: the path they were loaded
// with and how many FreeLibrary calls they still need.
struct LoadedLibrary {
  std::string path;
  int references = 0;
};

struct LoadedLibraries {
  std::mutex lock;
  std::unordered_map<void*, LoadedLibrary> byHandle;
};

LoadedLibraries& Loaded() {
  static LoadedLibraries* loaded = new LoadedLibraries;  // never destroyed
  return *loaded;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// The thread-specific slot that holds a thread's library reference. Its destructor is dlclose
// itself: the reference dropped may be the library's last, so the code that drops it must not be
// the library's, and not this one's either (the platform library may go with it). The cast is
// sound on this ABI: dlclose takes one pointer, and its result is not read.
pthread_key_t PinKey() {
  static pthread_key_t key;
  static const bool created = [] {
    auto release = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&dlclose));
    return pthread_key_create(&key, release) == 0;
  }();
  return created ? key : static_cast<pthread_key_t>(-1);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

HMODULE LoadLibrary(const char* path) {
  if (!path || !*path) {
    tlsLoaderError = "no library name";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    NoteLoaderError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  LoadedLibraries& l = Loaded();
  std::lock_guard<std::mutex> guard(l.lock);
  LoadedLibrary& entry = l.byHandle[handle];
  if (entry.references++ == 0) entry.path = path;
  return static_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(IsProcessModule(module) ? RTLD_DEFAULT : static_cast<void*>(module), name);
  if (!symbol) NoteLoaderError(ERROR_PROC_NOT_FOUND);
  return symbol;
}

bool FreeLibrary(HMODULE module) {
  if (IsProcessModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  void* handle = static_cast<void*>(module);
  {
    LoadedLibraries& l = Loaded();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.byHandle.find(handle);
    if (it == l.byHandle.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (--it->second.references == 0) l.byHandle.erase(it);
  }
  if (dlclose(handle) != 0) {
    NoteLoaderError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

std::string GetLoaderErrorText() {
  return tlsLoaderError;
}

std::string GetModuleFileName(HMODULE module) {
  if (IsProcessModule(module)) return ProgramPath();
  link_map* map = nullptr;
  if (dlinfo(static_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map) {
    NoteLoaderError(ERROR_INVALID_HANDLE);
    return {};
  }
  if (!map->l_name || !*map->l_name) return ProgramPath();  // the program's own link map
  return Absolute(map->l_name);
}

std::string GetModuleFileNameOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
  if (!*info.dli_fname) return ProgramPath();
  const std::string path = Absolute(info.dli_fname);
  // The program itself may be reported by the name it was started with.
  return path == Absolute(ProgramPath().c_str()) ? ProgramPath() : path;
}

std::string GetProgramFolder() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

HMODULE PinModuleOfAddress(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map || !map->l_name || !*map->l_name) {
    return nullptr;
  }
  return static_cast<HMODULE>(dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD));
}

void HoldModuleUntilThreadExit(HMODULE pin) {
  if (!pin) return;
  const pthread_key_t key = PinKey();
  // Without a slot the reference is kept for good: dropping it here could unmap the caller.
  if (key == static_cast<pthread_key_t>(-1)) return;
  void* previous = pthread_getspecific(key);
  if (pthread_setspecific(key, pin) != 0) return;
  if (previous) dlclose(previous);
}

void UnpinModule(HMODULE pin) {
  if (pin) dlclose(static_cast<void*>(pin));
}

HINSTANCE GetModuleHandle(const char* moduleName) {
  if (!moduleName) return ProcessModule();
  const std::string wanted = moduleName;
  const bool byPath = wanted.find('/') != std::string::npos;
  {
    LoadedLibraries& l = Loaded();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const auto& [handle, entry] : l.byHandle) {
      if (entry.path == wanted || (!byPath && BaseName(entry.path) == wanted)) {
        return static_cast<HMODULE>(handle);
      }
    }
  }
  // Any other library the process has loaded, without taking a reference to it.
  void* handle = dlopen(moduleName, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    NoteLoaderError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);
  return static_cast<HMODULE>(handle);
}

}  // namespace lwos
