// Exports that report what the library recorded about itself and the system at load.
#include "core/api/identity_exports.h"

#include <cstring>

#include "core/runtime/common_res.h"
#include "core/runtime/library_startup.h"

LW_API uint32_t LWGetGlobalWM_Lumacore_Close() {
  return lw::CloseMessageId();
}

// Reduces the recorded flag to exactly 0 or 1.
LW_API int32_t LWIsOS_64() {
  return lw::GlobalIsWow64 != 0 ? 1 : 0;
}

LW_API int32_t LWGetOSInfo(lwos::OSVERSIONINFOEX& info) {
  const lwos::OSVERSIONINFOEX& recorded = lw::GlobalOsVersionInfo;
  // The record counts as filled when its size field matches and its major version is nonzero.
  // Otherwise the caller gets 0 and a zeroed structure with just the size set.
  if (recorded.dwOSVersionInfoSize == sizeof recorded && recorded.dwMajorVersion != 0) {
    info = recorded;
    return 1;
  }
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  return 0;
}

LW_API int32_t LWGetBrandingOptionSupportTyp() {
  return lw::GetBrandingOptionSupportTyp();
}
