/*
 * Holds the process's one runtime object, creates and destroys it, and gives the agent framework
 * access to its parts. Static initialisation registers the create and destroy functions as hooks
 * for the library start-up. The accessors by reference and NewEntityIdOf need a runtime that is
 * not null, while the two host progress functions answer -2 without one.
 */
#include "core/api/core_runtime.h"

#include "core/agents/runtime_services.h"
#include "core/api/startup/crash_handling.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/win_values.h"

namespace lw {

SLWCoreRuntime* GlobalCoreRuntime = nullptr;

namespace {

// The runtime's start-up builds the object through these: it may run before or after this.
[[maybe_unused]] const bool kRuntimeObjectHooked =
    (SetRuntimeObjectHooks({&CreateCoreRuntime, &DestroyCoreRuntime}), true);

}  // namespace

int GetOwnCoreAddress(SLWCoreRuntime* core, char* buffer, uint32_t size, uint32_t timeout) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (core == nullptr) return 0;
  int err = 0;
  if (core->networkServices.GetServerAddress(ELWServerKind::kNci, buffer, size, &err, timeout) !=
      1) {
    // A failed read may have left part of an address, so the buffer is emptied again.
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

void CreateCoreRuntime() {
  // A repeated call keeps the existing object, so pointers into it stay valid.
  if (!GlobalCoreRuntime) GlobalCoreRuntime = new SLWCoreRuntime();
}

void DestroyCoreRuntime() {
  if (!GlobalCoreRuntime) return;
  // Handlers of an unloaded library must not stay installed.
  RestoreCrashHandlers(&GlobalCoreRuntime->savedTerminateHandler,
                       &GlobalCoreRuntime->savedUnhandledExceptionFilter);
  // Bounded like every teardown: a window thread that does not stop is abandoned.
  StopWindowThread(&GlobalCoreRuntime->windowThread, LWRunTimeEnvironement::kTeardownStopTimeout);
  // The window thread's record and the network services its window works with are members, so the
  // stop has to come before this. Clearing the pointer makes a second call return at once.
  delete GlobalCoreRuntime;
  GlobalCoreRuntime = nullptr;
}

}  // namespace lw

namespace LWRunTimeEnvironement {

SLWAgentRegistry& AgentRegistryOf(lw::SLWCoreRuntime* core) {
  return core->agentRegistry;
}

SLWDataSetRegistry& DataSetRegistryOf(lw::SLWCoreRuntime* core) {
  return core->dataSetRegistry;
}

SLWDeviceAgentRegistry& DeviceAgentRegistryOf(lw::SLWCoreRuntime* core) {
  return core->deviceAgentRegistry;
}

lw::SLWFrontendObject& FrontendOf(lw::SLWCoreRuntime* core) {
  return core->frontend;
}

int NewEntityIdOf(lw::SLWCoreRuntime* core, int32_t* id, uint32_t timeout) {
  return core->frontend.NewEntityId(id, timeout);
}

int SetHostProgress(lw::SLWCoreRuntime* core, uint32_t timeout, int32_t step, int32_t percent) {
  return core != nullptr ? core->processInterface.SetProgress(timeout, step, percent) : -2;
}

int AddHostPercent(lw::SLWCoreRuntime* core, int32_t limit, int32_t step, uint32_t timeout) {
  return core != nullptr ? core->processInterface.StepPercent(limit, step, timeout) : -2;
}

}  // namespace LWRunTimeEnvironement
