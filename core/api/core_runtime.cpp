#include "core/api/core_runtime.h"

#include "core/api/crash_handling.h"
#include "core/runtime/library_startup.h"
#include "platform/os/win_values.h"

namespace lw {

SLWCoreRuntime* GlobalCoreRuntime = nullptr;

namespace {

// The runtime's start-up builds the object through these: it may run before or after this.
[[maybe_unused]] const bool kRuntimeObjectHooked =
    (SetRuntimeObjectHooks({&CreateCoreRuntime, &DestroyCoreRuntime}), true);

}  // namespace

void CreateCoreRuntime() {
  if (!GlobalCoreRuntime) GlobalCoreRuntime = new SLWCoreRuntime();
}

void DestroyCoreRuntime() {
  if (!GlobalCoreRuntime) return;
  // Handlers of an unloaded library must not stay installed.
  RestoreCrashHandlers(&GlobalCoreRuntime->savedTerminateHandler,
                       &GlobalCoreRuntime->savedUnhandledExceptionFilter);
  // Bounded like every teardown: a window thread that does not stop is abandoned.
  StopWindowThread(&GlobalCoreRuntime->windowThread, LWRunTimeEnvironement::kTeardownStopTimeout);
  delete GlobalCoreRuntime;
  GlobalCoreRuntime = nullptr;
}

}  // namespace lw
