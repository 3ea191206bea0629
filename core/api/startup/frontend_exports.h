#pragma once
// Exports of the front-end identity: the front-end window, the network interface name and the
// version and platform texts of this build. Results: LWRequest (1 done, -2 failed with the
// reason in err, or the lock's result) for the window and name, LWResult (1 / 0) for the texts.
#include <cstdint>

#include "core/api/lw_api.h"
#include "platform/os/types.h"

LW_API int LWGetFrontendHandle(lwos::HWND& window, int* err, uint32_t timeout);
LW_API int LWSetFrontendHandle(lwos::HWND window, int* err, uint32_t timeout);
LW_API int LWGetDefaultNetworkInterfaceName(char* buffer, uint32_t size, int* err,
                                            uint32_t timeout);
LW_API int LWSetDefaultNetworkInterfaceName(char* name, uint32_t size, int* err, uint32_t timeout);

LW_API int LWGetDefaultCalibFileName(char* buffer, int32_t size, int* err, uint32_t timeout);
// Null or empty clears the user-defined test pattern; otherwise the name in UTF-8, 74 when it
// is not valid UTF-16 or does not fit 259 bytes; 12 before the core's state exists.
LW_API int LWSetUserDefinedTestPatternFileName(const char16_t* name, int* err, uint32_t timeout);
LW_API int SetReducedCalibFeatureFlag(int32_t flags, int* err, uint32_t timeout);
LW_API int GetReducedCalibFeatureFlag(int32_t& flags, int* err, uint32_t timeout);

// Each copies its text when the buffer is given and longer than the text; otherwise 0 and, with
// a buffer, an empty one.
LW_API int LWGetNetworkInterfaceVersionStringA(char* buffer, uint32_t size);
LW_API int LWGetNetworkInterfaceVersionStringW(char16_t* buffer, uint32_t size);
LW_API int LWGetLWSFileVersionStringA(char* buffer, uint32_t size);
LW_API int LWGetLWSFileVersionStringW(char16_t* buffer, uint32_t size);
LW_API int LWGetCorePlatformTagStringA(char* buffer, uint32_t size);
LW_API int LWGetCorePlatformTagStringW(char16_t* buffer, uint32_t size);
// 1: this core is a 64-bit build.
LW_API int LWIsCorePlatform_64();
