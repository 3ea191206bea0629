#pragma once
// The start and stop of the core inside its host process (LWInit, LWTerminate) and the seam
// through which the readers that join later are called at start: the device and marker files
// (the content-spaces file is read after them). It starts as the core's own readers; a hook set
// to null leaves the step out, so the built-in defaults hold.
#include <cstdint>

#include "core/api/startup/app_frontend_data.h"

namespace lw {

struct SLWCoreRuntime;

struct SLWCoreStartHooks {
  // Reads the devices and 3D-marker files; failures are ignored.
  void (*readDeviceFiles)(SLWCoreRuntime* runtime) = nullptr;
};
void SetCoreStartHooks(const SLWCoreStartHooks& hooks);

// What a start leaves behind and a new start or LWTerminate undoes, all within the time-out:
// the window thread stopped, the network services reset, the crash handlers put back, the two
// names above cleared. 0; 76 when a server's or a controller connection's thread did not end in
// time.
int UndoCoreStart(SLWCoreRuntime* runtime, uint32_t timeout);

}  // namespace lw
