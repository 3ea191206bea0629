/*
 * Turns what uname() reports into a version record and a 64-bit answer.
 */
#include "platform/os/os_version.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace lwos {

bool GetVersionEx(OSVERSIONINFOEX* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEX)) return false;
  utsname names{};
  if (uname(&names) != 0) return false;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  // A release of "6.8.0-45-generic" gives 6, 8 and 0; parts that do not parse stay 0.
  std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
  // This clears the size field too, so it is set again; a failed uname() leaves the record
  // untouched.
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEX);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = patch;
  info->dwPlatformId = 2;
  info->wProductType = 1;
  // The kernel's texts are ASCII; widening byte by byte is exact for them.
  const std::string text = std::string(names.sysname) + " " + names.release;
  // Stops at 127 characters, so a zero from the memset remains as terminator.
  const size_t n = std::min(text.size(), std::size(info->szCSDVersion) - 1);
  for (size_t i = 0; i < n; ++i) info->szCSDVersion[i] = static_cast<unsigned char>(text[i]);
  return true;
}

bool IsSystem64Bit() {
  utsname names{};
  if (uname(&names) != 0) return sizeof(void*) == 8;
  const std::string machine = names.machine;
  // "x86_64" and "aarch64" contain 64; s390x is 64-bit without saying so.
  return machine.find("64") != std::string::npos || machine == "s390x";
}

}  // namespace lwos
