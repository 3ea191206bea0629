#pragma once
// A device of the device lists as front ends name it: its kind, its name and, for a display of
// another core, that core's name.
#include <cstdint>

namespace lw {

struct SLWDeviceReference {
  int32_t kind;       // 0 a display, 2 a camera
  char name[72];      // device name
  char coreName[72];  // empty for cameras and for displays of the local core
};
static_assert(sizeof(SLWDeviceReference) == 148);

}  // namespace lw
