#pragma once
// Exports that report what the library recorded about itself and the system at load.
#include <cstdint>

#include "core/api/lw_api.h"
#include "platform/os/os_version.h"

// Id of the registered message "GlobalWM_Lumacore_Close" (0 when its registration failed).
LW_API uint32_t LWGetGlobalWM_Lumacore_Close();
// 1 when the machine runs a 64-bit system.
LW_API int32_t LWIsOS_64();
// Copies the version record taken at load (1); when that record is unusable, fills the output
// with zeros but its size field 284 and returns 0.
LW_API int32_t LWGetOSInfo(lwos::OSVERSIONINFOEX& info);
// The resource library's branding option kind, 0 without the library.
LW_API int32_t LWGetBrandingOptionSupportTyp();
