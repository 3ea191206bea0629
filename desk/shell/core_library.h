#pragma once
// The core library as lumadesk uses it: lumacore64 loaded with dlopen from the program's own
// folder at start-up and kept loaded for the life of the process, and the exports the desktop
// program calls, looked up once. Every core call of the desktop program goes through Core().
#include <cstdint>
#include <string>

#include "core/api/exports/ctrl_data_exports.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/api/startup/core_folders.h"
#include "core/api/startup/frontend_exports.h"

namespace lumadesk {

// The core's file name beside the program.
inline constexpr const char* kCoreLibraryName = "liblumacore64.so";
// The time-out the desktop program passes to every core call that takes one.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

struct CoreFunctions {
  decltype(&::LWInit) Init = nullptr;
  decltype(&::LWTerminate) Terminate = nullptr;
  decltype(&::LWCreateInitBuffer) CreateInitBuffer = nullptr;
  decltype(&::LWCreateWorkBuffer) CreateWorkBuffer = nullptr;
  decltype(&::LWDestroyWorkBuffer) DestroyWorkBuffer = nullptr;
  decltype(&::LWCopyData) CopyData = nullptr;
  decltype(&::LWDestroy) Destroy = nullptr;
  decltype(&::LWFreeMem) FreeMem = nullptr;
  decltype(&::LWGetInteractData) GetInteractData = nullptr;
  decltype(&::LWSetInteractData) SetInteractData = nullptr;
  decltype(&::LWGetInteractionHostAddr) GetInteractionHostAddr = nullptr;
  decltype(&::LWSetInteractNotify) SetInteractNotify = nullptr;
  decltype(&::LWBehaviourRequest) BehaviourRequest = nullptr;
  decltype(&::LWCheckOrCreateDirectory) CheckOrCreateDirectory = nullptr;
  decltype(&::LWSetDefaultNTHDataExchangePath) SetDefaultNTHDataExchangePath = nullptr;
  decltype(&::LWExistFile) ExistFile = nullptr;
  decltype(&::LWSetRegistryPathExtension) SetRegistryPathExtension = nullptr;
  decltype(&::LWGetCorePlatformTagStringW) GetCorePlatformTagStringW = nullptr;
};

// Loads the core at path (once per process; a second call with the library loaded succeeds at
// once). False with *error set (the loader's text, or the first export that is missing) when
// the library cannot be loaded or lacks an export; the process then has no core.
bool LoadCoreLibrary(const std::string& path, std::string* error);

// Whether a core is loaded.
bool IsCoreLoaded();

// The loaded core's exports; every pointer is null before LoadCoreLibrary succeeded.
const CoreFunctions& Core();

}  // namespace lumadesk
