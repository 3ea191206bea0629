#pragma once
// The one runtime object of the process: built last at library load, torn down first at unload,
// starting no thread and opening no file. Members join it as their subsystems arrive.
// Members are built in declaration order and destroyed in reverse.
#include "core/agents/agent_registry.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/device_agent_registry.h"
#include "core/api/displays/display_warp_manager.h"
#include "core/api/exports/process_interface.h"
#include "core/api/startup/frontend_object.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/window_thread.h"

namespace lw {

struct SLWCoreRuntime {
  LWRunTimeEnvironement::SLWDataSetRegistry dataSetRegistry;
  // Which driver interfaces could warp the outputs, and the display layout (LWDW... exports).
  SLWDisplayWarpManager displayWarp{&dataSetRegistry};
  SLWFrontendObject frontend;
  // The host program's process interface; disconnected until a host connects.
  SLWProcessInterface processInterface;
  LWRunTimeEnvironement::SLWAgentRegistry agentRegistry;
  LWRunTimeEnvironement::SLWDeviceAgentRegistry deviceAgentRegistry;
  // The network services; their hidden window lives on the window thread.
  SLWNetworkServices networkServices;
  // The window thread of the network services' hidden window (started by LWInit).
  SLWWindowThread windowThread;
  // Crash handlers that LWInit replaced, restored by LWTerminate.
  void (*savedTerminateHandler)() = nullptr;
  void* savedUnhandledExceptionFilter = nullptr;

  SLWCoreRuntime() {
    frontend.runtime = this;
    processInterface.runtime = this;
    windowThread.Reset();
  }
};

// Null before the library start-up has built it and after unload.
extern SLWCoreRuntime* GlobalCoreRuntime;

// This core's own network address as its network settings name it (the address its NCI server
// serves on), read under the settings' lock: 1 read (empty when the core has none), 0 when it
// cannot be read or does not fit (buffer emptied).
int GetOwnCoreAddress(SLWCoreRuntime* core, char* buffer, uint32_t size, uint32_t timeout);

void CreateCoreRuntime();
// Stops the window thread if it still runs, then destroys the object.
void DestroyCoreRuntime();

}  // namespace lw
