#pragma once
// Exports that change single fields of the core-wide display-output defaults. Each gives 1 with
// error 0, or -2 with 12 before the core is initialised and 70 when the front-end lock is not
// obtained within the time-out.
#include <cstdint>

#include "core/api/lw_api.h"

// rgba: four bytes red, green, blue, alpha (each / 255); null makes the background transparent
// black.
LW_API int LWSetDefaultDx9Param_BgColor(const uint8_t* rgba, int* err, uint32_t timeout);
LW_API int LWSetDefaultDx9Param_VSync(int32_t on, int* err, uint32_t timeout);
LW_API int LWSetDefaultDx9Param_ContinuousRendering(int32_t on, int* err, uint32_t timeout);
