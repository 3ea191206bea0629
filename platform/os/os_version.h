#pragma once
// The operating-system version in the shape of the Windows extended version record, which the
// core copies out to front ends byte for byte.
#include <cstdint>

namespace lwos {

struct OSVERSIONINFOEX {
  uint32_t dwOSVersionInfoSize;  // 284; the query refuses other sizes
  uint32_t dwMajorVersion;       // kernel release major
  uint32_t dwMinorVersion;       // kernel release minor
  uint32_t dwBuildNumber;        // kernel release patch level
  uint32_t dwPlatformId;         // 2, as on every system of the NT line
  char16_t szCSDVersion[128];    // system name and kernel version text
  uint16_t wServicePackMajor;
  uint16_t wServicePackMinor;
  uint16_t wSuiteMask;
  uint8_t wProductType;  // 1, a workstation
  uint8_t wReserved;
};
static_assert(sizeof(OSVERSIONINFOEX) == 284);

// Fills the record from uname(); false when the size field is not 284 or the query fails.
bool GetVersionEx(OSVERSIONINFOEX* info);

// True when the machine runs a 64-bit kernel.
bool IsSystem64Bit();

}  // namespace lwos
