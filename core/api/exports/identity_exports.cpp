// Exports that report what the library recorded about itself and the system at load.
#include "core/api/exports/identity_exports.h"

#include <cstring>

#include "core/api/startup/export_guard.h"
#include "core/runtime/process/common_res.h"
#include "core/runtime/process/library_startup.h"

LW_API uint32_t LWGetGlobalWM_Lumacore_Close() {
  return lw::GuardExport(nullptr, uint32_t{0}, [&]() -> uint32_t {
    // A sender needs the id: while the load had none it is looked for again, waiting for the
    // names file if need be.
    return lw::CloseMessageId(lw::CloseIdTry::kWaiting);
  });
}

LW_API int32_t LWIsOS_64() {
  return lw::GuardExport(nullptr, int32_t{-1},
                         [&]() -> int32_t { return lw::GlobalIsWow64 != 0 ? 1 : 0; });
}

LW_API int32_t LWGetOSInfo(lwos::OSVERSIONINFOEX& info) {
  return lw::GuardExport(nullptr, int32_t{-1}, [&]() -> int32_t {
    const lwos::OSVERSIONINFOEX& recorded = lw::GlobalOsVersionInfo;
    if (recorded.dwOSVersionInfoSize == sizeof recorded && recorded.dwMajorVersion != 0) {
      info = recorded;
      return 1;
    }
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    return 0;
  });
}

LW_API int32_t LWGetBrandingOptionSupportTyp() {
  return lw::GuardExport(nullptr, int32_t{-1},
                         [&]() -> int32_t { return lw::GetBrandingOptionSupportTyp(); });
}
